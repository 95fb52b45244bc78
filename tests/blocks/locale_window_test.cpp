// The screens drawn the same whatever locale the editor starts under: the
// application object takes the user's locale for the C library, and what
// the C library formats for us (the metafile libraries' SVG above all) must
// not follow it.

#include <gtest/gtest.h>

#include <QImage>
#include <QStandardItem>
#include <QTest>
#include <clocale>
#include <map>
#include <string>

#include "editorwindow.h"
#include "project/node.h"
#include "project/prjview.h"
#include "project/screen.h"
#include "shell/svframe.h"
#include "shell/svview.h"

namespace {

class LocaleWindowTest : public EditorWindowTest {
protected:
    void TearDown() override {
        EditorWindowTest::TearDown();
        if (!m_before.empty()) std::setlocale(LC_ALL, m_before.c_str());
    }
    // The editor started again under the locale, as QApplication sets it
    // for the C library when the user's environment names it.
    void StartUnder(const char* locale) {
        if (m_before.empty()) m_before = std::setlocale(LC_ALL, nullptr);
        EditorWindowTest::TearDown();
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr)
            << "the " << locale << " locale is missing: scripts/setup generates it";
        SetUp();
    }
    // The screen of the node opened by a double click in the node tree, and
    // what its view draws.
    QImage Drawn(CNode* node, const QString& name) {
        CScreen* screen = nullptr;
        for (const CScreenGroup& g : node->Groups())
            for (const auto& s : g.screens)
                if (s->Name() == name) screen = s.get();
        if (!screen) {
            ADD_FAILURE() << "no screen " << name.toStdString();
            return {};
        }
        QTreeView* tree = Tree().NodeTreeView();
        const QModelIndex item = Tree().ItemOf(screen)->index();
        tree->scrollTo(item);
        const QPoint at = tree->visualRect(item).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        CSvView* view = Frame().FindView(screen->ViewId());
        if (!view) {
            ADD_FAILURE() << "the double click opened no view of " << name.toStdString();
            return {};
        }
        return view->Image();
    }

    std::string m_before;
};

}  // namespace

TEST_F(LocaleWindowTest, TheExamplesMetafilesDrawTheSameUnderEveryLocale) {
    std::map<std::string, std::map<std::string, QImage>> drawn;
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8", "ru_RU.UTF-8"}) {
        SCOPED_TRACE(locale);
        ASSERT_NO_FATAL_FAILURE(StartUnder(locale));
        CNode* tanks = Node(QStringLiteral("Tanks"));
        ASSERT_NE(tanks, nullptr);
        ASSERT_NO_FATAL_FAILURE(LoadNode(tanks));
        for (const char* screen : {"Levels", "Transfer"}) {
            const QImage image = Drawn(tanks, QString::fromLatin1(screen));
            ASSERT_FALSE(image.isNull()) << screen;
            drawn[screen][locale] = image.convertToFormat(QImage::Format_RGB32);
        }
    }
    for (const auto& [screen, images] : drawn) {
        SCOPED_TRACE(screen);
        const QImage& c = images.at("C.UTF-8");
        // The square behind the tank's circle: the metafiles were drawn whole.
        int blue = 0;
        for (int y = 0; y < c.height(); ++y)
            for (int x = 0; x < c.width(); ++x) blue += c.pixel(x, y) == qRgb(0x00, 0x60, 0xC0);
        EXPECT_GT(blue, 1000);
        for (const char* locale : {"de_DE.UTF-8", "ru_RU.UTF-8"}) {
            const QImage& other = images.at(locale);
            int differ = 0;
            for (int y = 0; y < std::min(c.height(), other.height()); ++y)
                for (int x = 0; x < std::min(c.width(), other.width()); ++x)
                    differ += c.pixel(x, y) != other.pixel(x, y);
            EXPECT_EQ(other.size(), c.size()) << locale;
            EXPECT_EQ(differ, 0) << locale << ": pixels that differ from the C locale's";
        }
    }
}
