/*
 * Shows the bindings of one form as a read-only three-column table in a modal dialog. ExecWidget
 * builds the widget and its model on the stack, so both live only as long as the dialog runs. The
 * model stores no texts: it asks the dialog for each cell, and the dialog fetches the channel base
 * and the form's bindings anew for every answer. The number of rows, however, is the count
 * recorded in the clicked row, so rows and bindings can differ and Text has to check its index.
 */
#include "shell/bindinglistdlg.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/ui/stringtable.h"

namespace {

// The list asks for its texts when it shows them.
class BindingListModel : public QAbstractTableModel {
public:
    explicit BindingListModel(const CBindingListDlg& dialog) : m_dialog(dialog) {}
    int rowCount(const QModelIndex& parent) const override {
        // The table is flat, so a valid parent has no children; a negative binding count gives no
        // rows.
        return parent.isValid() ? 0 : std::max(0, m_dialog.RowCount());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : CBindingListDlg::kColumnCount;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Only the display role is answered, and each repaint of a cell asks again, so the texts
        // follow the channel base while the list is open.
        if (!index.isValid() || role != Qt::DisplayRole) return {};
        return m_dialog.Text(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal) return {};
        if (role == Qt::DisplayRole) return m_dialog.ColumnTitle(section);
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }

private:
    // Held by reference: the dialog must outlive the model, which ExecWidget ensures by running
    // the widget inside its own call.
    const CBindingListDlg& m_dialog;
};

class BindingListWidget : public QDialog {
public:
    BindingListWidget(const CBindingListDlg& dialog, QWidget* parent)
        : QDialog(parent), m_model(dialog) {
        setObjectName(QStringLiteral("CBindingListDlg"));
        setWindowTitle(UiText(u"Bindings"));
        m_list = new QTableView(this);
        m_list->setObjectName(QStringLiteral("BindingList"));
        m_list->setModel(&m_model);
        m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_list->setShowGrid(true);
        m_list->setWordWrap(false);
        m_list->verticalHeader()->hide();
        m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_list->horizontalHeader()->setStretchLastSection(false);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_list, 1);
        layout->addWidget(buttons);
        resize(420, 220);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QDialog::resizeEvent(event);
        // Each column a third of the list's width.
        const int third = m_list->viewport()->width() / CBindingListDlg::kColumnCount;
        // A viewport 400 pixels wide gives three columns of 133; the pixel left over stays empty
        // because the last section does not stretch.
        for (int i = 0; i < CBindingListDlg::kColumnCount; ++i)
            m_list->horizontalHeader()->resizeSection(i, third);
    }

private:
    BindingListModel m_model;
    QTableView* m_list = nullptr;
};

}  // namespace

// The row is copied, which fixes the row count for the dialog's life; the string table is only
// pointed to and must outlive the dialog.
CBindingListDlg::CBindingListDlg(const FormRowRecord& row,
                                 std::function<IChannelBase*()> channelBase,
                                 const CStringTable* strings)
    : m_row(row), m_base(std::move(channelBase)), m_strings(strings) {}

bool CBindingListDlg::ExecWidget(QWidget* parent) {
    BindingListWidget widget(*this, parent);
    widget.exec();
    return false;
}

QString CBindingListDlg::ColumnTitle(int column) const {
    static const char* const kDefaults[kColumnCount] = {"Object", "Channel", "Attribute"};
    static const uint32_t kIds[kColumnCount] = {kIdsObject, kIdsChannel, kIdsAttribute};
    // Tested before the column indexes the two arrays, whose order has to match the Column enum.
    if (column < 0 || column >= kColumnCount) return {};
    const QString text = m_strings ? m_strings->Text(kIds[column]) : QString();
    // The English title stands in both when there is no string table and when its text is empty.
    return text.isEmpty() ? QString::fromLatin1(kDefaults[column]) : text;
}

QString CBindingListDlg::Text(int row, int column) const {
    // Asked for on each call rather than kept, so a channel base that has gone by then gives empty
    // cells.
    IChannelBase* base = m_base ? m_base() : nullptr;
    if (!base || !m_row.form || row < 0) return {};
    const std::vector<ItemBindingRec> bindings = FormBindings(*m_row.form);
    // The form may have fewer bindings than the table counted.
    if (size_t(row) >= bindings.size()) return {};
    const ItemBindingRec& b = bindings.at(size_t(row));
    std::optional<QString> name;
    switch (column) {
        case kColObject:
            name = BindingObjectName(*base, b.sourceId);
            break;
        case kColChannel:
            name = BindingChannelName(*base, b.channel);
            break;
        case kColAttribute:
            name = BindingAttributeName(*base, b.attribute);
            break;
        default:
            break;
    }
    // At most 127 characters remain, the buffer size less its terminator; a lookup without a name
    // and an unknown column both end as an empty string.
    return name ? name->left(kTextBufferSize - 1) : QString();
}
