#pragma once
// "Select Controlled Items": while a style block picks the target forms of
// a button action or a free form, the user clicks them on the screen view;
// the dialog keeps the chosen forms, marks each with a dotted tracker and
// hands the list back through the block's callback on OK (or an empty list
// on Flush). One per screen view; its window exists only during a pick.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/rect.h"

class CObjectCtl;
class CSkvItem;
class CStringTable;
class CSvView;
class IPrompts;
class QPainter;
struct ScreenMapping;

class CControlledItemsDlg {
public:
    static constexpr int kTemplateId = 3040;
    // Target kinds.
    static constexpr uint8_t kTargetButtonAction = 0;
    static constexpr uint8_t kTargetFreeForm = 1;
    static constexpr uint32_t kStrOnlyOneControl = 1120;
    static constexpr uint32_t kStrNotice = 123;
    static constexpr int kNoTool = -1;

    // What a style block asks for when it starts a pick.
    struct PickRequest {
        uint8_t targetKind = kTargetButtonAction;
        // The targets the action or free form has now.
        std::vector<CSkvItem*> current;
        // A relinking free form controls one form only.
        bool singleForm = false;
        // Receives the chosen forms on OK, an empty list on Flush; never
        // called on Cancel.
        std::function<void(uint8_t targetKind, const std::vector<CSkvItem*>& chosen)> done;
    };
    // A request over the dynamic forms of root named by the identifiers
    // stored with them (as commands name their forms): the forms of current
    // are chosen to begin with, and done receives the chosen forms' ids.
    static PickRequest ByItemIds(const CObjectCtl& root, const std::vector<int32_t>& current,
                                 std::function<void(const std::vector<int32_t>&)> done);
    // The frame's current tool and its style bar, which the pick puts aside;
    // each may be null.
    struct FrameHooks {
        std::function<int()> currentTool;
        std::function<void(int tool)> setTool;
        std::function<void(bool enabled)> enableStyleBar;
    };

    explicit CControlledItemsDlg(CSvView& view);
    ~CControlledItemsDlg();
    CControlledItemsDlg(const CControlledItemsDlg&) = delete;
    CControlledItemsDlg& operator=(const CControlledItemsDlg&) = delete;

    void SetFrameHooks(FrameHooks hooks) { m_hooks = std::move(hooks); }
    // prompts and strings are observed; null: the desktop's beep and
    // English texts.
    void SetPrompts(IPrompts* prompts) { m_prompts = prompts; }
    void SetStrings(const CStringTable* strings) { m_strings = strings; }

    // The block's pick command: starts a pick (the window is made and
    // shown, the current targets chosen, the view picks), or ends the one
    // running.
    void TogglePick(PickRequest request);
    void StartPick(PickRequest request);
    bool IsPicking() const;

    // The form a click of the view hit in pick mode: a chosen (or selected)
    // form is taken back, another added. False when the form was refused.
    bool Pick(CSkvItem* form);

    // The forms chosen so far, in order.
    const std::vector<CSkvItem*>& Chosen() const { return m_chosen; }
    bool IsChosen(const CSkvItem* form) const;
    uint8_t TargetKind() const { return m_targetKind; }
    // The tracker rectangles, in screen coordinates, one per chosen form.
    const std::vector<CRect>& Trackers() const { return m_trackers; }

    // Trackers and choices go; the chosen forms are shown normally again and
    // the view leaves pick mode.
    void ClearAll();
    // The choices go (the trackers stay).
    void ClearChosen();
    // Static forms are refused with a beep; a dynamic one is shown as
    // chosen and gets a tracker.
    bool AddItem(CSkvItem* form);
    void RemoveItem(CSkvItem* form);
    // The trackers go, then each form is added.
    void SetItems(const std::vector<CSkvItem*>& forms);
    // The trackers as dotted marks of the view's paint pass; true when any
    // was drawn.
    bool DrawTrackers(QPainter& painter, const ScreenMapping& map) const;

    // The buttons of the window.
    void OnOK();
    void OnFlush();
    void OnCancel();

    // The window while a pick runs; null otherwise.
    QDialog* Window() const { return m_window; }

private:
    void CreateWindow();
    void DestroyWindow();
    void EndPick();
    void Hand(const std::vector<CSkvItem*>& forms);
    // Whether the form is still on the view's screen: a form deleted during
    // the pick is never touched again.
    bool OnScreen(const CSkvItem* form) const;
    void Beep();
    QString Text(uint32_t id, const char* english) const;

    CSvView& m_view;
    FrameHooks m_hooks;
    IPrompts* m_prompts = nullptr;
    const CStringTable* m_strings = nullptr;
    std::vector<CRect> m_trackers;
    std::vector<CSkvItem*> m_chosen;  // observed; forms of the view's screen
    uint8_t m_targetKind = kTargetButtonAction;
    bool m_singleForm = false;
    int m_savedTool = kNoTool;
    std::function<void(uint8_t, const std::vector<CSkvItem*>&)> m_done;
    QPointer<QDialog> m_window;
    bool m_ending = false;
};
