#include "forms/hosted/insertactivexdlg.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/stringtable.h"

CInsertActiveXDlg::CInsertActiveXDlg(std::vector<ComponentClassInfo> classes,
                                     const CStringTable* strings)
    : m_classes(std::move(classes)), m_strings(strings) {
    Fill();
}

QString CInsertActiveXDlg::Text(uint32_t id, const char* english) const {
    const QString text = m_strings ? m_strings->Text(id) : QString();
    return text.isEmpty() ? QString::fromUtf8(english) : text;
}

void CInsertActiveXDlg::Fill() {
    m_lines.clear();
    m_selected = -1;
    const GUID& category = m_suiteOnly ? CatidSuiteComponents() : CatidControl();
    for (const ComponentClassInfo& c : m_classes)
        if (c.HasCategory(category) && !c.userType.isEmpty()) m_lines.push_back(c);
}

void CInsertActiveXDlg::SetSuiteOnly(bool on) {
    m_suiteOnly = on;
    Fill();
}

void CInsertActiveXDlg::Select(int line) {
    m_selected = line >= 0 && line < int(m_lines.size()) ? line : -1;
}

CLSID CInsertActiveXDlg::SelectedClass() const {
    return m_selected >= 0 ? m_lines[size_t(m_selected)].clsid : CLSID{};
}

namespace {

class InsertActiveXWidget : public QDialog {
public:
    InsertActiveXWidget(CInsertActiveXDlg& state, QWidget* parent)
        : QDialog(parent), m_state(state) {
        setObjectName(state.DialogName());
        setWindowTitle(state.Text(CInsertActiveXDlg::kIdsTitle, "Select ActiveX"));
        m_list = new QListWidget(this);
        m_list->setObjectName(QString::number(CInsertActiveXDlg::kListId));
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        m_suiteOnly = new QCheckBox(
            state.Text(CInsertActiveXDlg::kIdsSuiteOnly, "Velmora extensions only"), this);
        m_suiteOnly->setObjectName(QString::number(CInsertActiveXDlg::kSuiteOnlyId));
        m_suiteOnly->setChecked(state.SuiteOnly());
        m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_list, 1);
        layout->addWidget(m_suiteOnly);
        layout->addWidget(m_buttons);
        connect(m_suiteOnly, &QCheckBox::toggled, this, [this](bool on) {
            m_state.SetSuiteOnly(on);
            Refill();
        });
        // The selected line, not the current one: a list that takes the
        // focus has a current line before the user chose any.
        connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
            const QList<QListWidgetItem*> selected = m_list->selectedItems();
            m_state.Select(selected.isEmpty() ? -1 : m_list->row(selected.front()));
            UpdateOk();
        });
        connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) {
            if (m_state.Selected() >= 0) accept();
        });
        connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        Refill();
        m_list->setFocus();
        resize(360, 300);
    }

private:
    void Refill() {
        const QSignalBlocker block(m_list);
        m_list->clear();
        for (const ComponentClassInfo& c : m_state.Lines()) m_list->addItem(c.userType);
        m_list->setCurrentRow(-1);
        m_state.Select(-1);
        UpdateOk();
    }
    void UpdateOk() {
        // OK waits for a line: an empty choice would make no form.
        m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_state.Selected() >= 0);
    }

    CInsertActiveXDlg& m_state;
    QListWidget* m_list;
    QCheckBox* m_suiteOnly;
    QDialogButtonBox* m_buttons;
};

}  // namespace

bool CInsertActiveXDlg::ExecWidget(QWidget* parent) {
    InsertActiveXWidget widget(*this, parent);
    return widget.exec() == QDialog::Accepted && m_selected >= 0;
}
