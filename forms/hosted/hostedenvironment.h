#pragma once
// What an ActiveX Controls form asks of the editor beyond the item context:
// its components, the widget its control's window lives in, the operator's
// session, the document's item numbers and notices, the property pages. The
// editor's item context answers it too (the form finds it there by a cast);
// a context that does not leaves the form without a control.

#include <QString>
#include <functional>
#include <optional>

#include "forms/hosted/componentregistry.h"
#include "items/itemcontext.h"
#include "platform/com/comptr.h"

class CActiveXCtl;
class QWidget;

class IHostedEnvironment {
public:
    virtual ~IHostedEnvironment() = default;

    // ----- components -----
    virtual std::optional<ComponentClassInfo> ComponentClass(const CLSID& clsid) const = 0;
    virtual HRESULT CreateComponent(const CLSID& clsid, ComPtr<IUnknown>* out, QString* error) = 0;
    // The editor's binding adapter for a control that wants one; null when
    // there is none.
    virtual ComPtr<IUnknown> CreateBindingAdapter() { return nullptr; }

    // ----- windows -----
    // The widget in which the in-place windows of an owner (a screen view or
    // an Object's local window) are shown; null when it is gone.
    virtual QWidget* HostWidget(WindowId owner) = 0;
    // Calls place whenever the owner's client area scrolls, for as long as
    // the window lives.
    virtual void FollowScrolling(WindowId owner, QWidget* window, std::function<void()> place) {
        (void)owner, (void)window, (void)place;
    }
    // The palette-relative colour of the owner's background (a screen's, or
    // an Object's for its local window), 0x02BBGGRR.
    virtual uint32_t OwnerBackground(WindowId owner) const = 0;
    // The node palette's colour of an index, 0x00BBGGRR.
    virtual uint32_t PaletteColor(uint16_t index) const = 0;
    // While a dialog picks the controlled items of a form, or the transform
    // dialog is open, controls stay inactive and draw as pictures.
    virtual bool IsPickingItems() const { return false; }
    virtual bool IsTransformDialogOpen() const { return false; }

    // ----- the server and the operator -----
    // The channel values as the logged-in operator reaches them; null without
    // a server.
    virtual IComponentSession* Session() = 0;
    virtual QString OperatorName() const = 0;
    virtual uint8_t ScreenRights() const { return 0xFF; }
    virtual uint8_t CommandRights() const { return 0xFF; }
    // The editor's data link, the loaded base's result object and the
    // channel-base object that controls are given; each may be null.
    virtual ComPtr<IUnknown> DataLink() { return nullptr; }
    virtual ComPtr<IUnknown> ResultObject() { return nullptr; }
    virtual ComPtr<IUnknown> ChannelBase() { return nullptr; }
    // The time of the channel values read last.
    virtual ComponentValueTime EmulationTime() const = 0;

    // ----- the document -----
    // Set while a library file is read.
    virtual bool IsLibraryLoading() const { return false; }
    virtual void SetNodeModified() = 0;
    // The control's bindings changed while emulation runs: emulation
    // restarts (changed: the channel table is rebuilt).
    virtual void PostBindingsChanged(bool changed) = 0;
    // The document numbers its hosted items: a new one, and one read.
    virtual uint32_t NewItemNumber() = 0;
    virtual void NoteItemNumber(uint32_t number) = 0;

    // ----- user interface -----
    // The control's property pages over a view, as one modal dialog.
    virtual void ShowPropertyPages(CActiveXCtl& form, WindowId view) = 0;
    // A failure the user must read (the control could not be activated).
    virtual void ReportError(const QString& text) = 0;
};
