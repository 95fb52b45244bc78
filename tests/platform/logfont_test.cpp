/*
 * Pins down the binary layout of LOGFONTW and how its fixed-size face name is written and read.
 * SetFaceName cuts a long name, ends it with a zero and clears the rest of the field; FaceName
 * reads up to the first zero or the end of the field.
 */
#include "platform/core/logfont.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

TEST(LogFont, LayoutSizes) {
    EXPECT_EQ(sizeof(LOGFONTW), size_t(kLogFontWSize));
    EXPECT_EQ(offsetof(LOGFONTW, lfFaceName), size_t(kLogFontHeadSize));
    EXPECT_EQ(kLogFontHeadSize + LF_FACESIZE, kLogFontASize);
    // The wide and narrow records share the same head; a wide name takes two bytes per unit.
    EXPECT_EQ(kLogFontHeadSize + 2 * LF_FACESIZE, kLogFontWSize);
    EXPECT_EQ(offsetof(LOGFONTW, lfItalic), 20u);
    EXPECT_EQ(offsetof(LOGFONTW, lfPitchAndFamily), 27u);
}

TEST(LogFont, FaceNameRoundTripAndCut) {
    struct Case {
        QString in;
        QString out;
    };
    // The longest name that fits, since the last of the 32 units is kept for the terminator.
    const QString thirtyOne(31, u'a');
    const Case cases[] = {
        {QStringLiteral("Arial"), QStringLiteral("Arial")},
        {QString(), QString()},
        {QStringLiteral("Таймс"), QStringLiteral("Таймс")},
        {thirtyOne, thirtyOne},
        {thirtyOne + u'b', thirtyOne},
        {QString(40, u'x'), QString(31, u'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        LOGFONTW f;
        f.SetFaceName(c.in);
        EXPECT_EQ(f.FaceName(), c.out);
        EXPECT_EQ(f.lfFaceName[LF_FACESIZE - 1], 0);
    }
}

TEST(LogFont, SetFaceNameClearsTheRest) {
    LOGFONTW f;
    f.SetFaceName(QString(31, u'z'));
    f.SetFaceName(QStringLiteral("Ab"));
    EXPECT_EQ(f.FaceName(), QStringLiteral("Ab"));
    for (int i = 2; i < LF_FACESIZE; ++i) EXPECT_EQ(f.lfFaceName[i], 0) << i;
    LOGFONTW g;
    g.SetFaceName(QStringLiteral("Ab"));
    EXPECT_EQ(f, g);  // the comparison sees no left-over characters
}

TEST(LogFont, CutNeverSplitsASurrogatePair) {
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    ASSERT_EQ(clef.size(), 2);
    // The pair would straddle the 31st and 32nd code units: it is dropped whole.
    LOGFONTW f;
    // The pair's first half would land at index 30 and its second at 31, the terminator's place.
    f.SetFaceName(QString(30, u'a') + clef);
    EXPECT_EQ(f.FaceName(), QString(30, u'a'));
    EXPECT_EQ(f.lfFaceName[30], 0);
    // A pair that fits stays.
    f.SetFaceName(QString(29, u'a') + clef + u'b');
    // 29 letters and the pair fill exactly 31 units, so only the final b is cut.
    EXPECT_EQ(f.FaceName(), QString(29, u'a') + clef);
}

TEST(LogFont, FaceNameWithoutTerminatorStopsAtTheField) {
    LOGFONTW f;
    for (char16_t& c : f.lfFaceName) c = u'q';  // as a hostile record might hold
    EXPECT_EQ(f.FaceName(), QString(LF_FACESIZE, u'q'));
}

}  // namespace
