/*
 * Builds the list of property pages that fit a hosted control, gives each page the objects it
 * edits, and shows the pages as tabs of a modal dialog. CollectPages has to run before ExecWidget,
 * because the widget makes tabs from the list as it stands and does not fill it. The page objects
 * stay with the dialog state rather than the widget, so Apply works on the same list whether or
 * not each page has a tab.
 */
#include "forms/hosted/activexpages.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "forms/hosted/activexctl.h"
#include "forms/hosted/hostedpages.h"
#include "platform/ui/stringtable.h"

CActiveXPages::CActiveXPages(CActiveXCtl& form, Services services)
    : m_form(form), m_services(std::move(services)) {}

CActiveXPages::~CActiveXPages() = default;

// The English wording serves both when there is no string table and when the table gives an empty
// text for the id.
QString CActiveXPages::Text(uint32_t id, const char* english) const {
    const QString text = m_services.strings ? m_services.strings->Text(id) : QString();
    return text.isEmpty() ? QString::fromUtf8(english) : text;
}

// m_classes and m_pages run in parallel, and Page relies on equal indexes. A null page is left out
// of both, so callers may pass the result of a failed creation straight in.
void CActiveXPages::Add(const CLSID& clsid, ComPtr<IComponentPropertyPage> page) {
    if (!page) return;
    m_classes.push_back(clsid);
    m_pages.push_back(std::move(page));
}

IComponentPropertyPage* CActiveXPages::Page(const CLSID& page) const {
    for (size_t i = 0; i < m_classes.size(); ++i)
        if (m_classes[i] == page) return m_pages[i].Get();
    return nullptr;
}

bool CActiveXPages::CollectPages() {
    // When the list fails it holds no pages, since the failing returns come before the first Add;
    // the loop below then does nothing.
    const bool ok = CollectPageList();
    // The pages edit the control, and the form's records for a control
    // whose bindings the form keeps.
    std::vector<IUnknown*> objects{m_form.Item().ControlUnknown()};
    // This is the same test that makes CollectPageList add the form-binding page, which reaches
    // the form's two arrays through this object. The item has several interfaces, so the cast
    // names the one whose IUnknown is listed.
    if (!m_form.Item().Binding())
        objects.push_back(static_cast<IBindingArraySite*>(&m_form.Item()));
    for (const ComPtr<IComponentPropertyPage>& page : m_pages) page->SetObjects(objects);
    return ok;
}

// The control's own pages come first, then the suite's. Without a binding the form-binding page
// follows; with an attached adapter nothing follows; with the control's own single binding the
// binding page and the dispatch page follow, the former unless the control already lists it.
bool CActiveXPages::CollectPageList() {
    m_pages.clear();
    m_classes.clear();
    CSkenvarCntrItem& item = m_form.Item();
    if (!item.HasControl() || !item.ClassInfo()) return false;
    const ComponentClassInfo& info = *item.ClassInfo();
    const PageText text = [this](uint32_t id, const char* english) { return Text(id, english); };
    const bool noBinding = item.Binding() == nullptr;
    bool bindingWanted = true;
    // A null result means the class is not one of the suite's pages, and the caller then asks the
    // control to create it.
    const auto make = [&](const CLSID& clsid) -> ComPtr<IComponentPropertyPage> {
        if (clsid == BindingPageClsid()) return MakeCom<CBindingPage>(m_services.channels, text);
        if (clsid == DispatchPageClsid()) return MakeCom<CDispatchPage>(info, text);
        if (clsid == FormBindingPageClsid()) return MakeCom<CFormBindingPage>(info, text);
        return nullptr;
    };
    if (ComPtr<ISpecifyComponentPages> own = item.ControlAs<ISpecifyComponentPages>()) {
        std::vector<CLSID> listed;
        if (FAILED(own->GetPages(&listed))) return false;
        for (const CLSID& clsid : listed) {
            if (clsid == BindingPageClsid()) bindingWanted = false;
            ComPtr<IComponentPropertyPage> page = make(clsid);
            if (!page) {
                IComponentPropertyPage* raw = nullptr;
                // Adopt takes over the reference CreatePage handed out. If creation fails, the
                // page stays null and is skipped, so one bad page does not lose the others.
                if (SUCCEEDED(own->CreatePage(clsid, &raw)) && raw)
                    page = ComPtr<IComponentPropertyPage>::Adopt(raw);
            }
            Add(clsid, std::move(page));
        }
    }
    if (item.AdapterAttached()) bindingWanted = false;
    if (IChannelBinding* binding = item.Binding()) {
        std::vector<ItemBindingRec> list;
        // A control that answers GetBindings keeps a list, which the page for one binding does not
        // fit.
        if (SUCCEEDED(binding->GetBindings(&list))) bindingWanted = false;
    }
    if (noBinding) {
        Add(FormBindingPageClsid(), make(FormBindingPageClsid()));
        return true;
    }
    if (bindingWanted) Add(BindingPageClsid(), make(BindingPageClsid()));
    if (item.AdapterAttached()) return true;
    Add(DispatchPageClsid(), make(DispatchPageClsid()));
    return true;
}

QString CActiveXPages::Caption() const {
    QString caption;
    if (IHostedControl* control = m_form.Item().Control()) control->GetUserType(&caption);
    return caption;
}

void CActiveXPages::Apply() {
    // The undo step is taken once for all pages, so Apply followed by OK gives two steps. The test
    // is needed because calling an empty std::function throws.
    if (m_services.recordUndo) m_services.recordUndo();
    for (const ComPtr<IComponentPropertyPage>& page : m_pages) page->Apply();
}

namespace {

class PagesWidget : public QDialog {
public:
    PagesWidget(CActiveXPages& state, QWidget* parent, const QString& fallbackCaption)
        : QDialog(parent), m_state(state) {
        setObjectName(state.DialogName());
        const QString caption = state.Caption();
        // The suite's own components are named in the editor's language.
        setWindowTitle(caption.isEmpty() ? fallbackCaption : UiText(caption));
        auto* tabs = new QTabWidget(this);
        tabs->setObjectName(QStringLiteral("Pages"));
        for (const ComPtr<IComponentPropertyPage>& page : state.Pages()) {
            QString title;
            page->GetTitle(&title);
            // A page that gives no widget gets no tab, but it stays in the list and still receives
            // Apply.
            if (QWidget* w = page->Activate(tabs)) tabs->addTab(w, UiText(title));
        }
        auto* buttons = new QDialogButtonBox(
            QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
        connect(buttons, &QDialogButtonBox::accepted, this, [this] {
            m_state.Apply();
            accept();
        });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
                [this] { m_state.Apply(); });
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(tabs, 1);
        layout->addWidget(buttons);
        resize(420, 320);
    }

private:
    CActiveXPages& m_state;
};

}  // namespace

bool CActiveXPages::ExecWidget(QWidget* parent) {
    PagesWidget widget(*this, parent, Text(kIdsCaption, "Properties"));
    // Cancel after Apply returns false although the applied changes remain; reject only closes the
    // dialog.
    return widget.exec() == QDialog::Accepted;
}
