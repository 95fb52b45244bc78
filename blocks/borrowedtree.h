#pragma once
// The project view's node tree lent to a dialog: it shows in the dialog's
// placeholder while the loan lasts and goes back to its tab, with the
// selection it had, when the loan ends, which is before the dialog goes, so
// that the dialog never takes the tree along when it is deleted. While it is
// lent the project view leaves its clicks, menus and drags aside.

#include <QLayout>
#include <QPointer>
#include <QTreeView>
#include <QWidget>

#include "project/prjview.h"

class CBorrowedTree {
public:
    CBorrowedTree(CPrjView* view, QWidget* place) : m_view(view) {
        m_tree = view ? view->BorrowTree(CPrjView::kNodeTree) : nullptr;
        if (!m_tree) return;
        place->layout()->addWidget(m_tree);
        m_tree->show();
    }
    ~CBorrowedTree() {
        if (!m_tree) return;
        m_tree->hide();
        if (m_view) m_view->GiveBackTree(m_tree);
    }
    CBorrowedTree(const CBorrowedTree&) = delete;
    CBorrowedTree& operator=(const CBorrowedTree&) = delete;
    QTreeView* Tree() const { return m_tree; }

private:
    QPointer<CPrjView> m_view;
    QPointer<QTreeView> m_tree;
};
