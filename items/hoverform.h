#pragma once
// The form that holds the mouse of a window in emulation while it is
// dragged (a slider's thumb, say), with the cursor it wants. A form takes
// the mouse from its OnLButtonDown by filling the record of the window
// handling the press (IItemContext::HoverRecord); the window then sends it
// the moves until a move is refused, the button comes up or the next press.

#include <utility>

#include "items/skvitem.h"

// System cursors a form may ask for.
constexpr int kIdcArrow = 32512;
constexpr int kIdcSizeWE = 32644;
constexpr int kIdcSizeNS = 32645;

class CHoverForm {
public:
    void Set(CSkvItem* form, int cursorId) {
        m_form = form;
        m_cursor = cursorId;
    }
    // The held form's drag ends (once); the record is empty afterwards.
    void Release() {
        CSkvItem* form = std::exchange(m_form, nullptr);
        m_cursor = 0;
        if (form) form->EndMouseDrag();
    }
    // Forgets the form without ending its drag (the form is going away).
    void Forget() {
        m_form = nullptr;
        m_cursor = 0;
    }
    void ClearCursor() { m_cursor = 0; }

    CSkvItem* Form() const { return m_form; }
    int Cursor() const { return m_cursor; }

private:
    CSkvItem* m_form = nullptr;
    int m_cursor = 0;
};
