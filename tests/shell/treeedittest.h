/*
 * Starts a whole editor for a test and drives it from outside, the way a user would. SetUp writes
 * the project, opens it and loads a node through the command router, and the helpers then send
 * events to the tree's viewport or its label editor. Positions and editors are looked up afresh on
 * each call, because scrolling and event processing change them. ReadBack bypasses the running
 * editor and decodes the stored file, so a test can compare memory with disk. The application must
 * exist before a helper is used, and TearDown ends it.
 */
#pragma once
// The running editor over the example project, written to a temporary
// folder, with the "Boiler" node loaded: the project tree's tests drive it
// with keys, the mouse and its context menus.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <memory>

#include "../blocks/widgettest.h"
#include "examples/plantexample.h"
#include "items/itemfactory.h"
#include "platform/io/fileio.h"
#include "platform/ui/prompts.h"
#include "project/graphicbase.h"
#include "project/prjview.h"
#include "project/svdoc.h"
#include "shell/svapp.h"
#include "shell/svframe.h"
#include "shell/svview.h"

class TreeEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        ASSERT_TRUE(m_dir.isValid());
        RegisterItemForms();
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
        SvAppOptions options;
        options.showSplash = false;
        // The editor keeps a pointer to the fixture's prompts, so m_prompts is declared before
        // m_app and outlives it.
        options.prompts = &m_prompts;
        options.profilePath = m_dir.filePath("profile.ini");
        options.startFolder = m_dir.path();
        m_app = std::make_unique<CSvApp>(options);
        ASSERT_TRUE(m_app->InitInstance({m_dir.filePath(plantexample::kProjectFile)}));
        ASSERT_NE(m_app->Frame(), nullptr);
        m_boiler = Load("Boiler");
        ASSERT_TRUE(m_boiler && m_boiler->IsLoaded());
    }
    void TearDown() override {
        // Nothing is left to ask about when the editor goes.
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            e.node->SetModified(false);
        m_app.reset();
    }

    CSvFrame& Frame() { return *m_app->Frame(); }
    CPrjView& Tree() { return *Frame().ProjectView(); }
    QTreeView* View() { return Tree().NodeTreeView(); }

    // The load command carries no node and acts on the tree's selection, so selecting comes first.
    // The node is returned even when loading failed, which is why SetUp also checks IsLoaded().
    CNode* Load(const QString& name) {
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == name) {
                Tree().SelectNode(e.node.get());
                m_app->Router().Dispatch(CPrjView::kCmdLoad);
                return e.node.get();
            }
        return nullptr;
    }

    // Rows hold a handle, not a pointer, so the document's tree resolves it before the comparison.
    // Only top-level rows are searched.
    QStandardItem* NodeItem(const CNode* node) {
        auto* model = static_cast<QStandardItemModel*>(View()->model());
        for (int row = 0; row < model->rowCount(); ++row)
            if (m_app->Doc()->NodeTree().Record(
                    model->item(row)->data(CPrjView::kHandleRole).value<quint64>()) == node)
                return model->item(row);
        return nullptr;
    }
    // Scrolling must come first: visualRect() gives viewport coordinates for the current scroll
    // position.
    QPoint CenterOf(QStandardItem* item) {
        View()->scrollTo(item->index());
        return View()->visualRect(item->index()).center();
    }
    void Click(QStandardItem* item) {
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, CenterOf(item));
    }
    void DoubleClick(QStandardItem* item) {
        Click(item);
        QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, CenterOf(item));
    }
    // The open label editor, once it is there.
    QLineEdit* Editor(QTreeView* view = nullptr) {
        if (!view) view = View();
        QLineEdit* editor = nullptr;
        // Gives the editor up to 50 rounds of event processing to appear; after that the result is
        // null.
        for (int i = 0; i < 50 && !editor; ++i) {
            QCoreApplication::processEvents();
            // Editors of ended edits may linger hidden until deleted.
            for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
                if (e->isVisible()) editor = e;
        }
        return editor;
    }
    // Types into the open editor and ends the edit with the key.
    void TypeAndEnd(const QString& text, Qt::Key end, QTreeView* view = nullptr) {
        QLineEdit* editor = Editor(view);
        // A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_NE(editor, nullptr);
        // With the old label selected, the first typed character replaces it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, end);
        for (int i = 0; i < 20 && Tree().IsEditingLabel(); ++i) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_FALSE(Tree().IsEditingLabel());
    }
    // An open view sits directly in its MDI subwindow, whose title is the caption. A screen
    // without a view gives an empty string.
    QString Caption(const CScreen* screen) {
        CSvView* view = Frame().FindView(screen->ViewId());
        auto* sub = view ? qobject_cast<QMdiSubWindow*>(view->parentWidget()) : nullptr;
        return sub ? sub->windowTitle() : QString();
    }
    // The Boiler base as now on disk.
    std::unique_ptr<CNode> ReadBack() {
        const QString path =
            m_dir.filePath(plantexample::kProjectFolder + QStringLiteral("/boiler.dbg"));
        FileReadResult read = ReadWholeFile(path, CGraphicBase::kMaxFileSize);
        // A fresh node takes the decoded data, so m_boiler keeps its state in memory.
        auto node = std::make_unique<CNode>();
        DocumentFileState doc;
        CGraphicBase::Read(*node, read.data, path, doc);
        return node;
    }
    // The buttons argument is the state after the event: the left button for a press or a drag,
    // none for a release. A move names no button as its cause.
    void SendMouse(QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, View()->viewport()->mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
        QApplication::sendEvent(View()->viewport(), &e);
    }

    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<CSvApp> m_app;
    // Owned by the document's node tree, so it dangles once m_app is reset.
    CNode* m_boiler = nullptr;
};
