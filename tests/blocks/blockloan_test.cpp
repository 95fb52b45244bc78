// A style-bar block lent to a dialog: it lives in the dialog's placeholder
// while lent and goes back as it was, and a lent picker goes back with the
// entry it had chosen.

#include "blocks/blockloan.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QTemporaryDir>

#include "blocks/filepickers.h"
#include "blocks/lineblocks.h"
#include "project/mediaset.h"
#include "widgettest.h"

namespace {

TEST(BlockLoan, ABlockGoesBackWithItsPlaceVisibilityAndModifiedFlag) {
    EnsureApp();
    QWidget home;
    CPenBlock pen(nullptr);
    ASSERT_TRUE(pen.CreateControls(CPenBlock::kTemplate, &home));
    pen.move(7, 9);
    pen.setEnabled(false);
    {
        QDialog dialog;
        auto* place = new QWidget(&dialog);
        CBlockLoan loan(&pen, CPenBlock::kTemplate, place);
        EXPECT_EQ(pen.parentWidget(), place);
        EXPECT_TRUE(pen.isEnabled());
        pen.SetModified();
    }
    EXPECT_EQ(pen.parentWidget(), &home);
    EXPECT_EQ(pen.pos(), QPoint(7, 9));
    EXPECT_FALSE(pen.isEnabled());
    EXPECT_TRUE(pen.HasControls());
    // The dialog's changes do not count as the bar's.
    EXPECT_FALSE(pen.IsModified());

    // A block the bar does not show gets controls for the loan only.
    pen.DestroyControls();
    {
        QDialog dialog;
        auto* place = new QWidget(&dialog);
        CBlockLoan loan(&pen, CPenBlock::kTemplate, place, true);
        EXPECT_TRUE(pen.HasControls());
        pen.SetModified();
    }
    EXPECT_FALSE(pen.HasControls());
    EXPECT_EQ(pen.parentWidget(), &home);
    EXPECT_TRUE(pen.IsModified());  // kept when asked
}

TEST(BlockLoan, APickerGoesBackWithTheEntryItHadChosen) {
    EnsureApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MediaSource source;
    source.projectFolder = dir.path();
    source.iniFolder = dir.path();
    CBitmapMediaSet set(source);
    for (const char* name : {"a.bmp", "b.bmp"}) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(dir.filePath(QString::fromLatin1(name)), "BMP"));
        const_cast<CMediaGroup&>(*set.Groups()[0]).Append(set.CreateItem(name, 0));
    }
    QWidget home;
    CBitmapFileBlock picker(nullptr);
    picker.State().SetSet(&set);
    ASSERT_TRUE(picker.CreateControls(CBitmapFileBlock::kTemplate, &home));
    auto* items = picker.findChild<QComboBox*>(QString::number(CFilePickBlock::kItemCombo));
    ASSERT_NE(items, nullptr);
    CMediaItem* a = picker.State().CurrentItem();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Name(), QStringLiteral("a.bmp"));

    CGraphAlarmCtl::MediaState picked;
    {
        QDialog dialog;
        auto* place = new QWidget(&dialog);
        CPickerLoan loan(&picker, place);
        picker.SelectSource(QStringLiteral("b.bmp"), 0);
        EXPECT_EQ(items->currentIndex(), 1);
        TakePickedEntry(picker, picked);
    }
    EXPECT_EQ(picker.State().CurrentItem(), a);
    EXPECT_EQ(items->currentIndex(), 0);
    // The entry picked is held by one counted reference, and only by it.
    ASSERT_TRUE(picked.bitmap);
    EXPECT_EQ(picked.source, QStringLiteral("b.bmp"));
    CMediaItem* b = set.Groups()[0]->Items()[1];
    EXPECT_EQ(b->RefCount(), 1);
    picked.bitmap.Reset();
    EXPECT_EQ(b->RefCount(), 0);
    EXPECT_EQ(a->RefCount(), 0);
}

}  // namespace
