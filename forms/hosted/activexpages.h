#pragma once
// The property pages of a placed ActiveX Controls form, shown as one modal
// dialog: the control's own pages and the suite's pages that fit it (the
// binding page, the page of its properties, or the form-binding page for a
// control whose bindings the form keeps). OK and Apply each record one undo
// step of the selection before the pages apply. This is its state; the
// widget is made only when it runs on screen.

#include <functional>
#include <vector>

#include "forms/hosted/hostedcomponent.h"
#include "platform/com/comptr.h"
#include "platform/ui/prompts.h"

class CActiveXCtl;
class CStringTable;
class IChannelBase;

class CActiveXPages : public IModalDialog {
public:
    static constexpr uint32_t kIdsCaption = 20703;

    struct Services {
        // The channel base whose objects, channels and attributes the
        // binding page offers; may be null.
        IChannelBase* channels = nullptr;
        // One undo step of the current selection, before the pages apply.
        std::function<void()> recordUndo;
        const CStringTable* strings = nullptr;
    };

    // form must outlive the dialog.
    CActiveXPages(CActiveXCtl& form, Services services);
    ~CActiveXPages() override;

    QString DialogName() const override { return QStringLiteral("CActiveXPages"); }
    bool ExecWidget(QWidget* parent) override;

    // The pages of the control: false when its own list cannot be read.
    bool CollectPages();
    const std::vector<ComPtr<IComponentPropertyPage>>& Pages() const { return m_pages; }
    // The page of a class, or null.
    IComponentPropertyPage* Page(const CLSID& page) const;
    // The control's full user type, or empty.
    QString Caption() const;
    // OK or Apply: one undo step, then every page applies.
    void Apply();

private:
    QString Text(uint32_t id, const char* english) const;
    bool CollectPageList();
    void Add(const CLSID& clsid, ComPtr<IComponentPropertyPage> page);

    CActiveXCtl& m_form;
    Services m_services;
    std::vector<ComPtr<IComponentPropertyPage>> m_pages;
    std::vector<CLSID> m_classes;
};
