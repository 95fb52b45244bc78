// The Moving, Scaling and Rotating dynamics: their records (byte fixtures,
// old layouts, a form carrying them), the values they turn into the target's
// geometry, the emulation switch, relative positions, XML and copying.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "forms/ackcommand.h"
#include "forms/commandlist.h"
#include "forms/movectl.h"
#include "forms/rotatectl.h"
#include "forms/scalectl.h"
#include "forms/transctl.h"
#include "items/itemregistry.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"
#include "tests/items/fakeitemcontext.h"

namespace {

constexpr double kPi = 3.14159265359;
constexpr WindowId kView = 7;

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(QByteArray(hex));
}

RecordFormat Format(uint16_t version = kCurrentFileVersion,
                    FileEncoding encoding = FileEncoding::Ansi) {
    RecordFormat f;
    f.encoding = encoding;
    f.version = version;
    return f;
}

uint32_t Raw(float v) {
    return std::bit_cast<uint32_t>(v);
}

// A channel-bound form to carry dynamics; it tells how far it may be turned
// and what its geometry was when its rectangles were recomputed.
class TestForm : public CCtl {
public:
    using CCtl::CCtl;
    ItemKind GetKind() const override { return 200; }
    uint16_t CanRotate() const override { return rotation; }
    void RecalcRects() override {
        ++recalcs;
        if (const CCtlGeometry* g = Geometry()) {
            angleAtRecalc = g->m_angle;
            scaleXAtRecalc = g->m_scaleX;
            offsetAtRecalc = g->m_offset;
        }
        CCtl::RecalcRects();
    }

    uint16_t rotation = 2;
    int recalcs = 0;
    float angleAtRecalc = 0;
    float scaleXAtRecalc = 0;
    CPoint offsetAtRecalc;
};

// Binding shared by the fixtures: identifier 9, source 3, channel 0x12,
// attribute 5, float values, range -10..90.
void Bind(CTransCtl& d) {
    d.SetItemId(9);
    d.SetBinding({3, 0x12, 5, 0}, false);
    d.SetRange(-10.0f, 90.0f);
}

struct Layout {
    bool id = true;
    bool mask = true;
    bool utf16 = false;
};

// The common and channel-bound parts of a dynamic bound as Bind does: style
// 0, state 0x0021, pen 0, width 0, colours 15 and 27, the given rectangle
// (left, right, top, bottom), no name, no commands.
QByteArray Head(const char* kind, const char* rect, Layout layout = {},
                const char* id = "09000000") {
    QByteArray b = Hex(kind) + Hex("0000 0000 2100 00 00 0F00 1B00") + Hex(rect);
    if (layout.id) b += Hex(id);
    b += Hex("0300 1200 05 0000");
    if (layout.mask) b += Hex("FFFF");
    b += QByteArray(layout.utf16 ? 56 : 28, '\0');
    b += Hex("000020C1 0000B442 00000000");  // -10.0, 90.0, no commands
    return b;
}

// Rotating: centre (10, -20), angles -90 and 270.
QByteArray RotateRecord(Layout layout = {}, const char* id = "09000000") {
    return Head("7004", "0A000000 01000000 ECFFFFFF 01000000", layout, id) + Hex("A6FF 0E01");
}
// Scaling: centre (0, 5), 50 % to 200 %, vertical only.
QByteArray ScaleRecord(Layout layout = {}, const char* id = "09000000") {
    return Head("6F04", "00000000 01000000 05000000 01000000", layout, id) + Hex("3200 C800 0200");
}
// Moving: smooth with own inner values, (0, 0, 0), (100, 0, 50), (100, 100, 100).
QByteArray MoveRecord(Layout layout = {}, const char* id = "09000000") {
    return Head("6E04", "00000000 01000000 00000000 01000000", layout, id) +
           Hex("0300 03000000"
               "00000000 00000000 00000000"
               "64000000 00000000 00004842"
               "64000000 64000000 0000C842");
}

const std::vector<CPathPoint> kPath = {{0, 0, 0.0f}, {100, 0, 50.0f}, {100, 100, 100.0f}};

void MakeRotate(CRotateCtl& d) {
    Bind(d);
    d.SetCentre({10, -20});
    d.SetAngles(-90, 270);
}
void MakeScale(CScaleCtl& d) {
    Bind(d);
    d.SetCentre({0, 5});
    d.SetScales(50, 200);
    d.SetDirections(CScaleCtl::kVertical);
}
void MakeMove(CMoveCtl& d) {
    Bind(d);
    d.SetPathFlags(CMoveCtl::kPathSmooth | CMoveCtl::kPathKeepValues);
    d.SetPath(kPath);
}

QByteArray Save(const CSkvItem& item, const RecordFormat& format = Format()) {
    BinaryWriter w(format);
    item.Save(w, item.GetKind());
    return w.Take();
}

// Reads the kind code as the enclosing reader does, then the record.
void Load(CSkvItem& item, const QByteArray& bytes, const RecordFormat& format = Format()) {
    BinaryReader r(bytes, QStringLiteral("node.dbg"), format);
    EXPECT_EQ(r.U16(), item.GetKind());
    item.Load(r);
    EXPECT_TRUE(r.AtEnd()) << "record not read to its end";
}

class TransDynamicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTransformDynamics();
        ctx.windows[kView] = WindowKind::ScreenView;
        // left 100, top 200, right 300, bottom 100 (y up).
        target.SetItemRect(CRect(100, 200, 300, 100));
        target.SetOwnerWnd(kView);
    }

    template <class T>
    T& Add() {
        auto d = std::make_unique<T>(&ctx);
        T& ref = *d;
        target.AddDynamic(std::move(d));
        return ref;
    }

    // Emulation on, through the form as the screen does it.
    void Start() {
        ctx.emulating = true;
        target.SetEmulation(true, kView, true);
    }
    void Stop() {
        target.SetEmulation(false, kView, true);
        ctx.emulating = false;
    }
    void ClearRepaint() { target.SetState(target.State() & ~CSkvItem::kStateRepaint); }
    bool RepaintDue() const { return target.State() & CSkvItem::kStateRepaint; }

    FakeItemContext ctx;
    TestForm target{&ctx};
};

}  // namespace

// ----- records -----

TEST_F(TransDynamicsTest, EachKindWritesItsRecordAndReadsItBack) {
    CRotateCtl rotate(&ctx);
    MakeRotate(rotate);
    CScaleCtl scale(&ctx);
    MakeScale(scale);
    CMoveCtl move(&ctx);
    MakeMove(move);
    EXPECT_EQ(Save(rotate).toHex(' '), RotateRecord().toHex(' '));
    EXPECT_EQ(Save(scale).toHex(' '), ScaleRecord().toHex(' '));
    EXPECT_EQ(Save(move).toHex(' '), MoveRecord().toHex(' '));

    CRotateCtl rotateIn(&ctx);
    Load(rotateIn, RotateRecord());
    EXPECT_EQ(rotateIn.Centre(), CPoint(10, -20));
    EXPECT_EQ(rotateIn.StartAngle(), -90);
    EXPECT_EQ(rotateIn.EndAngle(), 270);
    EXPECT_EQ(rotateIn.Channel(), 0x12);
    EXPECT_EQ(rotateIn.Minimum(), -10.0f);
    EXPECT_EQ(Save(rotateIn), RotateRecord());

    CScaleCtl scaleIn(&ctx);
    Load(scaleIn, ScaleRecord());
    EXPECT_EQ(scaleIn.Centre(), CPoint(0, 5));
    EXPECT_EQ(scaleIn.StartScale(), 50);
    EXPECT_EQ(scaleIn.EndScale(), 200);
    EXPECT_EQ(scaleIn.Directions(), CScaleCtl::kVertical);
    EXPECT_EQ(Save(scaleIn), ScaleRecord());

    CMoveCtl moveIn(&ctx);
    Load(moveIn, MoveRecord());
    EXPECT_EQ(moveIn.PathFlags(), 3);
    EXPECT_EQ(moveIn.Path(), kPath);
    EXPECT_EQ(Save(moveIn), MoveRecord());
}

TEST_F(TransDynamicsTest, DefaultsOfNewDynamics) {
    CRotateCtl rotate(&ctx);
    EXPECT_EQ(rotate.StartAngle(), 0);
    EXPECT_EQ(rotate.EndAngle(), 360);
    CScaleCtl scale(&ctx);
    EXPECT_EQ(scale.StartScale(), 100);
    EXPECT_EQ(scale.EndScale(), 120);
    EXPECT_EQ(scale.Directions(), 3);
    CMoveCtl move(&ctx);
    EXPECT_EQ(move.PathFlags(), CMoveCtl::kPathSmooth);
    EXPECT_EQ(move.Path(), (std::vector<CPathPoint>{{0, 0, 0.0f}, {20, 20, 100.0f}}));
    EXPECT_EQ(move.Minimum(), 0.0f);
    EXPECT_EQ(move.Maximum(), 100.0f);
    EXPECT_EQ(move.Target(), nullptr);
}

TEST_F(TransDynamicsTest, OldLayoutsAreReadAndTheNewestIsWritten) {
    struct Case {
        uint16_t version;
        Layout layout;
        int32_t id;
    };
    const Case cases[] = {
        {0x4FFF, {false, false}, 0}, {0x5000, {true, false}, 9}, {0x5004, {true, false}, 9},
        {0x5005, {true, true}, 9},   {0x5008, {true, true}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.version, 16).toStdString());
        const char* written = c.layout.id ? "09000000" : "00000000";
        CRotateCtl rotate(&ctx);
        Load(rotate, RotateRecord(c.layout), Format(c.version));
        EXPECT_EQ(rotate.ItemId(), c.id);
        EXPECT_EQ(rotate.Mask(), 0xFFFF);
        EXPECT_EQ(rotate.EndAngle(), 270);
        EXPECT_EQ(Save(rotate).toHex(' '), RotateRecord({}, written).toHex(' '));

        CScaleCtl scale(&ctx);
        Load(scale, ScaleRecord(c.layout), Format(c.version));
        EXPECT_EQ(scale.Directions(), CScaleCtl::kVertical);
        EXPECT_EQ(Save(scale).toHex(' '), ScaleRecord({}, written).toHex(' '));

        CMoveCtl move(&ctx);
        Load(move, MoveRecord(c.layout), Format(c.version));
        EXPECT_EQ(move.Path(), kPath);
        EXPECT_EQ(Save(move).toHex(' '), MoveRecord({}, written).toHex(' '));
    }
}

TEST_F(TransDynamicsTest, Utf16RecordsCarryTheTextAsCodeUnits) {
    const RecordFormat utf16 = Format(kCurrentFileVersion, FileEncoding::Utf16);
    CMoveCtl move(&ctx);
    MakeMove(move);
    const QByteArray fixture = MoveRecord({true, true, true});
    EXPECT_EQ(Save(move, utf16).toHex(' '), fixture.toHex(' '));
    CMoveCtl in(&ctx);
    Load(in, fixture, utf16);
    EXPECT_EQ(in.Path(), kPath);
}

TEST_F(TransDynamicsTest, PathWithoutVerticesRoundTrips) {
    CMoveCtl move(&ctx);
    Bind(move);
    move.ClearPath();
    const QByteArray bytes = Save(move);
    EXPECT_EQ(bytes.right(6).toHex(' '), Hex("0100 00000000").toHex(' '));
    CMoveCtl in(&ctx);
    Load(in, bytes);
    EXPECT_TRUE(in.Path().empty());
}

TEST_F(TransDynamicsTest, BadRecordsRaiseReadError) {
    const QByteArray move = MoveRecord();
    const qint64 countAt = move.size() - 36 - 4;
    struct Case {
        const char* name;
        ItemKind kind;
        QByteArray bytes;
    };
    QByteArray hugeCount = move.left(countAt) + Hex("FFFFFFFF");
    QByteArray shortPath = move.left(move.size() - 12);  // 3 counted, 2 stored
    const Case cases[] = {
        {"huge vertex count", kKindMoving, hugeCount},
        {"vertex count beyond the data", kKindMoving, shortPath},
        {"vertex cut short", kKindMoving, move.left(move.size() - 2)},
        {"rotating tail cut short", kKindRotating, RotateRecord().chopped(1)},
        {"scaling tail cut short", kKindScaling, ScaleRecord().chopped(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CSkvItem> d = ItemRegistry::Create(c.kind, &ctx);
        ASSERT_NE(d, nullptr);
        BinaryReader r(c.bytes, QStringLiteral("node.dbg"));
        r.U16();
        EXPECT_THROW(d->Load(r), ReadError);
    }
}

// A form record carries its dynamics inside its common part; reading it
// gives each dynamic the form as its target.
TEST_F(TransDynamicsTest, FormRecordCarriesItsDynamics) {
    MakeRotate(Add<CRotateCtl>());
    MakeScale(Add<CScaleCtl>());
    MakeMove(Add<CMoveCtl>());
    auto formRecord = [](Layout layout, const char* id) {
        QByteArray b = Hex("C800 0000 0400 03000000") + RotateRecord(layout, id) +
                       ScaleRecord(layout, id) + MoveRecord(layout, id) +
                       Hex("2100 00 00 0F00 1B00 64000000 2C010000 C8000000 64000000");
        if (layout.id) b += Hex("00000000");
        b += Hex("0000 0000 00 0000");
        if (layout.mask) b += Hex("FFFF");
        b += QByteArray(28, '\0') + Hex("00000000 0000C842 00000000");
        return b;
    };
    const QByteArray fixture = formRecord({}, "09000000");
    EXPECT_EQ(Save(target).toHex(' '), fixture.toHex(' '));

    for (const uint16_t version : {kCurrentFileVersion, uint16_t(0x4FFF)}) {
        SCOPED_TRACE(QString::number(version, 16).toStdString());
        const bool old = version < 0x5000;
        TestForm loaded(&ctx);
        Load(loaded, old ? formRecord({false, false}, nullptr) : fixture, Format(version));
        ASSERT_EQ(loaded.Dynamics().size(), 3u);
        auto* rotate = dynamic_cast<CRotateCtl*>(loaded.Dynamics()[0].get());
        auto* scale = dynamic_cast<CScaleCtl*>(loaded.Dynamics()[1].get());
        auto* move = dynamic_cast<CMoveCtl*>(loaded.Dynamics()[2].get());
        ASSERT_TRUE(rotate && scale && move);
        EXPECT_EQ(rotate->GetKind(), kKindRotating);
        EXPECT_EQ(rotate->Target(), &loaded);
        EXPECT_EQ(scale->Target(), &loaded);
        EXPECT_EQ(move->Target(), &loaded);
        EXPECT_EQ(rotate->Centre(), CPoint(10, -20));
        EXPECT_EQ(scale->StartScale(), 50);
        EXPECT_EQ(move->Path(), kPath);
        EXPECT_EQ(loaded.ItemRect(), CRect(100, 200, 300, 100));
        EXPECT_EQ(Save(loaded).toHex(' '),
                  formRecord({}, old ? "00000000" : "09000000").toHex(' '));
    }
}

// ----- values: Rotating -----

TEST_F(TransDynamicsTest, RotatingAnyAngleFollowsTheValue) {
    struct Case {
        float value;
        double degrees;
    };
    const Case cases[] = {
        {0, 0},
        {25, 90},
        {50, 180},
        {100, 360},
        {-5, 0},
        {150, 360},
        {std::numeric_limits<float>::infinity(), 360},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TestForm form(&ctx);
        form.SetItemRect(CRect(100, 200, 300, 100));
        auto owned = std::make_unique<CRotateCtl>(&ctx);
        CRotateCtl& rotate = *owned;
        rotate.SetCentre({10, -20});
        form.AddDynamic(std::move(owned));
        form.SetEmulation(true, kView, true);
        rotate.SetValue(Raw(c.value), 0);
        ASSERT_NE(form.Geometry(), nullptr);
        EXPECT_FLOAT_EQ(form.Geometry()->m_angle, float(c.degrees * kPi / 180));
        EXPECT_EQ(form.Geometry()->m_rotationCentre, CPoint(110, 180));
        EXPECT_TRUE(form.State() & CSkvItem::kStateRepaint);
        EXPECT_EQ(rotate.CurrentValue(), c.value);
    }
}

TEST_F(TransDynamicsTest, RotatingAppliesARepeatedValueOnlyAfterTheSwitch) {
    CRotateCtl& rotate = Add<CRotateCtl>();
    Start();
    rotate.SetValue(Raw(25), 0);
    EXPECT_FLOAT_EQ(target.Geometry()->m_angle, float(kPi / 2));
    ClearRepaint();
    target.Geometry()->m_angle = 1.0f;  // would be overwritten by a second application
    rotate.SetValue(Raw(25), 0);
    EXPECT_FALSE(RepaintDue());
    EXPECT_EQ(target.Geometry()->m_angle, 1.0f);

    Stop();
    EXPECT_EQ(target.Geometry()->m_angle, 0.0f);
    EXPECT_EQ(rotate.CurrentValue(), 0.0f);
    Start();
    rotate.SetValue(Raw(0), 0);  // equals the value after the switch, still applied
    EXPECT_TRUE(RepaintDue());
    rotate.SetValue(Raw(25), 0);
    EXPECT_FLOAT_EQ(target.Geometry()->m_angle, float(kPi / 2));
}

TEST_F(TransDynamicsTest, RotatingQuarterTurnTargetsSnap) {
    struct Step {
        float value;
        double shownQuarters;
        bool repaint;
    };
    struct Case {
        const char* name;
        int16_t start, end;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"rising",
         0,
         360,
         {{0, 0, false},
          {24, 0, false},
          {25, 1, true},
          {49, 1, false},
          {50, 2, true},
          {74, 2, false},
          {100, 4, true}}},
        // The end angle below the start: the snapped angle rounds up.
        {"falling", 200, 0, {{0, 3, true}, {30, 2, true}, {90, 1, true}}},
        // A computed angle that is a whole quarter stays where it is.
        {"falling exact", 90, 0, {{0, 1, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestForm form(&ctx);
        form.rotation = 1;
        auto owned = std::make_unique<CRotateCtl>(&ctx);
        CRotateCtl& rotate = *owned;
        rotate.SetAngles(c.start, c.end);
        form.AddDynamic(std::move(owned));
        form.SetEmulation(true, kView, true);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.value);
            form.SetState(form.State() & ~CSkvItem::kStateRepaint);
            rotate.SetValue(Raw(s.value), 0);
            EXPECT_FLOAT_EQ(form.Geometry()->m_angle, float(s.shownQuarters * kPi / 2));
            EXPECT_FLOAT_EQ(rotate.LastShownAngle(), float(s.shownQuarters * kPi / 2));
            EXPECT_EQ(bool(form.State() & CSkvItem::kStateRepaint), s.repaint);
        }
    }
}

TEST_F(TransDynamicsTest, RotatingIgnoresWhatItCannotApply) {
    CRotateCtl& rotate = Add<CRotateCtl>();
    Start();

    // A target that cannot turn gets its geometry but no angle.
    target.rotation = 0;
    rotate.SetValue(Raw(25), 0);
    EXPECT_EQ(target.Geometry()->m_angle, 0.0f);
    EXPECT_TRUE(rotate.ValueApplied());
    EXPECT_FALSE(RepaintDue());
    target.rotation = 2;

    // An empty or unbounded range, and a NaN value, leave the geometry.
    target.Geometry()->m_angle = 0.5f;
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, float> ranges[] = {{40, 40}, {-inf, 100}, {0, inf}};
    for (const auto& [minimum, maximum] : ranges) {
        rotate.SetRange(minimum, maximum);
        rotate.SetValue(Raw(30), 0);
        EXPECT_EQ(target.Geometry()->m_angle, 0.5f);
    }
    rotate.SetRange(0, 100);
    rotate.SetValue(Raw(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(target.Geometry()->m_angle, 0.5f);

    // Without a target nothing happens.
    CRotateCtl alone(&ctx);
    alone.SetValue(Raw(25), 0);
    alone.SetEmulation(true, kView, true);
    EXPECT_EQ(alone.CurrentValue(), 0.0f);
}

TEST_F(TransDynamicsTest, IntegerValuesGoThroughTheMask) {
    CRotateCtl& rotate = Add<CRotateCtl>();
    rotate.SetValueFlags(CCtl::kValueInteger);
    rotate.SetMask(0x0F00);
    rotate.SetRange(0, 12);
    Start();
    rotate.SetValue(0x0319, 0);  // bits 8..11 hold 3
    EXPECT_FLOAT_EQ(target.Geometry()->m_angle, float(kPi / 2));
    EXPECT_EQ(rotate.CurrentValue(), 3.0f);

    CRotateCtl& plain = Add<CRotateCtl>();
    plain.SetValueFlags(CCtl::kValueInteger);
    plain.SetRange(-100, 100);
    plain.SetValue(uint32_t(-50), 0);  // a negative integer stays negative
    EXPECT_EQ(plain.CurrentValue(), -50.0f);
}

// ----- values: Scaling -----

TEST_F(TransDynamicsTest, ScalingFollowsTheValue) {
    struct Case {
        float value;
        uint16_t directions;
        float scaleX, scaleY;
    };
    const Case cases[] = {
        {-10, 3, 1.0f, 1.0f}, {0, 3, 1.0f, 1.0f},  {50, 3, 1.1f, 1.1f}, {100, 3, 1.2f, 1.2f},
        {150, 3, 1.2f, 1.2f}, {50, 2, 1.0f, 1.1f}, {50, 1, 1.1f, 1.0f}, {50, 0, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " directions " << c.directions);
        TestForm form(&ctx);
        form.SetItemRect(CRect(100, 200, 300, 100));
        auto owned = std::make_unique<CScaleCtl>(&ctx);
        CScaleCtl& scale = *owned;
        scale.SetCentre({10, -20});
        scale.SetDirections(c.directions);
        form.AddDynamic(std::move(owned));
        form.SetEmulation(true, kView, true);
        EXPECT_EQ(form.Geometry()->m_flags, c.directions);
        EXPECT_EQ(form.Geometry()->m_scaleCentre, CPoint(110, 180));
        scale.SetValue(Raw(c.value), 0);
        EXPECT_FLOAT_EQ(form.Geometry()->m_scaleX, c.scaleX);
        EXPECT_FLOAT_EQ(form.Geometry()->m_scaleY, c.scaleY);
    }
}

TEST_F(TransDynamicsTest, ScalingRepeatsAndRanges) {
    CScaleCtl& scale = Add<CScaleCtl>();
    scale.SetDirections(CScaleCtl::kVertical);
    Start();
    scale.SetValue(Raw(50), 0);
    EXPECT_FLOAT_EQ(target.Geometry()->m_scaleY, 1.1f);
    target.Geometry()->m_scaleY = 3.0f;
    ClearRepaint();
    scale.SetValue(Raw(50), 0);  // repeated: not applied
    EXPECT_FALSE(RepaintDue());
    EXPECT_EQ(target.Geometry()->m_scaleY, 3.0f);

    Stop();
    EXPECT_EQ(target.Geometry()->m_scaleX, 1.0f);
    EXPECT_EQ(target.Geometry()->m_scaleY, 1.0f);
    EXPECT_EQ(target.Geometry()->m_flags, 0);
    Start();
    scale.SetValue(Raw(50), 0);  // the first value after the switch is applied
    EXPECT_FLOAT_EQ(target.Geometry()->m_scaleY, 1.1f);
    EXPECT_EQ(target.Geometry()->m_scaleX, 1.0f);

    scale.SetRange(20, 20);
    scale.SetValue(Raw(70), 0);
    EXPECT_FLOAT_EQ(target.Geometry()->m_scaleY, 1.1f);
    scale.SetRange(0, 100);
    scale.SetValue(Raw(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_FLOAT_EQ(target.Geometry()->m_scaleY, 1.1f);
}

// ----- values: Moving -----

TEST_F(TransDynamicsTest, MovingAlongThePath) {
    struct Case {
        uint16_t flags;
        float value;
        CPoint offset;
        int32_t vertex;
    };
    const uint16_t smooth = CMoveCtl::kPathSmooth | CMoveCtl::kPathKeepValues;
    const uint16_t jumps = CMoveCtl::kPathKeepValues;
    const Case cases[] = {
        {smooth, 25, {50, 0}, 0},     {smooth, 50, {100, 0}, 1},  {smooth, 75, {100, 50}, 1},
        {smooth, 100, {100, 100}, 1}, {smooth, -10, {0, 0}, 0},   {smooth, 150, {100, 100}, 1},
        {jumps, 24, {0, 0}, 0},       {jumps, 26, {100, 0}, 0},   {jumps, 25, {0, 0}, 0},
        {jumps, 74, {100, 0}, 1},     {jumps, 76, {100, 100}, 1}, {jumps, 150, {100, 100}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.flags & 1 ? "smooth " : "jumps ") << c.value);
        TestForm form(&ctx);
        auto owned = std::make_unique<CMoveCtl>(&ctx);
        CMoveCtl& move = *owned;
        move.SetPath(kPath);
        move.SetPathFlags(c.flags);
        form.AddDynamic(std::move(owned));
        form.SetEmulation(true, kView, true);
        move.SetValue(Raw(c.value), 0);
        EXPECT_EQ(form.Geometry()->m_offset, c.offset);
        EXPECT_EQ(move.CurrentVertex(), c.vertex);
    }
}

TEST_F(TransDynamicsTest, MovingOnPathsThatDivideByZeroOrFall) {
    struct Case {
        const char* name;
        std::vector<CPathPoint> path;
        std::vector<std::pair<float, CPoint>> steps;
    };
    const Case cases[] = {
        // The last two vertices share their value: reached, the target is at
        // the last one.
        {"equal end values",
         {{0, 0, 0}, {50, 0, 100}, {80, 0, 100}},
         {{100, {80, 0}}, {150, {80, 0}}, {40, {20, 0}}}},
        {"falling", {{0, 0, 100}, {50, 50, 0}}, {{-10, {0, 0}}, {200, {50, 50}}, {60, {0, 0}}}},
        // Longer falling paths never leave the vertices they are drawn on.
        {"falling, three vertices",
         {{0, 0, 100}, {100, 0, 50}, {100, 100, 0}},
         {{200, {100, 100}}, {10, {100, 0}}}},
        {"NaN vertex values", {{0, 0, 0}, {50, 0, NAN}, {80, 0, 100}}, {{30, {0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestForm form(&ctx);
        auto owned = std::make_unique<CMoveCtl>(&ctx);
        CMoveCtl& move = *owned;
        move.SetPath(c.path);
        move.SetPathFlags(CMoveCtl::kPathSmooth | CMoveCtl::kPathKeepValues);
        form.AddDynamic(std::move(owned));
        form.SetEmulation(true, kView, true);
        for (const auto& [value, offset] : c.steps) {
            SCOPED_TRACE(value);
            move.SetValue(Raw(value), 0);
            EXPECT_EQ(form.Geometry()->m_offset, offset);
        }
    }
}

TEST_F(TransDynamicsTest, MovingWithoutEnoughVertices) {
    CMoveCtl& move = Add<CMoveCtl>();
    move.ClearPath();
    Start();  // no first vertex to rest at: the rest value is 0
    EXPECT_EQ(move.CurrentValue(), 0.0f);
    EXPECT_EQ(target.Geometry()->m_offset, CPoint(0, 0));
    move.SetValue(Raw(50), 0);
    EXPECT_EQ(target.Geometry()->m_offset, CPoint(0, 0));
    move.DistributePathValues();
    EXPECT_EQ(target.GetExtent(), CPoint(300, 200));
    Stop();
    EXPECT_EQ(move.CurrentValue(), 0.0f);

    move.SetPath({{30, 40, 10}});
    Start();
    move.SetValue(Raw(50), 0);
    EXPECT_EQ(target.Geometry()->m_offset, CPoint(0, 0));
    EXPECT_EQ(move.CurrentValue(), 10.0f);
}

TEST_F(TransDynamicsTest, DistributePathValues) {
    struct Case {
        const char* name;
        std::vector<CPathPoint> path;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"by length", {{0, 0, 10}, {30, 40, -1}, {60, 80, 110}}, {10, 60, 110}},
        // Lengths 1 (sqrt 2 truncated) and 2.
        {"lengths truncated", {{0, 0, 0}, {1, 1, 7}, {3, 1, 9}}, {0, 3, 9}},
        {"two vertices", {{0, 0, 10}, {5, 5, 20}}, {10, 20}},
        // Every vertex at one place: spread by vertex number.
        {"zero length", {{5, 5, 0}, {5, 5, 99}, {5, 5, 99}, {5, 5, 30}}, {0, 10, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMoveCtl move(&ctx);
        move.SetPath(c.path);
        move.DistributePathValues();
        ASSERT_EQ(move.Path().size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_FLOAT_EQ(move.Path()[i].value, c.values[i]) << "vertex " << i;
    }

    // The emulation switch redistributes unless the path keeps its values.
    CMoveCtl& move = Add<CMoveCtl>();
    move.SetPath({{0, 0, 10}, {30, 40, 15}, {60, 80, 110}});
    move.SetPathFlags(CMoveCtl::kPathSmooth | CMoveCtl::kPathKeepValues);
    Start();
    EXPECT_EQ(move.Path()[1].value, 15.0f);
    Stop();
    move.SetPathFlags(CMoveCtl::kPathSmooth);
    Start();
    EXPECT_EQ(move.Path()[1].value, 60.0f);
}

// ----- emulation switch -----

TEST_F(TransDynamicsTest, EmulationSwitchPreparesAndResetsTheGeometry) {
    CRotateCtl& rotate = Add<CRotateCtl>();
    rotate.SetCentre({10, -20});
    CScaleCtl& scale = Add<CScaleCtl>();
    scale.SetCentre({-5, 5});
    scale.SetDirections(CScaleCtl::kHorizontal);
    CMoveCtl& move = Add<CMoveCtl>();
    move.SetPath(kPath);

    Start();
    ASSERT_NE(target.Geometry(), nullptr);
    EXPECT_EQ(target.Geometry()->m_rotationCentre, CPoint(110, 180));
    EXPECT_EQ(target.Geometry()->m_scaleCentre, CPoint(95, 205));
    EXPECT_EQ(target.Geometry()->m_flags, CScaleCtl::kHorizontal);
    EXPECT_TRUE(target.State() & CSkvItem::kStateChanged);
    EXPECT_FALSE(ctx.invalidations.empty());
    EXPECT_EQ(ctx.invalidations.front().window, kView);

    rotate.SetValue(Raw(50), 0);
    scale.SetValue(Raw(100), 0);
    move.SetValue(Raw(75), 0);
    EXPECT_EQ(target.Geometry()->m_offset, CPoint(100, 50));

    ctx.invalidations.clear();
    target.recalcs = 0;
    Stop();
    const CCtlGeometry& g = *target.Geometry();
    EXPECT_EQ(g.m_angle, 0.0f);
    EXPECT_EQ(g.m_scaleX, 1.0f);
    EXPECT_EQ(g.m_flags, 0);
    EXPECT_EQ(g.m_offset, CPoint(0, 0));
    EXPECT_EQ(g.m_rotationCentre, CPoint(110, 180));
    EXPECT_EQ(rotate.CurrentValue(), 0.0f);
    EXPECT_EQ(move.CurrentValue(), 0.0f);
    EXPECT_EQ(move.CurrentVertex(), 0);
    EXPECT_FALSE(RepaintDue());
    EXPECT_GE(ctx.invalidations.size(), 2u);
    // The rectangles after emulation are those of the neutral geometry.
    EXPECT_GT(target.recalcs, 0);
    EXPECT_EQ(target.angleAtRecalc, 0.0f);
    EXPECT_EQ(target.scaleXAtRecalc, 1.0f);
    EXPECT_EQ(target.offsetAtRecalc, CPoint(0, 0));
}

TEST_F(TransDynamicsTest, QuarterTurnsKeepTheShownAngleOverTheSwitch) {
    target.rotation = 1;
    CRotateCtl& rotate = Add<CRotateCtl>();
    Start();
    rotate.SetValue(Raw(30), 0);
    EXPECT_FLOAT_EQ(rotate.LastShownAngle(), float(kPi / 2));
    Stop();
    EXPECT_EQ(target.Geometry()->m_angle, 0.0f);
    EXPECT_FLOAT_EQ(rotate.LastShownAngle(), float(kPi / 2));
}

TEST_F(TransDynamicsTest, MovingSwitchNeedsTheRedrawFlag) {
    CMoveCtl& move = Add<CMoveCtl>();
    move.SetValue(Raw(50), 0);  // before any switch: applied from the rest value 0
    target.ClearGeometry();
    move.SetEmulation(true, kView, false);
    EXPECT_EQ(target.Geometry(), nullptr);
}

// ----- values reach the dynamics through the form's bindings -----

TEST_F(TransDynamicsTest, BindingGroupsDeliverValuesToTheDynamics) {
    CRotateCtl& rotate = Add<CRotateCtl>();
    rotate.SetBinding({1, 44, 2, 0}, false);
    std::vector<BindingGroup> groups;
    int count = 0;
    target.CollectBindingGroups(groups, count, true, nullptr);
    const BindingGroup* group = nullptr;
    for (int i = 0; i < count; ++i)
        if (groups[size_t(i)].channel == 44 && groups[size_t(i)].attribute == 2)
            group = &groups[size_t(i)];
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->forms.size(), 1u);
    Start();
    group->forms[0]->SetValue(Raw(25), 0);
    EXPECT_FLOAT_EQ(target.Geometry()->m_angle, float(kPi / 2));

    std::vector<ItemBindingRec> records;
    EXPECT_TRUE(target.CollectBindings(records));
    EXPECT_NE(std::find(records.begin(), records.end(), ItemBindingRec{1, 44, 2, 0}),
              records.end());
}

// ----- relative positions -----

TEST_F(TransDynamicsTest, CentreAndFirstVertexFollowTheParent) {
    CRotateCtl& rotate = Add<CRotateCtl>();
    rotate.SetCentre({10, -20});  // absolute (110, 180)
    CMoveCtl& move = Add<CMoveCtl>();
    move.SetPath({{10, 20, 0}, {50, 60, 100}});  // first vertex at (110, 220)

    target.StoreRelativePos(CRect(0, 0, 400, 400), 0);
    EXPECT_FLOAT_EQ(rotate.RelativeX(), 110.0f / 400);
    EXPECT_FLOAT_EQ(rotate.RelativeY(), 180.0f / 400);
    target.ApplyRelativePos(CRect(0, 0, 800, 800));
    EXPECT_EQ(target.ItemRect().TopLeft(), CPoint(200, 400));
    EXPECT_EQ(rotate.Centre(), CPoint(20, -40));
    EXPECT_EQ(move.Path()[0], (CPathPoint{20, 40, 0}));
    EXPECT_EQ(move.Path()[1], (CPathPoint{50, 60, 100}));

    // A zero-width or zero-height parent gives the fraction of the mode.
    struct Case {
        int mode;
        float x, y;
    };
    const Case cases[] = {{1, 0, 0}, {2, 0, 1}, {3, 1, 1}, {5, 0, 0}, {6, 1, 1}, {0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        target.StoreRelativePos(CRect(50, 70, 50, 70), c.mode);
        EXPECT_EQ(rotate.RelativeX(), c.x);
        EXPECT_EQ(rotate.RelativeY(), c.y);
        EXPECT_EQ(move.RelativeX(), c.x);
    }

    // Nothing to place for an empty path.
    move.ClearPath();
    target.StoreRelativePos(CRect(0, 0, 10, 10), 0);
    target.ApplyRelativePos(CRect(0, 0, 10, 10));
    EXPECT_TRUE(move.Path().empty());
}

// ----- extent -----

TEST_F(TransDynamicsTest, ExtentIncludesThePathReach) {
    EXPECT_EQ(target.GetExtent(), CPoint(300, 200));
    Add<CRotateCtl>().SetCentre({500, 500});
    EXPECT_EQ(target.GetExtent(), CPoint(300, 200));  // the form's own rectangle
    Add<CMoveCtl>().SetPath({{10, 10, 0}, {60, -20, 50}, {-10, 90, 100}});
    EXPECT_EQ(target.GetExtent(), CPoint(350, 280));
}

// ----- XML -----

TEST_F(TransDynamicsTest, XmlOfEachKind) {
    CRotateCtl& rotate = Add<CRotateCtl>();
    rotate.SetBinding({1, 18, 5, 0}, false);
    rotate.SetCentre({10, -20});
    CScaleCtl& scale = Add<CScaleCtl>();
    scale.SetBinding({1, 19, 6, 0}, false);
    scale.SetCentre({10, -20});
    scale.SetRange(-2.5f, 50.0f);
    CMoveCtl& move = Add<CMoveCtl>();
    move.SetBinding({1, 20, 7, 0}, false);
    move.SetPath({{0, 0, 0}, {100, -50, 50.5f}});

    XmlOut out;
    rotate.WriteXml(out, 600, true);
    EXPECT_EQ(out.Take().toStdString(),
              "ROCH=\"18\" ROAT=\"5\" ROX0=\"110\" ROY0=\"420\" ANG0=\"0\" ANG1=\"360\" "
              "ROMN=\"0.000000\" ROMX=\"100.000000\" ");
    scale.WriteXml(out, 600, true);
    EXPECT_EQ(out.Take().toStdString(),
              "SCCH=\"19\" SCAT=\"6\" SCX0=\"110\" SCY0=\"420\" SCK0=\"100\" SCK1=\"120\" "
              "SCMN=\"-2.500000\" SCMX=\"50.000000\" SCFL=\"3\" ");
    move.WriteXml(out, 600, true);
    EXPECT_EQ(out.Take().toStdString(),
              "MVCH=\"20\" MVAT=\"7\" MVFL=\"1\" CNT=\"2\" MVX1=\"0\" MVY1=\"0\" "
              "MVV1=\"0.000000\" MVX2=\"100\" MVY2=\"-50\" MVV2=\"50.500000\" ");

    move.ClearPath();
    move.WriteXml(out, 600, true);
    EXPECT_EQ(out.Take().toStdString(), "MVCH=\"20\" MVAT=\"7\" MVFL=\"1\" CNT=\"0\" ");
}

TEST_F(TransDynamicsTest, XmlElementHoldsEveryDynamic) {
    XmlOut out;
    EXPECT_FALSE(target.WriteXmlDynamics(out, 600));
    EXPECT_TRUE(out.Data().isEmpty());

    Add<CRotateCtl>().SetChannel(1);
    CMoveCtl& move = Add<CMoveCtl>();
    move.SetChannel(2);
    move.SetPath({{3, 4, 5}});
    EXPECT_TRUE(target.WriteXmlDynamics(out, 600));
    EXPECT_EQ(out.Take().toStdString(),
              "<TRSF ROCH=\"1\" ROAT=\"0\" ROX0=\"100\" ROY0=\"400\" ANG0=\"0\" ANG1=\"360\" "
              "ROMN=\"0.000000\" ROMX=\"100.000000\" "
              "MVCH=\"2\" MVAT=\"0\" MVFL=\"1\" CNT=\"1\" MVX1=\"3\" MVY1=\"4\" "
              "MVV1=\"5.000000\" /> ");
}

TEST_F(TransDynamicsTest, FormElementWithCommandsAndDynamics) {
    target.SetItemId(12);
    target.SetChannel(3);
    auto commands = std::make_unique<CCommandList>();
    commands->SetFlags(0x4);
    commands->SetAccessMask(0x0F);
    commands->Append(std::make_unique<CAckCommand>());
    target.SetCommands(std::move(commands));
    CMoveCtl& move = Add<CMoveCtl>();
    move.SetChannel(2);
    move.SetPath({{3, 4, 5}});

    XmlOut out;
    out.Printf("<%s ", "DTXT");
    target.WriteXml(out, 600, true);
    ASSERT_TRUE(target.WriteXmlChildren(out, 600));
    out.Printf("</%s> ", "DTXT");
    EXPECT_EQ(out.Data().toStdString(),
              "<DTXT ID2=\"" + std::to_string(target.Id()) +
                  "\" X=\"100\" Y=\"400\" CX=\"200\" CY=\"100\" BKC=\"#0\" FGC=\"#0\" "
                  "CH=\"3\" ATTR=\"0\" ID=\"12\" ACCS=\"15\" ACTA=\"4\" > "
                  "<TRSF MVCH=\"2\" MVAT=\"0\" MVFL=\"1\" CNT=\"1\" MVX1=\"3\" MVY1=\"4\" "
                  "MVV1=\"5.000000\" /> <ACKN ACT_T=\"33\" /> </DTXT> ");
}

// ----- copying -----

TEST_F(TransDynamicsTest, CloneCopiesSettingsButNotRunState) {
    target.rotation = 1;
    CRotateCtl& rotate = Add<CRotateCtl>();
    MakeRotate(rotate);
    Start();
    rotate.SetValue(Raw(80), 0);
    ASSERT_NE(rotate.LastShownAngle(), 0.0f);

    std::unique_ptr<CSkvItem> copy = rotate.Clone();
    auto* clone = dynamic_cast<CRotateCtl*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Target(), nullptr);
    EXPECT_EQ(clone->Centre(), CPoint(10, -20));
    EXPECT_EQ(clone->StartAngle(), -90);
    EXPECT_EQ(clone->Channel(), 0x12);
    EXPECT_EQ(clone->Minimum(), -10.0f);
    EXPECT_EQ(clone->LastShownAngle(), 0.0f);
    EXPECT_FALSE(clone->ValueApplied());
    // The identifier is the screen's to give, not copied.
    EXPECT_EQ(clone->ItemId(), 0);
    clone->SetItemId(rotate.ItemId());
    EXPECT_EQ(Save(*clone), Save(rotate));

    CScaleCtl scale(&ctx);
    MakeScale(scale);
    auto scaleClone = scale.Clone();
    EXPECT_EQ(scaleClone->GetKind(), kKindScaling);
    static_cast<CScaleCtl&>(*scaleClone).SetItemId(scale.ItemId());
    EXPECT_EQ(Save(*scaleClone), Save(scale));
    // A Scaling copied from a Rotating does not take angles for percentages.
    CScaleCtl fromRotate(&ctx);
    fromRotate.CopyFrom(rotate);
    EXPECT_EQ(fromRotate.StartScale(), 100);
    EXPECT_EQ(fromRotate.Channel(), 0x12);
}

TEST_F(TransDynamicsTest, CopiedFormGetsItsOwnDynamics) {
    CMoveCtl& move = Add<CMoveCtl>();
    MakeMove(move);
    TestForm copy(&ctx);
    copy.CopyFrom(target);
    ASSERT_EQ(copy.Dynamics().size(), 1u);
    auto* copied = dynamic_cast<CMoveCtl*>(copy.Dynamics()[0].get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Target(), &copy);
    EXPECT_EQ(copied->Path(), kPath);
    EXPECT_EQ(copied->PathFlags(), move.PathFlags());

    // The path is the copy's own, and its values move the copy only.
    move.ClearPath();
    EXPECT_EQ(copied->Path(), kPath);
    ctx.emulating = true;
    copy.SetEmulation(true, kView, true);
    copied->SetValue(Raw(75), 0);
    EXPECT_EQ(copy.Geometry()->m_offset, CPoint(100, 50));
    EXPECT_EQ(target.Geometry(), nullptr);
}

// ----- extreme coordinates -----

// A target and dynamics at the ends of the int range, as a hostile file can
// give them: the values, the emulation switch, placing, extent and XML stay
// defined, and the records are written back as they were read.
TEST_F(TransDynamicsTest, ExtremeCoordinatesStayDefined) {
    constexpr int32_t kMin = kSatMin, kMax = kSatMax;
    const CRect rects[] = {
        {kMin, kMax, kMax, kMin}, {kMax, kMin, kMin, kMax}, {kMin, kMin, kMin, kMin}};
    const CRect parents[] = {{kMin, kMin, kMax, kMax}, {kMax, kMax, kMin, kMin}, {0, 0, 0, 0}};
    for (const CRect& r : rects) {
        SCOPED_TRACE(testing::Message()
                     << r.left << "," << r.top << "," << r.right << "," << r.bottom);
        TestForm form(&ctx);
        form.SetItemRect(r);
        form.SetOwnerWnd(kView);
        auto rotate = std::make_unique<CRotateCtl>(&ctx);
        Bind(*rotate);
        rotate->SetCentre({kMax, kMin});
        auto scale = std::make_unique<CScaleCtl>(&ctx);
        Bind(*scale);
        scale->SetCentre({kMin, kMax});
        scale->SetScales(INT16_MIN, INT16_MAX);
        scale->SetDirections(CScaleCtl::kHorizontal | CScaleCtl::kVertical);
        for (uint16_t flags : {CMoveCtl::kPathSmooth, uint16_t(0)}) {
            auto move = std::make_unique<CMoveCtl>(&ctx);
            Bind(*move);
            move->SetPathFlags(flags);
            move->SetPath({{kMin, kMax, -10.0f}, {kMax, kMin, 40.0f}, {kMin, kMin, 90.0f}});
            form.AddDynamic(std::move(move));
        }
        form.AddDynamic(std::move(rotate));
        form.AddDynamic(std::move(scale));
        const QByteArray before = Save(form);

        ctx.emulating = true;
        form.SetEmulation(true, kView, true);
        for (float v : {-100.0f, -10.0f, 15.0f, 40.0f, 65.0f, 90.0f, 1e30f}) {
            for (const auto& d : form.Dynamics()) d->SetValue(Raw(v), 0);
            form.RecalcRects();
            RECT t = form.ItemRect();
            form.TransformRect(t, nullptr);
            form.HitTest(0, 0, true, nullptr);
            form.HitTestPoint(kMax, kMin, nullptr);
        }
        form.SetEmulation(false, kView, true);
        ctx.emulating = false;

        form.GetExtent();
        XmlOut xml;
        form.WriteXml(xml, kMin, true);
        form.WriteXmlChildren(xml, kMax);
        for (const CRect& parent : parents) {
            for (int mode = 0; mode < 7; ++mode) {
                std::unique_ptr<CSkvItem> copy = form.Clone();
                copy->StoreRelativePos(parent, mode);
                copy->ApplyRelativePos(r);
                copy->GetExtent();
            }
        }
        TestForm read(&ctx);
        Load(read, before);
        EXPECT_EQ(Save(read), before);
    }
}
