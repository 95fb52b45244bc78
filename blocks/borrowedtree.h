#pragma once
// The project view's node tree lent to a dialog: it shows in the dialog's
// placeholder while the loan lasts and goes back to its tab, with the
// selection it had, when the loan ends, which is before the dialog goes, so
// that the dialog never takes the tree along when it is deleted. While it is
// lent the project view leaves its clicks, menus and drags aside.

#include <QBoxLayout>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPointer>
#include <QTreeView>
#include <QWidget>

#include "platform/ui/stringtable.h"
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

// The dialogs that pick screens in the lent tree: "All" (the tree's
// placeholder 2054) on the left, "Selected" (list 2173) on the right, a
// column of buttons between them.
struct ScreenPickLayout {
    QVBoxLayout* column = nullptr;
    QWidget* place = nullptr;
    QListWidget* chosen = nullptr;
    QVBoxLayout* middle = nullptr;
};

inline ScreenPickLayout MakeScreenPickLayout(QDialog& dialog, const QString& title) {
    ScreenPickLayout out;
    dialog.setWindowTitle(title);
    out.column = new QVBoxLayout(&dialog);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(UiText(u"All"), &dialog), 0, 0);
    grid->addWidget(new QLabel(UiText(u"Selected"), &dialog), 0, 2);
    out.place = new QWidget(&dialog);
    out.place->setObjectName(QStringLiteral("2054"));
    out.place->setMinimumSize(160, 220);
    auto* placeLayout = new QVBoxLayout(out.place);
    placeLayout->setContentsMargins(0, 0, 0, 0);
    out.chosen = new QListWidget(&dialog);
    out.chosen->setObjectName(QStringLiteral("2173"));
    grid->addWidget(out.place, 1, 0);
    grid->addWidget(out.chosen, 1, 2);
    out.middle = new QVBoxLayout;
    grid->addLayout(out.middle, 1, 1);
    out.column->addLayout(grid);
    return out;
}

// The chosen screens' lines, the current one selected, without signals.
inline void ShowPickedLines(QListWidget* list, const QStringList& lines, int current) {
    const QSignalBlocker quiet(list);
    list->clear();
    list->addItems(lines);
    list->setCurrentRow(current);
}
