#pragma once
// The frame's copy list: clones of the forms last copied or cut, in
// selection order, and the view they came from. Pasting moves the clones
// on, so that repeated pastes cascade.

#include <memory>
#include <vector>

#include "items/skvitem.h"

class CCopyList {
public:
    bool CanPaste() const { return !m_forms.empty(); }
    std::vector<CSkvItem*> Items() const {
        std::vector<CSkvItem*> out;
        for (const auto& f : m_forms) out.push_back(f.get());
        return out;
    }
    WindowId SourceView() const { return m_sourceView; }
    void SetSourceView(WindowId view) { m_sourceView = view; }
    // Replaces the list (a second copy frees the first set of clones).
    void Set(std::vector<std::unique_ptr<CSkvItem>> clones, WindowId sourceView) {
        m_forms = std::move(clones);
        m_sourceView = sourceView;
    }
    void Clear() {
        m_forms.clear();
        m_sourceView = 0;
    }

private:
    std::vector<std::unique_ptr<CSkvItem>> m_forms;
    WindowId m_sourceView = 0;
};
