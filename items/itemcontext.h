#pragma once
// What a form may ask of the rest of the editor: emulation state and rights,
// editor settings, the node palette, the style bar's current font, the
// channel base and the windows that show it. Forms never reach the
// application, the frame or a view directly; tests hand them a fake.

#include <QString>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/colorref.h"
#include "platform/core/hresult.h"
#include "platform/core/logfont.h"
#include "platform/core/rect.h"
#include "suite/channelrecords.h"

class CDC;
class CItemPainter;
class ICommandHost;
class ITextMediaSet;
class IBitmapMediaSet;
class IMetafileMediaSet;
class ILocalWindows;
class IChildWindows;
class IObjectChannels;
class IObjectLibrary;
class IScreenReferences;

// A window that shows forms (a screen view or an Object's local window),
// named by a stable number so that a form never keeps a pointer to a window
// that may go away first. 0 is no window.
using WindowId = uint32_t;

enum class WindowKind { None, ScreenView, LocalWindow };

// The part of a channel's record that the forms use.
struct ChannelRecordInfo {
    uint16_t valueFlags = 0;  // bit 0: the value is an integer
    bool exists = false;      // set by GetChannelRecord when the base has the channel
};

// Result of GetChannelRecord for a channel that the channel base does not
// have, as opposed to a failure of the call itself.
constexpr HRESULT kChannelNotFound = CHANNELBASE_E_NOCHANNEL;

// The channel base and channel values of the Channel Base Server. Results
// count as success when their low 16 bits are 0 (ServerSucceeded).
class IChannelAccess {
public:
    virtual ~IChannelAccess() = default;

    // Fills out (exists true) when the base has the channel; kChannelNotFound
    // when it does not; any other failure when the base cannot be asked.
    virtual HRESULT GetChannelRecord(uint16_t channel, ChannelRecordInfo& out) = 0;
    // The raw 32 bits of an attribute's value (an integer or an f32).
    virtual HRESULT ReadValue(uint16_t channel, uint8_t attribute, uint32_t& raw) = 0;
    virtual HRESULT WriteValue(uint16_t channel, uint8_t attribute, uint32_t raw,
                               int32_t operatorId) = 0;

    // What the value forms show about a channel; a base that cannot answer
    // gives E_NOTIMPL. The whole record (name, flags, limits) of a channel.
    virtual HRESULT GetChannelInfo(uint16_t, ObjChannelRec&) { return E_NOTIMPL; }
    // The units text of a channel (at most 31 characters).
    virtual HRESULT GetChannelUnits(uint16_t, QString&) { return E_NOTIMPL; }
    // The coding text of an attribute (at most 39 characters).
    virtual HRESULT GetAttributeCoding(uint16_t, uint8_t, QString&) { return E_NOTIMPL; }
    // The attribute's current value as text (at most 31 characters).
    virtual HRESULT ReadValueText(uint16_t, uint8_t, QString&) { return E_NOTIMPL; }
    // The channels of an object, in the base's order.
    virtual HRESULT GetObjectChannels(uint16_t, std::vector<ObjChannelRec>&) { return E_NOTIMPL; }
};

// True when a GetChannelRecord answer says that the channel does not exist.
inline bool IsChannelMissing(HRESULT hr, const ChannelRecordInfo& record) {
    return hr == kChannelNotFound || (ServerSucceeded(hr) && !record.exists);
}

class CHoverForm;

class IItemContext {
public:
    virtual ~IItemContext() = default;

    // A stateless context: not emulating, every right granted, tolerance 5,
    // no windows, no channel base, no style bar.
    static IItemContext* Default();

    // Emulation and operator.
    virtual bool IsEmulating() const = 0;
    // Whether the operator's command rights share a bit with an access mask;
    // outside emulation every right is granted.
    virtual bool HasCommandRight(uint32_t accessMask) const = 0;
    virtual int32_t OperatorId() const = 0;
    // While the document's first distribution of values after emulation
    // start runs, every form counts as changed.
    virtual bool IsFirstDistributionPass() const = 0;
    // The attribute of the channel-table entry whose value is being handed
    // to the forms; -1 outside a delivery (forms bound to several
    // attributes of one channel tell their values apart by it).
    virtual int DeliveredAttribute() const { return -1; }

    // Editor settings and current styles.
    // The "Sens zone" drawing setting, in pixels.
    virtual int HitTolerance() const = 0;
    // Index of the colour nearest to c in the selected node's palette.
    virtual uint16_t NearestPaletteIndex(COLORREF c) const = 0;
    // The style bar's current font; nullopt without a frame or style bar.
    virtual std::optional<LOGFONT> CurrentWindowFont() const = 0;

    // Channel base; null when no server is connected.
    virtual IChannelAccess* Channels() = 0;
    // Raises the application's channel-reference warning flag.
    virtual void WarnMissingChannels() = 0;
    // A problem worth telling the user about, not an error; a load under
    // way tells it once it is over (items/loadnotes.h).
    virtual void Warn(const QString& message) = 0;
    // The string table's text of an id in the chosen language; empty
    // without one, and the caller's English stands.
    virtual QString LoadString(uint32_t id) const {
        (void)id;
        return {};
    }
    virtual void MessageBeep() = 0;

    // Windows.
    virtual WindowKind WindowKindOf(WindowId id) const = 0;
    // Repaints a rectangle in screen coordinates of a screen view.
    virtual void InvalidateScreenRect(WindowId view, const CRect& rect) = 0;
    // Repaints a whole window, erasing it first.
    virtual void InvalidateWindow(WindowId id) = 0;
    // The frame's active screen view, 0 when none.
    virtual WindowId ActiveViewId() const = 0;
    virtual bool IsFrameClosing() const = 0;

    // What form commands need of the editor; null: commands that need it do nothing.
    virtual ICommandHost* CommandHost() { return nullptr; }
    // The document's drawing kit; null: forms draw nothing.
    virtual CItemPainter* Painter() { return nullptr; }
    // The text files of the style bar's media set; null: external texts keep
    // their reference and draw nothing.
    virtual ITextMediaSet* TextMedia() { return nullptr; }
    // The bitmaps and the metafiles of the style bar's media sets; null:
    // picture forms keep their reference and draw nothing.
    virtual IBitmapMediaSet* BitmapMedia() { return nullptr; }
    virtual IMetafileMediaSet* MetafileMedia() { return nullptr; }
    // The local windows of windowed Objects; null: no Object gets a window.
    virtual ILocalWindows* LocalWindows() { return nullptr; }
    // The child windows of window forms; null: window forms get no window.
    virtual IChildWindows* ChildWindows() { return nullptr; }
    // The "Undo depth" setting: the steps each screen's undo history keeps.
    virtual int UndoDepth() const { return 3; }
    // The entry of the emulation channel table whose value is being given
    // to the forms; null outside a delivery.
    virtual const ChannelSlot* DeliveredSlot() const { return nullptr; }
    // The clock, in seconds since 1970.
    virtual int64_t CurrentTime() const { return int64_t(std::time(nullptr)); }
    // The time at which the emulation channel table's values were read, in
    // seconds since 1970; the clock while no values have been read.
    virtual int64_t EmulationSeconds() const { return CurrentTime(); }
    // The entries of the emulation channel table; empty outside emulation.
    // Forms registered in it read their other entries' values here while
    // one of them is delivered.
    virtual std::span<const ChannelSlot> ChannelTableEntries() const { return {}; }
    // The name of a channel attribute from the attribute name tables; empty
    // for a code without a name.
    virtual QString AttributeName(uint8_t code) const {
        (void)code;
        return {};
    }
    // The channel lists of the channel base's sources; null without a
    // server. The object libraries; null: no pattern is ever found.
    virtual IObjectChannels* ObjectChannels() { return nullptr; }
    virtual IObjectLibrary* ObjectLibrary() { return nullptr; }
    // The mouse record of the window whose press the forms handle in
    // emulation; a form that wants the following moves fills it. Null
    // outside such a press.
    virtual CHoverForm* HoverRecord() { return nullptr; }
    virtual void SetHoverRecord(CHoverForm*) {}
    // While another project is joined to this one: copies the file of that
    // name from the joined project's folder (its ini folder with iniFolder)
    // into the same folder of this project (asking before a different file
    // of that name is replaced). False outside a join and when nothing was
    // copied; the join names what it could not bring.
    virtual bool CopyProjectFile(const QString& name, bool iniFolder) {
        (void)name;
        (void)iniFolder;
        return false;
    }
    // The screens that Screens Reference forms show; null: they show none.
    virtual IScreenReferences* ScreenReferences() { return nullptr; }
    // The project's folder and its ini folder, where Video forms find their
    // clips; empty without a project.
    virtual QString ProjectFolder() const { return {}; }
    virtual QString IniFolder() const { return {}; }
};

// The screen a form is placed into: it hands out the screen-unique form
// identifiers and names the view that shows it.
class IItemScreen {
public:
    virtual ~IItemScreen() = default;
    virtual int32_t NewItemId() = 0;
    virtual WindowId ViewId() const = 0;
};
