// The dynamics block's templates, the transform dialog's state and the
// markers of the transform dynamics, without the window.

#include <gtest/gtest.h>

#include "blocks/dynblock.h"
#include "blocks/transformdlg.h"
#include "forms/buttonctl.h"
#include "forms/movectl.h"
#include "forms/rotatectl.h"
#include "forms/scalectl.h"
#include "items/objectctl.h"
#include "items/rectitem.h"
#include "platform/com/comobject.h"
#include "platform/gdi/painterdc.h"
#include "platform/gdi/recordingdc.h"
#include "platform/ui/prompts.h"
#include "project/screen.h"
#include "shell/attributenames.h"
#include "shell/servedclasses.h"
#include "shell/transmarkers.h"
#include "suite/channelserver.h"

namespace {

// One dynamic of each kind, from which the block's functions clone and into which they load. All()
// hands out plain pointers to the members, so the struct must outlive the result. Its order of
// moving, scaling, rotating is also the order of the bool arrays passed beside it.
struct Templates {
    CMoveCtl move;
    CScaleCtl scale;
    CRotateCtl rotate;
    DynamicTemplates All() { return {&move, &scale, &rotate}; }
};

// Left, top, right, bottom. The forms here pass a top larger than the bottom, since y grows
// upwards: Rect(0, 50, 40, 10) is 40 wide and has bottom - top = -40.
CRect Rect(int l, int t, int r, int b) {
    return CRect(l, t, r, b);
}

TEST(DynamicsBlock, AWindowFormOffersOnlyMoving) {
    CButtonWin button;
    // The flags stand for moving, scaling and rotating. A window form gets the first alone, while
    // a drawn rectangle gets the three of them.
    EXPECT_EQ(DynamicEntriesFor(button), (std::array<bool, 3>{true, false, false}));
    CRectItem rect;
    EXPECT_EQ(DynamicEntriesFor(rect), (std::array<bool, 3>{true, true, true}));
}

TEST(DynamicsBlock, ApplyGivesEachFormClonesOfTheCheckedTemplates) {
    Templates t;
    // Set before the templates are applied, because a clone carries the values its template has at
    // that moment; the end angle of 90 is looked for in the clones below.
    t.rotate.SetAngles(10, 90);
    CRectItem forms[3];
    for (CRectItem& f : forms) {
        f.SetItemRect(Rect(0, 50, 40, 10));
        ApplyDynamicTemplates(f, t.All(), {true, false, true});
    }
    for (CRectItem& f : forms) {
        // Two of the three flags are set, so scaling is skipped and the rotation moves up to index
        // 1 of the form's list.
        ASSERT_EQ(f.Dynamics().size(), 2u);
        EXPECT_EQ(f.Dynamics()[0]->GetKind(), kKindMoving);
        EXPECT_EQ(f.Dynamics()[1]->GetKind(), kKindRotating);
        // A clone has to point at the form that received it, as its coordinates are taken relative
        // to that target.
        EXPECT_EQ(static_cast<CTransCtl*>(f.Dynamics()[1].get())->Target(), &f);
        EXPECT_EQ(static_cast<CRotateCtl*>(f.Dynamics()[1].get())->EndAngle(), 90);
        EXPECT_TRUE(f.Style() & CSkvItem::kStyleHasDynamics);
    }
    // Sharing one dynamic between forms would make an edit of one form change the others, so the
    // pointers must differ.
    EXPECT_NE(forms[0].Dynamics()[0].get(), forms[1].Dynamics()[0].get());
    // Applying with no flag set is how dynamics are removed: the list is emptied and the style bit
    // goes with it, so the two never disagree.
    ApplyDynamicTemplates(forms[0], t.All(), {false, false, false});
    EXPECT_TRUE(forms[0].Dynamics().empty());
    EXPECT_FALSE(forms[0].Style() & CSkvItem::kStyleHasDynamics);
}

TEST(DynamicsBlock, LoadingChecksTheFormsDynamicsAndKeepsTheTemplatesOfOthers) {
    Templates t;
    CRectItem turned;
    turned.SetItemRect(Rect(0, 50, 40, 10));
    CRotateCtl own;
    own.SetAngles(30, 120);
    own.SetCentre({5, -5});
    turned.AddDynamic(own.Clone());
    std::array<bool, 3> checked{};
    // Loading works in the opposite direction to applying: the form's rotation is copied into the
    // matching template and its flag is set. The flags of kinds the form lacks come out false.
    LoadDynamicTemplates(turned, t.All(), checked);
    EXPECT_EQ(checked, (std::array<bool, 3>{false, false, true}));
    EXPECT_EQ(t.rotate.EndAngle(), 120);

    // A form without dynamics: nothing checked, the angles stay, the path
    // reaches the form's size; the dialog then only resets the centre.
    CRectItem plain;
    // The form is 100 wide and bottom - top is 20 - 80 = -60, which is where the end point (100,
    // -60) of the moving template comes from.
    plain.SetItemRect(Rect(10, 80, 110, 20));
    LoadDynamicTemplates(plain, t.All(), checked);
    EXPECT_EQ(checked, (std::array<bool, 3>{false, false, false}));
    // 30 is still the angle loaded from the previous form: a form without a rotation does not
    // reset that template.
    EXPECT_EQ(t.rotate.StartAngle(), 30);
    EXPECT_EQ(t.move.Path()[1].x, 100);
    EXPECT_EQ(t.move.Path()[1].y, -60);
    // The centre (5, -5) belonged to the other form and would be misplaced on this one, so it goes
    // back to (0, 0). The angles do not depend on the form and are kept.
    PrepareTemplateForForm(t.rotate, plain);
    EXPECT_EQ(t.rotate.Centre(), CPoint(0, 0));
    EXPECT_EQ(t.rotate.EndAngle(), 120);
    PrepareTemplateForForm(t.move, plain);
    EXPECT_EQ(t.move.Path(), (std::vector<CPathPoint>{{0, 0, 0.0f}, {100, -60, 100.0f}}));
}

// A channel base of one object with one channel and two attributes.
class FakeBase : public ComObject<IChannelBase> {
public:
    // The comma operator stores 1 through the pointer first and then yields S_OK as the return
    // value.
    HRESULT GetState(int32_t* s) override { return *s = 1, S_OK; }
    HRESULT GetObjectRecord(int32_t, ObjectRec*) override { return E_NOTIMPL; }
    HRESULT GetChannelCount(int32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT GetChannelRecords(int32_t, std::span<ObjChannelRec>) override { return E_NOTIMPL; }
    HRESULT GetObjects(std::vector<ObjectRec>* out) override {
        ObjectRec a, b;
        a.number = 3;
        b.number = 7;
        *out = {a, b};
        return S_OK;
    }
    // Object 7 has one channel while withChannels is set; object 3 has none. An empty list is
    // still reported with S_OK, so the caller meets "no channels" rather than a failed call.
    HRESULT GetObjectChannels(const ObjectRec& o, std::vector<ObjChannelRec>* out) override {
        out->clear();
        if (o.number != 7 || !withChannels) return S_OK;
        ObjChannelRec c;
        c.channel = 12;
        c.flags = 1;
        out->push_back(c);
        return S_OK;
    }
    // The same two attributes whatever the channel. Code 5 is second, which is why a dynamic with
    // attribute 5 is found at index 1.
    HRESULT GetAttributes(int32_t, const ObjChannelRec&, std::vector<AttributeRec>* out) override {
        AttributeRec a, b;
        a.code = 0x104;
        b.code = 5;
        *out = {a, b};
        return S_OK;
    }
    HRESULT GetObjectName(ObjectRec*) override { return E_NOTIMPL; }
    HRESULT GetChannelById(ObjChannelRec*) override { return E_NOTIMPL; }
    HRESULT GetAttributeName(AttributeRec*) override { return E_NOTIMPL; }
    HRESULT Operation8(int32_t, uint16_t, int32_t, int32_t) override { return E_NOTIMPL; }
    HRESULT Operation12(uint16_t, int32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT Operation13(uint16_t, int32_t*) override { return E_NOTIMPL; }
    // Switched by the test between loads to get the cases with and without a channel list from one
    // object.
    bool withChannels = true;
};

// Runs the same edits twice. With a channel list Accept writes the fields and the binding into the
// dynamic; without one it leaves the dynamic as it was.
TEST(TransformDialog, OkTakesTheFieldsAndTheBindingOnlyWithAChannelList) {
    ComPtr<FakeBase> base = MakeCom<FakeBase>();
    for (const bool channels : {true, false}) {
        SCOPED_TRACE(channels);
        base->withChannels = channels;
        CTransDlgState s;
        auto scale = std::make_unique<CScaleCtl>();
        scale->SetSourceId(7);
        scale->SetAttribute(5);
        // The state takes ownership here, so the dynamic is reached through s.Dynamic() from now
        // on.
        s.SetDynamic(std::move(scale));
        // Load comes after SetDynamic because it fills the fields from the dynamic and looks up
        // its source and attribute in the base's lists.
        s.Load(base.Get());
        EXPECT_EQ(s.start, 100);
        EXPECT_EQ(s.end, 120);
        EXPECT_EQ(s.minimumText, QStringLiteral("0"));
        EXPECT_TRUE(s.horizontal && s.vertical);
        // Source 7 is the second object the base lists, hence index 1.
        EXPECT_EQ(s.ObjectIndex(), 1);  // the dynamic's own object
        s.start = -5;
        s.end = 300;
        s.minimumText = QStringLiteral("2.5");
        s.maximumText = QStringLiteral("lots");
        s.horizontal = false;
        s.Accept();
        auto* d = static_cast<CScaleCtl*>(s.Dynamic());
        if (channels) {
            EXPECT_EQ(s.AttributeIndex(), 1);
            EXPECT_EQ(d->StartScale(), 0);  // negative positions store 0
            EXPECT_EQ(d->EndScale(), 300);
            EXPECT_FLOAT_EQ(d->Minimum(), 2.5f);
            EXPECT_FLOAT_EQ(d->Maximum(), 100.0f);  // not a number: unchanged
            EXPECT_EQ(d->Directions(), CScaleCtl::kVertical);
            // The test never set a channel or flags on the dynamic: 12 and 1 come from the record
            // the base returned for object 7.
            EXPECT_EQ(d->Channel(), 12);
            EXPECT_EQ(d->ValueFlags(), 1);
            EXPECT_EQ(d->Attribute(), 5);
        } else {
            EXPECT_FALSE(s.HasChannelList());
            EXPECT_EQ(d->StartScale(), 100);
            // Still both directions although horizontal was cleared above, because Accept took
            // nothing.
            EXPECT_EQ(d->Directions(), 3);
        }
    }
}

TEST(TransformDialog, ALibraryObjectListsThroughTheChannelBrowser) {
    ComPtr<FakeBase> base = MakeCom<FakeBase>();  // the node's lists: never shown here
    CScreen object;
    object.SetKind(CScreen::kKindObject);
    ObjChannelRec flow;
    SetRecordText(flow.name, QStringLiteral("Flow"));
    flow.channel = 3;
    ObjChannelRec run;
    SetRecordText(run.name, QStringLiteral("Run"));
    run.channel = 4;
    run.flags = kChannelDiscrete;
    object.Root().SetArguments({flow, run});
    const CScreen* selected = &object;
    auto host = std::make_shared<CServedHostFunctions>();
    // Captures the variable by reference, so setting selected to null later changes what the
    // browser sees without building a new one.
    host->selectedLibraryScreen = [&selected] { return selected; };
    const ComPtr<IGrChBrowser> browser(MakeCom<CGrChBrowser>(host));

    CTransDlgState s;
    auto rotate = std::make_unique<CRotateCtl>();
    rotate->SetChannel(4);
    s.SetDynamic(std::move(rotate));
    // In this mode the lists come from the channel browser instead of the base, but a base must
    // still be passed to Load.
    s.SetSourceMode(1);
    // Without the browser, or without a channel-base connection: no lists.
    s.Load(base.Get());
    EXPECT_TRUE(s.Objects().empty());
    EXPECT_FALSE(s.HasChannelList());
    s.SetObjectChannels(browser);
    // Now the browser is there and the base is missing. Either one alone leaves the lists empty.
    s.Load(nullptr);
    EXPECT_TRUE(s.Objects().empty());

    s.Load(base.Get());
    ASSERT_EQ(s.Objects().size(), 1u);
    EXPECT_EQ(RecordText(s.Objects()[0].name), QStringLiteral("Some object"));
    ASSERT_EQ(s.Channels().size(), 2u);
    EXPECT_EQ(RecordText(s.Channels()[1].name), QStringLiteral("Run"));
    EXPECT_EQ(s.ChannelIndex(), 1);  // the dynamic's channel
    const size_t common = AttrNames().Table(AttrTable::Common).count;
    // Channel 4 carries the discrete flag, so its attributes are the common table and the discrete
    // table together.
    EXPECT_EQ(s.Attributes().size(), common + AttrNames().Table(AttrTable::Discrete).count);

    // The browser fails for the channels (no library record selected): the
    // channel and attribute lists are emptied, the objects stay.
    selected = nullptr;
    s.SelectObject(0, base.Get());
    EXPECT_EQ(s.Objects().size(), 1u);
    EXPECT_TRUE(s.Channels().empty());
    EXPECT_TRUE(s.Attributes().empty());
    EXPECT_FALSE(s.HasChannelList());
}

TEST(TransformDialog, CentrePresetsFollowTheFormsEdges) {
    CTransDlgState s;
    CRectItem form;
    form.SetItemRect(Rect(10, 50, 31, 0));
    s.SetDynamic(std::make_unique<CRotateCtl>());
    s.SetForm(&form);
    // The width is odd: (10 + 31) / 2 is 20.5 and is cut to 20, while y is (50 + 0) / 2 = 25.
    EXPECT_EQ(s.PresetCentre(4), CPoint(20, 25));  // Middle
    EXPECT_EQ(s.PresetCentre(0), CPoint(10, 50));  // Left/Top: the top is the larger y
    EXPECT_EQ(s.PresetCentre(8), CPoint(31, 0));   // Right/Bott
    // The manual entry stands for a point set by hand, so there is no centre to compute and the
    // result is empty.
    EXPECT_FALSE(s.PresetCentre(CTransDlgState::kPresetManual));
    ASSERT_TRUE(s.ApplyPreset(4, nullptr));
    // PresetCentre gives absolute points, but the dynamic stores an offset from the form's left
    // top corner: 20 - 10 = 10 and 25 - 50 = -25.
    EXPECT_EQ(static_cast<CRotateCtl*>(s.Dynamic())->Centre(), CPoint(10, -25));
    // Cancelled drags go back to the saved centre.
    CRotateCtl shown;
    s.CopyPointTo(&shown);
    EXPECT_EQ(shown.Centre(), s.SavedCentre());
}

TEST(TransformDialog, TheVertexValueTakesOnlyNumbers) {
    CTransDlgState s;
    auto move = std::make_unique<CMoveCtl>();
    // SetVertexValue writes to the current vertex, so this decides that Path()[1] receives the
    // number.
    move->SetCurrentVertex(1);
    s.SetDynamic(std::move(move));
    auto* m = static_cast<CMoveCtl*>(s.Dynamic());
    s.vertexText = QStringLiteral("42.5");
    s.SetVertexValue();
    EXPECT_FLOAT_EQ(m->Path()[1].value, 42.5f);
    s.vertexText = QStringLiteral("x");
    // Text that is not a number leaves the vertex with its earlier 42.5 instead of storing 0.
    s.SetVertexValue();
    EXPECT_FLOAT_EQ(m->Path()[1].value, 42.5f);
}

// ----- markers -----

struct MarkerFixture {
    // The left top corner (100, 200) is the origin for the centres and path points in the marker
    // tests.
    CRectItem target;
    RecordingDC dc;
    int draws = 0;
    TransMarkerHost host;
    ScriptedPrompts prompts;
    MarkerFixture() {
        target.SetItemRect(Rect(100, 200, 200, 140));
        // Counts the redraws and sends them to the recording DC. The lambda holds this, and
        // host.prompts points at a member, so a fixture must not be copied or moved.
        host.draw = [this](const std::function<void(CDC&)>& draw) {
            ++draws;
            draw(dc);
        };
        host.prompts = &prompts;
        host.refusalText = QStringLiteral("Path must contain 2 points at least!");
    }
};

TEST(TransformMarkers, ACentreIsHitWithinTheMarkerAndDraggedUnderTheMouse) {
    MarkerFixture f;
    CRotateCtl r;
    r.SetDynamicTarget(&f.target);
    r.SetCentre({10, -20});  // absolute (110, 180)
    // Seven units from the centre in both directions still hits, while eight units to the right or
    // up misses.
    EXPECT_EQ(HitTransMarker(r, 117, 173), &r);
    EXPECT_EQ(HitTransMarker(r, 118, 180), nullptr);  // the right edge is out
    EXPECT_EQ(HitTransMarker(r, 110, 188), nullptr);
    BeginTransEdit(r, f.host, 117, 173, false, false);
    EXPECT_TRUE(r.IsEditing());
    // The centre lands under the mouse, without keeping the press's offset of 7: (150, 150) minus
    // the corner (100, 200) gives (50, -50).
    DragTransTo(r, f.host, 150, 150);
    EXPECT_EQ(r.Centre(), CPoint(50, -50));
    EXPECT_EQ(f.draws, 2);  // erased and drawn again
    EndTransEdit(r);
    EXPECT_FALSE(r.IsEditing());
    EXPECT_TRUE(r.State() & kMarkerState);

    // The marker is drawn with XOR and leaves the DC as it was.
    RecordingDC dc;
    const int rop = dc.GetROP2();
    DrawTransMarker(dc, r);
    EXPECT_EQ(dc.GetROP2(), rop);
    CRotateCtl alone;
    RecordingDC untouched;
    DrawTransMarker(untouched, alone);  // no target: nothing
    EXPECT_TRUE(untouched.Calls().empty());
    EXPECT_FALSE(dc.Calls().empty());
}

TEST(TransformMarkers, CtrlInsertsAndShiftRemovesPathVertices) {
    MarkerFixture f;
    CMoveCtl m;
    m.SetDynamicTarget(&f.target);
    m.SetPath({{0, 0, 0.0f}, {30, 0, 50.0f}});
    // Vertex 1 lies at (130, 200) absolute, two units left of the mouse. The hit test also makes
    // the vertex it finds current, and the insertion below works on that vertex.
    ASSERT_EQ(HitTransMarker(m, 132, 201), &m);
    EXPECT_EQ(m.CurrentVertex(), 1);
    // With Ctrl the current vertex is doubled and the copy becomes current, so the drag that
    // starts here pulls the copy away and leaves the old point in place.
    BeginTransEdit(m, f.host, 132, 201, true, false);
    EXPECT_EQ(m.Path(), (std::vector<CPathPoint>{{0, 0, 0.0f}, {30, 0, 50.0f}, {30, 0, 50.0f}}));
    EXPECT_EQ(m.CurrentVertex(), 2);
    EXPECT_TRUE(m.IsEditing());
    EndTransEdit(m);

    // Removing the first of three leaves vertex 0 current.
    m.SetCurrentVertex(0);
    BeginTransEdit(m, f.host, 100, 200, false, true);
    EXPECT_EQ(m.Path().size(), 2u);
    EXPECT_EQ(m.CurrentVertex(), 0);
    EXPECT_TRUE(f.prompts.ShownMessages().empty());
    // Two vertices are the least: refused, nothing changes.
    BeginTransEdit(m, f.host, 100, 200, false, true);
    EXPECT_EQ(m.Path().size(), 2u);
    // A refused removal must not start a drag either.
    EXPECT_FALSE(m.IsEditing());
    ASSERT_EQ(f.prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(f.prompts.ShownMessages()[0].text,
              QStringLiteral("Path must contain 2 points at least!"));
}

TEST(TransformMarkers, AMarkerDrawnTwiceLeavesThePictureAsItWas) {
    CRectItem target;
    target.SetItemRect(Rect(20, 60, 60, 20));
    CScaleCtl scale;
    CMoveCtl move;
    // Two vertices share the point (30, -30), so their markers fall on each other. The second
    // drawing has to undo that overlap too.
    move.SetPath({{0, 0, 0.0f}, {30, -30, 50.0f}, {30, -30, 60.0f}, {10, -35, 100.0f}});
    for (CTransCtl* d : {static_cast<CTransCtl*>(&scale), static_cast<CTransCtl*>(&move)}) {
        d->SetDynamicTarget(&target);
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(qRgb(40, 90, 200));
        const QImage before = image;
        {
            // The DC lives in a block of its own, so its painting on the image has ended before
            // the image is compared.
            PainterDC dc(&image);
            DrawTransMarker(dc, *d);
        }
        // Without this check a marker that drew nothing would pass the comparison after the second
        // drawing.
        EXPECT_NE(image, before);
        {
            PainterDC dc(&image);
            DrawTransMarker(dc, *d);
        }
        EXPECT_EQ(image, before);
    }
}

TEST(TransformMarkers, TheDefaultPathReachesPastTheTarget) {
    CRectItem target;
    target.SetItemRect(Rect(0, 100, 100, 40));  // 100 wide, bottom - top = -60
    CMoveCtl m;
    // The end point is the target's size plus 16 in both directions: 100 + 16 = 116 and -60 + 16 =
    // -44.
    FitDefaultPath(m, target);
    EXPECT_EQ(m.Path()[1].x, 116);
    EXPECT_EQ(m.Path()[1].y, -44);
    FitDefaultPath(m, target);  // no longer the default: unchanged
    EXPECT_EQ(m.Path()[1].x, 116);
}

}  // namespace
