#pragma once
// What a form tells the document when a property source changes it: one
// undo step before the first change of a style edit, and that the selected
// node has changed.

class IEditNotifications {
public:
    virtual ~IEditNotifications() = default;
    // Records one style undo step for the active screen unless one was
    // recorded for the current change already.
    virtual void RecordStyleUndoOnce() = 0;
    // Marks the selected node modified (or not).
    virtual void SetNodeModified(bool modified) = 0;
};
