#pragma once
// The Screens Reference block: the form's three options and its ordered
// list of screens, which "Select screens for jump" fills from the project
// view's own node tree, lent to the dialog.
//
// CScreenRefState holds the values without widgets; the block shows them.

#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

#include "blocks/styleblock.h"
#include "items/screenrefs.h"
#include "platform/ui/prompts.h"

class CNode;
class CPrjView;
class CScreen;
class CScreenRefCtl;
class QCheckBox;
class QListWidget;
class QTreeWidget;

// The screens of the node by number, as the block and its dialog name them.
using ScreenLookup = std::function<std::optional<RefScreenInfo>(int32_t number)>;

class CScreenRefState {
public:
    static constexpr uint32_t kIdsEnterOneScreen = 1224;
    static constexpr uint32_t kIdsScreen = 1095;
    static constexpr uint32_t kIdsGroup = 1096;

    struct Row {
        QString screen;
        QString group;
    };

    void LoadFromItem(const CScreenRefCtl& form);
    // The options and the list go into the form, which shows its first
    // entry next; its rectangle stays (with "Keep Size" the frame fits it
    // to the first screen).
    void ApplyToItem(CScreenRefCtl& form) const;
    // A row per entry: the screen's name and its group's, "???" for both
    // when the screen is not found.
    std::vector<Row> Rows(const ScreenLookup& lookup) const;
    // "X": the current entry goes, the current row stays where it was (or
    // the last); the last entry is never removed (false, with the message).
    bool Remove(IPrompts& prompts, const QString& text);
    // The current entry changes place with its neighbour; the current
    // index stays, so it names the neighbour next.
    bool Move(bool up);
    // The size of a new form: with "Keep Size" its first screen's, grown by
    // the window frame (and the caption).
    std::optional<CSize> DefaultSize(const ScreenLookup& lookup) const;
    void Clear();
    bool Option(uint32_t bit) const { return options & bit; }
    void SetOption(uint32_t bit, bool on) { options = on ? options | bit : options & ~bit; }

    std::vector<int32_t> screens;
    int current = 0;
    uint32_t options = 0;
};

// "Select screens for jump": the node tree on the left, the chosen screens
// on the right. The screen of the active view and screens of other nodes
// cannot be chosen. The tree goes back to the project view, with its
// selection, however the dialog ends.
class CSelScreensState {
public:
    static constexpr uint32_t kIdsCannotUse = 1222;

    struct Line {
        int32_t screen = 0;
        QString text;
    };
    // After the lines; false (with the message) for the active view's screen
    // or one of another node.
    bool Add(const CScreen& screen, const QString& text, const CScreen* activeScreen,
             IPrompts& prompts, const QString& cannotUse);
    bool Remove();
    std::vector<int32_t> Screens() const;

    std::vector<Line> lines;
    int selected = -1;
};

class CSelScreensDlg : public IModalDialog {
public:
    // screens: the list to start from; active: the screen of the frame's
    // active view (observed for the dialog's run).
    CSelScreensDlg(std::vector<int32_t> screens, const ScreenLookup& lookup, CPrjView* tree,
                   const CScreen* active, IPrompts& prompts);
    QString DialogName() const override { return QStringLiteral("CSelScreensDlg"); }
    bool ExecWidget(QWidget* parent) override;
    CSelScreensState& State() { return m_state; }

private:
    CSelScreensState m_state;
    CPrjView* m_tree;
    const CScreen* m_active;
    IPrompts& m_prompts;
};

class CScreenRefBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 3063;
    static constexpr int kUseChannelValue = 2137;
    static constexpr int kKeepSize = 1020;
    static constexpr int kCaption = 1019;
    static constexpr int kList = 2216;
    static constexpr int kAdd = 1037;
    static constexpr int kRemove = 1039;
    static constexpr int kUp = 2319;
    static constexpr int kDown = 2320;

    // What the block reaches of the editor; any part may be empty.
    struct Hooks {
        ScreenLookup lookup;
        CPrjView* tree = nullptr;
        std::function<const CScreen*()> activeScreen;
        IPrompts* prompts = nullptr;
    };

    explicit CScreenRefBlock(CToolStyleBar* bar);

    void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    CScreenRefState& State() { return m_state; }
    const CScreenRefState& State() const { return m_state; }

    void LoadFromItem(const CScreenRefCtl& form);
    // The check boxes, then the values into the form.
    void ApplyToItem(CScreenRefCtl& form);

    void RefreshControls() override;
    // The model is emptied whenever the block goes.
    void ResetContents() override;
    bool GetDefaultSize(int size[2]) override;

    // The buttons' work (the Insert and Delete keys of the list too).
    void OnAdd();
    void OnRemove();
    void OnMove(bool up);

protected:
    bool BuildControls(uint16_t templateId) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillRows();
    QCheckBox* Check(int id) const;

    CScreenRefState m_state;
    Hooks m_hooks;
    QPointer<QTreeWidget> m_list;
};
