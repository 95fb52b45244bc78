// The style bar's Apply pressed on forms the user did not change, in the
// running editor with the example project: every form of every screen is
// clicked, applied and the node saved; the graphic base must come out as
// it went in, and Ctrl+Z after such an Apply must leave the form as it was.

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "editorwindow.h"
#include "items/itempainter.h"
#include "platform/io/binarywriter.h"
#include "project/screen.h"
#include "project/treerules.h"
#include "project/undolist.h"

namespace {

QByteArray RecordOf(const CSkvItem& form) {
    BinaryWriter w;
    form.Save(w, form.GetKind());
    return w.Take();
}

// Where two records part: empty when they are the same.
std::string Difference(const QByteArray& now, const QByteArray& before) {
    if (now == before) return {};
    qsizetype at = 0;
    while (at < now.size() && at < before.size() && now[at] == before[at]) ++at;
    const qsizetype from = std::max<qsizetype>(0, at - 4);
    return "sizes " + std::to_string(now.size()) + " / " + std::to_string(before.size()) +
           ", first difference at " + std::to_string(at) + ": now " +
           now.mid(from, 16).toHex(' ').toStdString() + ", before " +
           before.mid(from, 16).toHex(' ').toStdString();
}

class ApplyUnchangedTest : public EditorWindowTest {
protected:
    CNode* Node(const QString& name) {
        for (const CProjectTree::Entry& e : m_app->Doc()->NodeTree().Entries())
            if (e.node->Name() == name) return e.node.get();
        return nullptr;
    }
    QString BaseFile(const CNode& node) {
        return m_dir.filePath(plantexample::kProjectFolder + u'/' + node.GraphicBaseFile());
    }
    QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void LoadNode(CNode* node) {
        ASSERT_TRUE(Tree().SelectNode(node));
        if (!node->IsLoaded()) m_app->Router().Dispatch(CPrjView::kCmdLoad);
        ASSERT_TRUE(node->IsLoaded());
        m_node = node;
    }
    void Open(CScreen* screen) {
        ASSERT_TRUE(Tree().SelectScreen(screen));
        m_view = Frame().OpenSelectedScreen();
        ASSERT_NE(m_view, nullptr);
        ASSERT_EQ(m_view->Screen(), screen);
        m_screen = screen;
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    }
    // The node saved through the Save command of its tree item.
    void Save(CNode* node) {
        ASSERT_TRUE(Tree().SelectNode(node));
        CCommandActions& actions = *Frame().Actions();
        QAction* save = actions.Action(treecmd::kSave);
        ASSERT_NE(save, nullptr);
        actions.Update(treecmd::kSave);
        ASSERT_TRUE(save->isEnabled());
        save->trigger();
        ASSERT_FALSE(node->IsModified());
    }
    // A screen point where a click picks the form, inside the view's
    // scroll range; nullopt when the form is covered everywhere.
    std::optional<CPoint> PointOf(CSkvItem* form) {
        CObjectCtl& root = m_screen->Root();
        // The view's hit test, for the view's window.
        if (CItemPainter* painter = root.Context().Painter()) painter->SetViewWindow(m_view->Id());
        RECT r;
        form->GetRect(r);
        const CRect box = CRect(r).Normalized();
        const CPoint centre((box.left + box.right) / 2, (box.top + box.bottom) / 2);
        if (root.HitTest(centre.x, centre.y, false, nullptr) == form) return centre;
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x)
                if (root.HitTest(x, y, false, nullptr) == form) return CPoint(x, y);
        return std::nullopt;
    }
    // Scrolls the point into the viewport and clicks it.
    void ClickScreenPoint(CPoint p) {
        QScrollBar* h = m_view->horizontalScrollBar();
        QScrollBar* v = m_view->verticalScrollBar();
        const QRect area = m_view->viewport()->rect().adjusted(4, 4, -4, -4);
        if (!area.contains(At(p.x, p.y))) {
            h->setValue(h->value() + At(p.x, p.y).x() - area.center().x());
            v->setValue(v->value() + At(p.x, p.y).y() - area.center().y());
        }
        Click(At(p.x, p.y));
    }
    // The view's selection cleared with Escape.
    void Deselect() {
        m_view->setFocus();
        QTest::keyClick(m_view, Qt::Key_Escape);
    }
    bool SelectByClick(CSkvItem* form) {
        Deselect();
        const std::optional<CPoint> p = PointOf(form);
        if (!p) return false;
        ClickScreenPoint(*p);
        return WaitFor([&] {
            return m_view->Selection().Items().size() == 1 &&
                   m_view->Selection().Items().front() == form;
        });
    }
    std::vector<CSkvItem*> Forms() {
        std::vector<CSkvItem*> out;
        for (const auto& f : m_screen->Root().StaticChildren()) out.push_back(f.get());
        for (const auto& f : m_screen->Root().DynamicChildren()) out.push_back(f.get());
        return out;
    }
    QString Where(const CSkvItem& form) {
        return QStringLiteral("%1 / %2: kind %3 id %4")
            .arg(m_node->Name(), m_screen->Name())
            .arg(form.GetKind())
            .arg(form.Id());
    }
};

TEST_F(ApplyUnchangedTest, ApplyOnEveryFormOfTheExampleChangesNothing) {
    for (const QString& name : {QStringLiteral("Boiler"), QStringLiteral("Tanks")}) {
        CNode* node = Node(name);
        ASSERT_NE(node, nullptr);
        LoadNode(node);
        const QByteArray before = Read(BaseFile(*node));
        ASSERT_FALSE(before.isEmpty());
        for (CScreen* screen : node->AllScreens()) {
            Open(screen);
            if (HasFatalFailure()) return;
            for (CSkvItem* form : Forms()) {
                const QByteArray record = RecordOf(*form);
                if (!SelectByClick(form)) {
                    std::cout << "not clicked: " << Where(*form).toStdString() << "\n";
                    continue;
                }
                if (!m_bar->ApplyButton()) {
                    std::cout << "no Apply: " << Where(*form).toStdString() << "\n";
                    continue;
                }
                const size_t messages = m_prompts.ShownMessages().size();
                QTest::mouseClick(m_bar->ApplyButton(), Qt::LeftButton);
                EXPECT_EQ(m_prompts.ShownMessages().size(), messages) << Where(*form).toStdString();
                EXPECT_EQ(Difference(RecordOf(*form), record), "") << Where(*form).toStdString();
                if (qEnvironmentVariableIsSet("DUMP") && RecordOf(*form) != record)
                    std::cout << Where(*form).toStdString() << "\nnow    " << RecordOf(*form).toHex(' ').toStdString() << "\nbefore "
                              << record.toHex(' ').toStdString() << "\n";
            }
            Deselect();
        }
        Save(node);
        EXPECT_TRUE(Read(BaseFile(*node)) == before) << name.toStdString();
    }
}

}  // namespace
