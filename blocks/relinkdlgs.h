#pragma once
// The dialogs of the free-forms block's "..." menu: "Channels to Relink"
// edits the ordered channel entries of a relink form (the form's value
// picks the entry at that row), and "Select Target Screens " the ordered
// screens of a screen-jump form.
//
// CRelinkListState and CTargetScreensState hold the lists without widgets.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "items/channelbinding.h"
#include "platform/ui/prompts.h"

class CCommandList;
class CNode;
class CPrjView;
class CSkvItem;
class CStyleBlock;

// What the rows of the relink list name. On a screen of an object library
// the object is not known ("?") and the channel number is the place of one
// of the library object's arguments; elsewhere the channel base names the
// object and the channel while it is connected (null functions: it is not).
struct RelinkNames {
    bool library = false;
    std::vector<QString> arguments;
    std::function<std::optional<QString>(uint16_t sourceId)> object;
    std::function<std::optional<QString>(uint16_t channel)> channel;
    std::function<QString(uint8_t attribute)> attribute;
};

class CRelinkListState {
public:
    struct Column {
        QString title;
        double width;  // part of the list's client width
    };
    // The columns of a mode: 0 an ordinary form, 1 a linked Object form,
    // 2 another Object form or a Multilevel bar.
    static std::vector<Column> Columns(int mode);
    // The mode of the form a relink form controls (none: 0).
    static int ModeOf(const CSkvItem* target);
    // The texts of the row of an entry, one per column of the mode; a name
    // that cannot be read is "?", so that every entry has its row and the
    // rows stay in step with the entries. The last column is the value
    // that picks the entry.
    static QStringList Row(const ChannelBinding& entry, size_t row, int mode,
                           const RelinkNames& names);

    void Add(const ChannelBinding& entry);
    bool Update(const ChannelBinding& entry);
    bool Remove();
    bool Move(bool up);

    std::vector<ChannelBinding> entries;
    int selected = -1;
};

class CTargetScreensState {
public:
    static constexpr uint32_t kIdsOtherNode = 1242;  // "Don't use this screen here!"
    static constexpr int kMaxText = 16;

    struct Line {
        int32_t screen = 0;
        QString text;
    };
    // The jump commands of a command list, in order.
    void SetScreens(const CCommandList& commands);
    // Into the command list: existing commands are reused in order, new
    // ones appended, the rest removed; other commands stay in front.
    void GetScreens(CCommandList& commands) const;
    // After the selected line (appended without one), which it becomes; a
    // screen of another node is refused with a message.
    bool Add(int32_t screen, const QString& text, bool sameNode, IPrompts& prompts,
             const QString& otherNodeText);
    bool Remove();
    bool Move(bool up);

    std::vector<Line> lines;
    int selected = -1;
};

// "Select a Channel": borrows the style bar's binding block (on library
// screens its channel-attributes block) into the dialog and gives it back,
// with its binding, when the dialog closes. In
// mode 1 the attribute list, in mode 2 the channel and attribute lists are
// disabled while it is borrowed.
class CSelectChannelDlg : public IModalDialog {
public:
    struct Hooks {
        CStyleBlock* block = nullptr;
        std::function<ChannelBinding()> read;             // the block's binding
        std::function<void(const ChannelBinding&)> show;  // loads and refreshes it
    };
    CSelectChannelDlg(Hooks hooks, int mode) : m_hooks(std::move(hooks)), m_mode(mode) {}
    QString DialogName() const override { return QStringLiteral("CSelectChannelDlg"); }
    bool ExecWidget(QWidget* parent) override;
    // In: the binding to show when editing; out: the binding chosen.
    ChannelBinding& Binding() { return m_binding; }
    bool editing = false;
    // A library block has only its attribute to choose.
    QString title = QStringLiteral("Select a Channel");

private:
    Hooks m_hooks;
    int m_mode;
    ChannelBinding m_binding;
};

// "Channels to Relink": the entries, each picked with the bar's binding
// through pick (false: cancelled).
class CRelinkDlg : public IModalDialog {
public:
    using Pick = std::function<bool(ChannelBinding& binding, bool add)>;
    CRelinkDlg(int mode, Pick pick, RelinkNames names)
        : m_mode(mode), m_pick(std::move(pick)), m_names(std::move(names)) {}
    QString DialogName() const override { return QStringLiteral("CRelinkDlg"); }
    bool ExecWidget(QWidget* parent) override;
    CRelinkListState& State() { return m_state; }

private:
    int m_mode;
    Pick m_pick;
    RelinkNames m_names;
    CRelinkListState m_state;
};

// "Select Target Screens ": the project view's node tree, borrowed into
// the dialog, on the left, the chosen screens on the right. The tree goes
// back to the project view, with its selection, however the dialog ends.
// node: the node of the walk form, whose screens the jumps open.
class CTargetScreensDlg : public IModalDialog {
public:
    CTargetScreensDlg(const CNode* node, CPrjView* tree, IPrompts& prompts)
        : m_node(node), m_tree(tree), m_prompts(prompts) {}
    QString DialogName() const override { return QStringLiteral("CTargetScreensDlg"); }
    bool ExecWidget(QWidget* parent) override;
    CTargetScreensState& State() { return m_state; }
    // The name of a screen of the node; "Screen Not Found!" for none.
    QString ScreenName(int32_t number) const;

private:
    const CNode* m_node;
    CPrjView* m_tree;  // observed for the dialog's run
    IPrompts& m_prompts;
    CTargetScreensState m_state;
};
