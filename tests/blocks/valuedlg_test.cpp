/*
 * Checks how a typed text becomes a number in CValueDlg, in integer and in float mode. A table of
 * texts exercises Accept directly; later tests put the same object behind a scripted answer, its
 * widget and Qt's modal loop. The mode is set before a text is accepted, since it decides how the
 * text is read, and a refused or cancelled text leaves the earlier value in place.
 */
#include "blocks/valuedlg.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <bit>
#include <cmath>

#include "blocks/valuedlgwidget.h"
#include "platform/ui/qtprompts.h"
#include "widgettest.h"

namespace {

// A double holds every 32-bit unsigned integer and every float exactly, so one field serves both
// modes. Refused cases leave it at 0, and it is not read for them.
struct Case {
    const char* text;
    bool integerMode;
    bool accepted;
    double expected = 0;  // the integer (as unsigned) or the float
};

// The modes differ in more than the decimal point. Integer mode refuses signs, spaces and 0x12345;
// float mode trims spaces and takes 0x12345678, which rounds from 305419896 to 305419904. Float
// mode also refuses what a float cannot hold, be it too large (1e40) or too small (1e-50).
const Case kCases[] = {
    // Integer mode.
    {"0x1A", true, true, 26},
    {"0X1a", true, true, 26},
    {"0xffff", true, true, 65535},
    {"0x12345", true, false},
    {"0x", true, false},
    {"0xg", true, false},
    {"-5", true, false},
    {"+5", true, false},
    {" 12", true, false},
    {"12", true, true, 12},
    {"007", true, true, 7},
    {"0", true, true, 0},
    {"4294967295", true, true, 4294967295.0},
    {"4294967296", true, false},
    {"99999999999999999999", true, false},
    {"1.5", true, false},
    {"1ex", true, false},
    {"", true, false},
    // Float mode.
    {"-2.5", false, true, -2.5},
    {"0", false, true, 0},
    {"00", false, true, 0},
    {"0.0", false, true, 0},
    {"-0", false, true, 0},
    {"1E3", false, true, 1000},
    {" 2.5 ", false, true, 2.5},
    {"+2.5", false, true, 2.5},
    {"3.4e38", false, true, double(3.4e38f)},
    {"0x1A", false, true, 26},
    {"0x12345678", false, true, double(float(0x12345678))},
    {"0x123456789", false, false},
    {"-0x10", false, false},
    {"0x", false, false},
    {"1ex", false, false},
    {"1e", false, false},
    {"2.5abc", false, false},
    {"1,5", false, false},
    {"1e40", false, false},
    {"-1e40", false, false},
    {"1e400", false, false},
    {"1e-50", false, false},
    {"inf", false, false},
    {"-inf", false, false},
    {"nan", false, false},
    {"", false, false},
    {"   ", false, false},
};

TEST(ValueDlgTest, TextsByMode) {
    for (const Case& c : kCases) {
        CValueDlg dlg;
        dlg.SetIntegerMode(c.integerMode);
        // A refused text keeps the value there was.
        ASSERT_TRUE(dlg.Accept("77"));
        // A wrong verdict ends the whole table, as the value checks below depend on it.
        ASSERT_EQ(dlg.Accept(QString::fromLatin1(c.text)), c.accepted)
            << '"' << c.text << "\" integer " << c.integerMode;
        if (!c.accepted) {
            EXPECT_EQ(c.integerMode ? double(dlg.IntValue()) : double(dlg.FloatValue()), 77.0)
                << c.text;
        } else if (c.integerMode) {
            // The raw value is unsigned, so 4294967295 compares as itself.
            EXPECT_EQ(double(dlg.RawValue()), c.expected) << c.text;
        } else {
            EXPECT_EQ(double(dlg.FloatValue()), c.expected) << c.text;
        }
    }
}

// Negative and positive zero compare equal, so the table above cannot tell them apart; the sign
// bit and the raw bits can.
TEST(ValueDlgTest, FloatZerosKeepTheirSign) {
    CValueDlg dlg;
    ASSERT_TRUE(dlg.Accept("-0"));
    EXPECT_TRUE(std::signbit(dlg.FloatValue()));
    ASSERT_TRUE(dlg.Accept("0.0"));
    EXPECT_EQ(dlg.RawValue(), 0u);
}

TEST(ValueDlgTest, NewDialogAndNormalizedText) {
    CValueDlg dlg;
    EXPECT_FALSE(dlg.IsIntegerMode());
    EXPECT_EQ(dlg.RawValue(), 0u);
    EXPECT_TRUE(dlg.Title().isEmpty());
    EXPECT_EQ(dlg.DialogName(), "CValueDlg");
    EXPECT_EQ(CValueDlg::Normalized("0X1EX"), "0x1ex");
    // A text of 200 characters is cut to the limit, not refused.
    EXPECT_EQ(CValueDlg::Normalized(QString(200, QLatin1Char('A'))).size(),
              CValueDlg::kMaxTextLength);
}

TEST(ValueDlgTest, ScriptedAnswer) {
    ScriptedPrompts prompts;
    // What the handler returns becomes the result of RunModal, so an accepted text stands for OK.
    prompts.OnDialog("CValueDlg", [](IModalDialog& d) {
        auto& dlg = dynamic_cast<CValueDlg&>(d);
        EXPECT_EQ(dlg.Title(), "Pump 1");
        return dlg.Accept("0x1A");
    });
    CValueDlg dlg(&prompts);
    dlg.SetIntegerMode(true);
    dlg.SetTitle("Pump 1");
    EXPECT_TRUE(prompts.RunModal(dlg));
    EXPECT_EQ(dlg.IntValue(), 26);
    EXPECT_EQ(prompts.DialogsRun(), std::vector<QString>{"CValueDlg"});
}

TEST(ValueDlgTest, RefusedTextBeepsAndKeepsTheDialogOpen) {
    EnsureApp();
    ScriptedPrompts prompts;
    CValueDlg dlg(&prompts);
    dlg.SetTitle("Pump 1");
    CValueDlgWidget widget(dlg);
    widget.show();
    EXPECT_EQ(widget.windowTitle(), "Pump 1");
    EXPECT_TRUE(widget.Edit()->text().isEmpty());

    // OK first writes the normalized text back into the edit, then refuses it with one beep.
    widget.Edit()->setText("1EX");
    ClickButton(&widget, QDialogButtonBox::Ok);
    EXPECT_TRUE(widget.isVisible());
    EXPECT_EQ(widget.Edit()->text(), "1ex");
    EXPECT_EQ(prompts.Beeps(), 1);

    widget.Edit()->setText("-2.5");
    ClickButton(&widget, QDialogButtonBox::Ok);
    EXPECT_FALSE(widget.isVisible());
    EXPECT_EQ(widget.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.FloatValue(), -2.5f);
    // Still one: an accepted text makes no sound.
    EXPECT_EQ(prompts.Beeps(), 1);
}

TEST(ValueDlgTest, ModalDialogThroughQtPrompts) {
    EnsureApp();
    // Two prompts with separate jobs: this one counts the dialog's beeps, while QtPrompts runs the
    // real modal loop.
    ScriptedPrompts beeper;
    QtPrompts prompts;
    CValueDlg dlg(&beeper);
    dlg.SetIntegerMode(true);

    QTimer timer;
    bool stayedOpen = false;
    // Set up before RunModal, which does not return until the dialog closes; the callback works
    // from inside that loop.
    WhenModal(timer, [&](QWidget* modal) {
        auto* edit = modal->findChild<QLineEdit*>("edit");
        edit->setText("-5");
        ClickButton(modal, QDialogButtonBox::Ok);
        stayedOpen = QApplication::activeModalWidget() == modal && modal->isVisible();
        edit->setText("0x1a");
        ClickButton(modal, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(prompts.RunModal(dlg));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(beeper.Beeps(), 1);
    EXPECT_EQ(dlg.IntValue(), 26);

    // Cancel leaves the value.
    QTimer again;
    WhenModal(again, [](QWidget* modal) {
        // A valid text, so only Cancel can be the reason that the value stays 26.
        modal->findChild<QLineEdit*>("edit")->setText("12");
        ClickButton(modal, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(prompts.RunModal(dlg));
    EXPECT_EQ(dlg.IntValue(), 26);
}

}  // namespace
