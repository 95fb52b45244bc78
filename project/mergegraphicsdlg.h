#pragma once
// "Merging graphics": how a node of a joined project comes into the node
// of the same file: the whole base replaced, the screens of the same name
// replaced, or their forms combined. The dialog's one member is the mode;
// the join sets it from the program's mode and keeps it after OK.

#include <QString>
#include <functional>

#include "platform/ui/prompts.h"

class CMergeGraphicsDlg : public IModalDialog {
public:
    static constexpr uint32_t kIdsCaption = 3169;
    // The radio buttons, by mode: "Replace entire base", "Replace similar
    // screens", "Combine similar screens".
    static constexpr uint32_t kIdsFirstMode = 2298;

    // text: the string table's text of an id, empty for none.
    explicit CMergeGraphicsDlg(std::function<QString(uint32_t)> text = {})
        : m_text(std::move(text)) {}
    QString DialogName() const override { return QStringLiteral("CMergeGraphicsDlg"); }
    bool ExecWidget(QWidget* parent) override;

    // 0 replace entire base, 1 replace similar screens, 2 combine similar
    // screens; any other value selects no button.
    int mergeMode = 0;
    // Which node goes into which, shown above the choices.
    QString nodeText;

    QString Text(uint32_t id) const;

private:
    std::function<QString(uint32_t)> m_text;
};
