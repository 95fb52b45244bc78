// The screen, object, block, pasted-background and node settings dialogs as
// the user works them under the offscreen platform; their nested dialogs
// (colour, wallpaper, target screen, access rights) answered by script.

#include "project/screensettingsdlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include "../blocks/widgettest.h"
#include "platform/gdi/cdc.h"
#include "project/colorbutton.h"
#include "project/node.h"
#include "project/screen.h"

namespace {

// Entries 1 to 11 stand for the keys 113 to 123, so an entry is the key less 112: 116 gives 4. Key
// 112 and anything past 123 fall back to entry 0, the same as no key.
TEST(ScreenSettingsRules, HotKeyAndFilterEntries) {
    using D = CScreenSettingsDlg;
    struct Case {
        uint32_t vk;
        int entry;
    } cases[] = {{0, 0}, {113, 1}, {116, 4}, {123, 11}, {112, 0}, {124, 0}};
    for (const Case& c : cases) EXPECT_EQ(D::HotKeyEntry(c.vk), c.entry) << c.vk;
    EXPECT_EQ(D::HotKeyOfEntry(0), 0u);
    EXPECT_EQ(D::HotKeyOfEntry(4), 116u);  // F5
    EXPECT_EQ(D::HotKeyOfEntry(11), 123u);
    EXPECT_EQ(D::HotKeyEntries().at(4), QStringLiteral("F5"));
    // Index 0 is the blank, and characters that are not offered end there too. The list runs up to
    // '*' at 23, hence 24 entries.
    EXPECT_EQ(D::FilterEntries().size(), 24);
    EXPECT_EQ(D::FilterEntry(' '), 0);
    EXPECT_EQ(D::FilterEntry('W'), 2);
    EXPECT_EQ(D::FilterEntry('9'), 18);
    EXPECT_EQ(D::FilterEntry('*'), 23);
    EXPECT_EQ(D::FilterEntry('#'), 0);  // not offered: the blank
    // The caption switch maps to the full two-bit WS_CAPTION value, or to no style at all.
    EXPECT_EQ(CNodeScreenDlg::WindowStyleOf(true), 0x00C00000u);
    EXPECT_EQ(CNodeScreenDlg::WindowStyleOf(false), 0u);
}

// Two screens of a node and the lookups the project view gives the dialogs.
class SettingsDlgTest : public ::testing::Test {
protected:
    // Fills in the lookups the dialogs would otherwise get from the project view. They refer to
    // members of the fixture, so the services must not be used after it is gone.
    void SetUp() override {
        EnsureApp();
        m_edited.SetName(QStringLiteral("Boiler"));
        m_edited.SetNumber(1);
        m_other.SetName(QStringLiteral("Pumps"));
        m_other.SetNumber(2);
        // Takes F5, so that choosing the same key for the first screen meets a conflict.
        m_other.SetHotKey(116);  // F5
        auto palette = std::make_shared<CPalette>();
        palette->colors.assign(256, RGB(0, 0, 0));
        // One entry differs from the black rest, so a chosen index 9 can be told by its colour on
        // the button.
        palette->colors[9] = RGB(0x12, 0x34, 0x56);
        m_services.palette = palette;
        m_services.prompts = &m_prompts;
        // Numbers other than 1 and 2 give null, which is how the dialogs learn that a target names
        // no screen.
        m_services.screenByNumber = [this](uint32_t n) -> const CScreen* {
            return n == 1 ? &m_edited : n == 2 ? &m_other : nullptr;
        };
        m_services.hotKeyUser = [this](uint32_t key) -> const CScreen* {
            return m_other.HotKey() == key ? &m_other : nullptr;
        };
    }

    // Runs the dialog; act works on its widget while it is shown.
    bool Run(IModalDialog& dialog, std::function<void(QWidget*)> act) {
        // ExecWidget blocks until the dialog closes, so the action has to be armed beforehand. The
        // timer is a local and lives as long as the modal run. The result is true when the dialog
        // was accepted.
        QTimer timer;
        WhenModal(timer, std::move(act));
        return dialog.ExecWidget(nullptr);
    }

    CScreen m_edited;
    CScreen m_other;
    ScriptedPrompts m_prompts;
    SettingsDlgServices m_services;
};

TEST_F(SettingsDlgTest, AKeyOfAnotherScreenIsToldAndResetAndTheDialogStaysOpen) {
    ScreenSettings start;
    CScreenSettingsDlg dialog(start);
    dialog.SetServices(m_services);
    // Tells the dialog which screen is being edited, so the screen number 1 is known while other
    // users of a key are looked up.
    dialog.SetEditedNumber(1);
    bool stayed = false;
    const bool ok = Run(dialog, [&stayed](QWidget* d) {
        auto* keys = d->findChild<QComboBox*>("HotKey");
        ASSERT_NE(keys, nullptr);
        EXPECT_EQ(keys->currentText(), QStringLiteral("none"));
        // F5 belongs to "Pumps", so the first OK has to be refused.
        keys->setCurrentIndex(keys->findText(QStringLiteral("F5")));
        ClickButton(d, QDialogButtonBox::Ok);
        // Read right after the click, while the dialog is still running, and kept outside the
        // lambda because the widget is gone by the time of the checks.
        stayed = d->isVisible();
        EXPECT_EQ(keys->currentText(), QStringLiteral("none"));
        // F6 is free, so the second OK goes through and key 117 is stored. Only the first attempt
        // may have produced a message.
        keys->setCurrentIndex(keys->findText(QStringLiteral("F6")));
        ClickButton(d, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text,
              QStringLiteral("This key is used by Pumps screen!"));
    EXPECT_EQ(m_prompts.ShownMessages()[0].caption, QStringLiteral("Notice"));
    EXPECT_EQ(dialog.State().hotKey, 117u);
}

TEST_F(SettingsDlgTest, JumpTargetChangeAndClear) {
    ScreenSettings start;
    start.jumpTarget = 2;
    CScreenSettingsDlg dialog(start);
    dialog.SetServices(m_services);
    dialog.SetEditedNumber(1);
    // Its number 77 is unknown to screenByNumber, so the dialog can store it but finds no name for
    // it.
    CScreen ghost;  // a number no screen of the node has
    ghost.SetNumber(77);
    int32_t shownTarget = 0;
    // Called for both changes, so shownTarget ends with what the second picker was given. The
    // stored target goes from 2 to 77, is cleared to -1 and becomes 77 again.
    m_prompts.OnDialog("CSelectScreenDlg", [&](IModalDialog& d) {
        auto& select = static_cast<CSelectScreenDlg&>(d);
        shownTarget = select.Target();
        return select.Accept(&ghost);
    });
    const bool ok = Run(dialog, [](QWidget* d) {
        auto* name = d->findChild<QLabel*>("JumpTarget");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("Pumps"));
        // A target that names no screen keeps the name shown so far.
        d->findChild<QPushButton*>("ChangeJumpTarget")->click();
        EXPECT_EQ(name->text(), QStringLiteral("Pumps"));
        // Clearing empties the shown name as well as the target, unlike a change to an unknown
        // number.
        d->findChild<QPushButton*>("ClearJumpTarget")->click();
        EXPECT_TRUE(name->text().isEmpty());
        d->findChild<QPushButton*>("ChangeJumpTarget")->click();
        ClickButton(d, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(shownTarget, -1);  // the second change started from the cleared target
    // The unknown number is still kept as the result, although the label never showed a name for
    // it.
    EXPECT_EQ(dialog.State().jumpTarget, 77);
}

TEST_F(SettingsDlgTest, ColourWallpaperAndAccessComeFromTheirDialogs) {
    ScreenSettings start;
    // Starts with the node's background in use and every other value different from what the
    // scripted dialogs return, so each change can be seen in the result.
    start.useNodeBackground = true;
    start.background = 1;
    start.access = 0xFF;
    start.alarms.filterChar = 'W';
    CScreenSettingsDlg dialog(start);
    dialog.SetServices(m_services);
    // The three handlers are registered before the dialog runs. Each sets its nested dialog's
    // result and returns true, as if it had been confirmed.
    m_prompts.OnDialog("CPaletteChooserDlg", [](IModalDialog& d) {
        static_cast<CPaletteChooserDlg&>(d).SetIndex(9);
        return true;
    });
    m_prompts.OnDialog("CWallpaperDlg", [](IModalDialog& d) {
        static_cast<CWallpaperDlg&>(d).SetChosen(ObjectBackground{"tiles.bmp", 0});
        return true;
    });
    m_prompts.OnDialog("CAccessRightsDlg", [](IModalDialog& d) {
        static_cast<CAccessRightsDlg&>(d).SetAccess(0x05);
        return true;
    });
    const bool ok = Run(dialog, [](QWidget* d) {
        auto* colour = d->findChild<CColorButton*>("Color");
        auto* useNode = d->findChild<QCheckBox*>("UseNodeBackground");
        ASSERT_TRUE(colour && useNode);
        EXPECT_EQ(useNode->text(), QStringLiteral("Use Node Settings"));
        // The background's controls wait for the box to be cleared.
        EXPECT_FALSE(colour->isEnabled());
        EXPECT_FALSE(d->findChild<QPushButton*>("Wallpaper")->isEnabled());
        // Clearing the box enables the colour button; a click before that would not open the
        // palette.
        useNode->click();
        EXPECT_TRUE(colour->isEnabled());
        colour->click();
        // The button shows palette entry 9 and not the index itself, so the dialog has looked the
        // colour up.
        EXPECT_EQ(colour->SwatchColor(), QColor(0x12, 0x34, 0x56));
        d->findChild<QPushButton*>("Wallpaper")->click();
        d->findChild<QPushButton*>("AccessRights")->click();
        EXPECT_EQ(d->findChild<QComboBox*>("Filter")->currentText(), QStringLiteral("W"));
        d->findChild<QComboBox*>("Filter")->setCurrentIndex(3);  // "E"
        d->findChild<QCheckBox*>("NotAcknowledged")->click();
        ClickButton(d, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(ok);
    const ScreenSettings& s = dialog.State();
    // The state is read after the dialog has closed; the checks cover one value from each control
    // that was touched.
    EXPECT_FALSE(s.useNodeBackground);
    EXPECT_EQ(s.background, 9);
    ASSERT_TRUE(s.wallpaper.has_value());
    EXPECT_EQ(s.wallpaper->name, QStringLiteral("tiles.bmp"));
    EXPECT_EQ(s.access, 0x05);
    EXPECT_EQ(s.alarms.filterChar, 'E');
    EXPECT_EQ(s.alarms.notAcknowledgedOnly, 1);
}

TEST_F(SettingsDlgTest, TheFormsShowTheirOwnControls) {
    // One row for each template: which groups of controls it has, and the text of its background
    // box where there is one.
    struct Case {
        int templateId;
        bool size, backgroundBox, screen, analog;
        const char* backgroundText;
    } cases[] = {
        {CScreenSettingsDlg::kScreenTemplate, true, true, true, false, "Use Node Settings"},
        {CScreenSettingsDlg::kObjectTemplate, true, false, false, false, ""},
        {CScreenSettingsDlg::kBlockTemplate, true, false, false, true, ""},
        {CScreenSettingsDlg::kPasteBackgroundTemplate, false, true, false, false,
         "Use Screen Settings"},
    };
    for (const Case& c : cases) {
        ScreenSettings start;
        start.useNodeSize = false;
        // The starting size differs from the 640 by 480 typed below, so a form that reads its size
        // can be told from one that leaves it alone.
        start.width = 300;
        start.height = 200;
        CScreenSettingsDlg dialog(start, c.templateId);
        dialog.SetServices(m_services);
        const bool ok = Run(dialog, [&c](QWidget* d) {
            auto* width = d->findChild<QSpinBox*>("Width");
            // findChild gives null for a control the form does not have, so a control's presence
            // is compared with the table before it is used.
            EXPECT_EQ(width != nullptr, c.size) << c.templateId;
            auto* box = d->findChild<QCheckBox*>("UseNodeBackground");
            EXPECT_EQ(box != nullptr, c.backgroundBox) << c.templateId;
            if (box) {
                EXPECT_EQ(box->text(), QString::fromLatin1(c.backgroundText));
            }
            EXPECT_EQ(d->findChild<QComboBox*>("HotKey") != nullptr, c.screen);
            EXPECT_EQ(d->findChild<QPushButton*>("ChangeJumpTarget") != nullptr, c.screen);
            auto* analog = d->findChild<QCheckBox*>("AnalogChannel");
            EXPECT_EQ(analog != nullptr, c.analog);
            if (analog) analog->click();
            if (width) {
                width->setValue(640);
                d->findChild<QSpinBox*>("Height")->setValue(480);
            }
            ClickButton(d, QDialogButtonBox::Ok);
        });
        ASSERT_TRUE(ok);
        // The pasted background has no size and reads none.
        EXPECT_EQ(dialog.State().width, c.size ? 640 : 300) << c.templateId;
        EXPECT_EQ(dialog.State().height, c.size ? 480 : 200) << c.templateId;
        // The box is clicked on once where it exists, so only the block form may report an analog
        // channel.
        EXPECT_EQ(dialog.Analog(), c.analog);
    }
}

// Changes a number and a check box and then cancels. The state must still hold the starting width,
// so the controls are not copied into it while the user edits.
TEST_F(SettingsDlgTest, CancelGivesNothingBack) {
    ScreenSettings start;
    start.useNodeSize = false;
    start.width = 300;
    CScreenSettingsDlg dialog(start, CScreenSettingsDlg::kBlockTemplate);
    const bool ok = Run(dialog, [](QWidget* d) {
        d->findChild<QSpinBox*>("Width")->setValue(640);
        d->findChild<QCheckBox*>("AnalogChannel")->click();
        ClickButton(d, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(dialog.State().width, 300);
    EXPECT_FALSE(dialog.Analog());
}

TEST_F(SettingsDlgTest, TargetPickerRefusesTheEditedScreenAndShowsTheTreeModelAgain) {
    QStandardItemModel model;
    auto* node = new QStandardItem(QStringLiteral("Boiler node"));
    auto* first = new QStandardItem(QStringLiteral("Boiler"));
    auto* second = new QStandardItem(QStringLiteral("Pumps"));
    // The items carry the screen's address as a number in the user role, and screenAt turns it
    // back. The node's item has none, which reads as 0 and so as no screen.
    first->setData(QVariant::fromValue<quintptr>(quintptr(&m_edited)), Qt::UserRole);
    second->setData(QVariant::fromValue<quintptr>(quintptr(&m_other)), Qt::UserRole);
    node->appendRow(first);
    node->appendRow(second);
    model.appendRow(node);
    QTreeView projectTree;
    projectTree.setModel(&model);
    // The project tree stands on the node. It shares the model with the picker but has its own
    // current index, which the last check relies on.
    projectTree.setCurrentIndex(node->index());
    m_services.nodeTree = &model;
    m_services.screenAt = [](const QModelIndex& i) {
        return reinterpret_cast<const CScreen*>(i.data(Qt::UserRole).value<quintptr>());
    };
    m_services.indexOf = [&](uint32_t n) {
        return n == 1 ? first->index() : n == 2 ? second->index() : QModelIndex();
    };

    // Both numbers are 1, so the picker opens on the edited screen, the one it may not accept.
    CSelectScreenDlg dialog(m_services, 1, 1);
    bool stayed = false;
    const bool ok = Run(dialog, [&](QWidget* d) {
        auto* tree = d->findChild<QTreeView*>("NodeTree");
        ASSERT_NE(tree, nullptr);
        // The picker shows the very same model and not a copy, so indexes taken from it are valid
        // in the picker's tree.
        EXPECT_EQ(tree->model(), &model);
        EXPECT_EQ(tree->currentIndex(), first->index());
        ClickButton(d, QDialogButtonBox::Ok);  // the edited screen itself
        stayed = d->isVisible();
        // The node's row is no screen, so this OK is refused like the one before. Two refusals
        // give the two beeps; only the third choice closes the dialog.
        tree->setCurrentIndex(node->index());  // not a screen
        ClickButton(d, QDialogButtonBox::Ok);
        tree->setCurrentIndex(second->index());
        ClickButton(d, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(m_prompts.Beeps(), 2);
    EXPECT_EQ(dialog.Target(), 2);
    // The project tree's own selection is untouched.
    EXPECT_EQ(projectTree.currentIndex(), node->index());
}

TEST_F(SettingsDlgTest, NodeDialogPreselectsItsSizeAndCaptionOffClearsTheStyle) {
    struct Case {
        // 1024 by 768 matches a fixed choice and selects its button. 1000 by 700 matches none of
        // them and falls to "Resolution6".
        int width, height;
        const char* checked;
    } cases[] = {{1024, 768, "Resolution2"}, {1000, 700, "Resolution6"}};
    for (const Case& c : cases) {
        CNode node;
        node.SetSize(c.width, c.height);
        // 0x00CF0000 holds the caption's 0x00C00000 and also 0x000F0000, so the test can see what
        // happens to the other bits.
        node.SetWindowStyle(0x00CF0000);  // caption and other bits
        CNodeScreenDlg dialog(NodeSettings::From(node));
        dialog.SetServices(m_services);
        const bool ok = Run(dialog, [&c](QWidget* d) {
            EXPECT_TRUE(d->findChild<QRadioButton*>(c.checked)->isChecked()) << c.checked;
            EXPECT_EQ(d->findChild<QSpinBox*>("Width")->value(), c.width);
            EXPECT_EQ(d->findChild<QSpinBox*>("Height")->value(), c.height);
            auto* caption = d->findChild<QCheckBox*>("Caption");
            EXPECT_TRUE(caption->isChecked());
            caption->click();
            // Choosing this fixed resolution replaces both starting sizes with 640 by 480.
            d->findChild<QRadioButton*>("Resolution0")->click();
            ClickButton(d, QDialogButtonBox::Ok);
        });
        ASSERT_TRUE(ok);
        // The dialog worked on a copy of the settings, so the node takes the new values only with
        // this call.
        ApplyNodeSettings(node, dialog.State());
        // Switching the caption off sets the whole style to 0; the remaining 0x000F0000 is not
        // kept.
        EXPECT_EQ(node.WindowStyle(), 0u);
        EXPECT_EQ(node.Width(), 640);
        EXPECT_EQ(node.Height(), 480);
    }
}

}  // namespace
