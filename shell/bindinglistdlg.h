#pragma once
// The list of every binding of one form, opened from the form table: one
// row per binding with its object, channel and attribute names as the
// channel base gives them. It changes nothing. This is its state; the
// widget that shows it is made only when it runs on screen.

#include <QString>
#include <functional>

#include "platform/ui/prompts.h"
#include "shell/ctltable.h"

class CStringTable;
class IChannelBase;

class CBindingListDlg : public IModalDialog {
public:
    enum Column { kColObject = 0, kColChannel, kColAttribute, kColumnCount };
    static constexpr uint32_t kIdsObject = 1105;
    static constexpr uint32_t kIdsChannel = 1106;
    static constexpr uint32_t kIdsAttribute = 1107;
    // Texts are cut to this many characters, the terminator included.
    static constexpr int kTextBufferSize = 128;

    // The row of the table that was clicked; strings may be null.
    CBindingListDlg(const FormRowRecord& row, std::function<IChannelBase*()> channelBase,
                    const CStringTable* strings = nullptr);

    QString DialogName() const override { return QStringLiteral("CBindingListDlg"); }
    // Shows the list until its Close button; always false (nothing to apply).
    bool ExecWidget(QWidget* parent) override;

    // The rows: the bindings the table found for the form.
    int RowCount() const { return m_row.bindingCount; }
    QString ColumnTitle(int column) const;
    // The name of a binding's object, channel or attribute, looked up anew;
    // empty without a channel base, when the base gives no name or when the
    // form no longer has that binding.
    QString Text(int row, int column) const;

private:
    FormRowRecord m_row;
    std::function<IChannelBase*()> m_base;
    const CStringTable* m_strings;
};
