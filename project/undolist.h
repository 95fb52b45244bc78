#pragma once
// The undo history of one screen: steps that hold the forms themselves.
// A form that a step has taken off the screen is owned by the step until
// the step puts it back or is dropped; a replaced state is kept as a full
// copy of the form.

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "items/objectctl.h"

class CUndoAction {
public:
    virtual ~CUndoAction() = default;
    virtual QString GetName() const = 0;
    // The string id of the name in the string table.
    virtual uint32_t NameId() const = 0;
    // 1 when the step was taken back (or done again), 0 when it could not be.
    virtual int Undo() = 0;
    virtual int Redo() = 0;
    bool IsUndone() const { return m_undone; }

protected:
    bool m_undone = false;

private:
    friend class CUndoList;
    // The screen's identifier counter before and after the step was made.
    uint32_t m_idsBefore = 0;
    uint32_t m_idsAfter = 0;
};

class CUndoList {
public:
    // Step kinds of AddUndoAction.
    static constexpr int kInsert = 0;
    static constexpr int kInsertAt = 1;
    static constexpr int kDelete = 2;
    static constexpr int kProps = 3;
    static constexpr int kZOrderToStart = 4;
    static constexpr int kZOrderToEnd = 5;
    static constexpr int kGroup = 6;
    static constexpr int kUngroup = 7;
    static constexpr int kPropsCopy = 8;

    static constexpr int kMinDepth = 3;
    static constexpr int kMaxDepth = 30;
    static constexpr int kDefaultDepth = 3;

    explicit CUndoList(int depth = kDefaultDepth);
    ~CUndoList();
    CUndoList(const CUndoList&) = delete;
    CUndoList& operator=(const CUndoList&) = delete;

    // The screen's counter of form identifiers, which new forms raise. A
    // step that raised it lowers it again when undone, once no form of the
    // screen has the identifiers it gave, so that the screen is stored as
    // it was; its redo raises it again.
    struct IdCounter {
        std::function<uint32_t()> get;
        std::function<void(uint32_t)> set;
        // Whether any form still has an identifier from..to-1.
        std::function<bool(uint32_t from, uint32_t to)> anyUsed;
    };
    void SetIdCounter(IdCounter counter);

    static int ClampDepth(int depth);
    int MaxSteps() const { return m_maxSteps; }
    // A new depth (clamped to 3..30); the history is trimmed to it.
    void SetMaxSteps(int depth);

    // Records a step over root; forms are direct children of root. When
    // forms is empty, form is the single form of the step.
    //  kInsert: the forms were just added to root.
    //  kDelete: the forms are still in root; the step takes them out and
    //           keeps them (it owns what it took off the screen).
    //  kProps: before a change; the step keeps a copy of each form.
    //  kZOrderToStart / kZOrderToEnd: before the move; the step moves form
    //           to the start (behind the others) or the end of its list.
    //  kGroup: form is the new group Object in root, forms its children.
    //  kUngroup: form is the Object still in root with its children; the
    //            step breaks it and keeps the Object.
    // Null (nothing changed) for a kind not handled here or bad arguments.
    // The list must be destroyed before root.
    CUndoAction* AddUndoAction(int kind, CObjectCtl* root, CSkvItem* form,
                               const std::vector<CSkvItem*>& forms = {});

    // kGroup with the places the forms had in the root's lists (their index
    // in the static or dynamic list, in the order of forms), so that undoing
    // puts every form back at its place in the drawing order.
    CUndoAction* AddGroupUndo(CObjectCtl* root, CObjectCtl* group,
                              const std::vector<CSkvItem*>& forms,
                              const std::vector<int>& formerIndexes);

    // Appends a step of a kind the list does not make itself (a form
    // turned into another, which only its classes know how to take back).
    CUndoAction* AddStep(std::unique_ptr<CUndoAction> step) { return Append(std::move(step)); }

    int Undo();
    int Redo();
    bool CanUndo() const;
    bool CanRedo() const;
    void GetUndoName(QString& text) const;
    void GetRedoName(QString& text) const;
    // The string ids of those names; 0 when there is no step.
    uint32_t UndoNameId() const;
    uint32_t RedoNameId() const;
    // Drops the oldest done steps, then the newest undone ones, until no
    // more than the depth remain; the step the next undo would take stays.
    void TrimUndoList();

    int Count() const { return int(m_steps.size()); }
    // Steps that are done (the next undo takes back step DoneCount() - 1).
    int DoneCount() const { return m_done; }
    const CUndoAction* StepAt(int i) const { return m_steps.at(size_t(i)).get(); }

private:
    CUndoAction* Append(std::unique_ptr<CUndoAction> step);
    void TakeBackIds(const CUndoAction& step);
    void GiveAgainIds(const CUndoAction& step);

    std::vector<std::unique_ptr<CUndoAction>> m_steps;  // oldest first
    int m_done = 0;  // steps [0, m_done) are done, the rest undone
    int m_maxSteps = kDefaultDepth;
    IdCounter m_ids;
    uint32_t m_idsSeen = 0;  // the counter as the history last left it
};
