#pragma once
// The "String template" dialog: the name filter of the binding block's
// object list (at most 19 characters) or channel list (at most 13).

#include <QString>

#include "platform/ui/prompts.h"

class CStringTemplateDlg : public IModalDialog {
public:
    enum Mode { kObjectMode = 0, kChannelMode = 1 };
    static constexpr int kEditId = 2289;

    QString DialogName() const override { return QStringLiteral("CStringTemplateDlg"); }
    bool ExecWidget(QWidget* parent) override;

    Mode GetMode() const { return m_mode; }
    void SetMode(Mode mode) {
        m_mode = mode;
        m_text = m_text.left(MaxLength());
    }
    // The edit's limit: 13 characters in channel mode, else 19.
    int MaxLength() const { return m_mode == kChannelMode ? 13 : 19; }
    const QString& Text() const { return m_text; }
    // The text as OK takes it, cut to the mode's limit.
    void SetText(const QString& text) { m_text = text.left(MaxLength()); }

private:
    Mode m_mode = kObjectMode;
    QString m_text;
};
