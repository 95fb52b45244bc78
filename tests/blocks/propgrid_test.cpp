// The property grid without the window: the items a selection gets, the
// list's delivery of changes to its forms, the block's layout and its
// Apply.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "blocks/propertygrid.h"
#include "blocks/propgridblock.h"
#include "forms/buttonctl.h"
#include "forms/dyntextctl.h"
#include "items/rectitem.h"
#include "items/textitem.h"
#include "widgettest.h"

namespace {

// Keeps the order of the items, so comparing with an expected list checks their sequence as well
// as their presence.
std::vector<int32_t> Ids(const std::vector<SelectionProperty>& items) {
    std::vector<int32_t> out;
    for (const SelectionProperty& p : items) out.push_back(p.item.propertyId);
    return out;
}

// The pointer returned leads into the caller's vector and is good only while that vector exists
// unchanged. Null means that the selection does not offer the property.
const PropertyItem* Item(const std::vector<SelectionProperty>& items, int32_t id) {
    for (const SelectionProperty& p : items)
        if (p.item.propertyId == id) return &p.item;
    return nullptr;
}

// A stand-alone palette that makes the index readable in the colour: index 5 gives 0x050505 and
// index 7 gives 0x070707. This holds up to 255, where the index still fits in one byte.
uint32_t Grey(uint16_t index) {
    return 0x10101u * index;
}

TEST(PropertyGridSelection, ItemsAreTheKindsAllFormsTakeWithTheFirstFormsValues) {
    struct Case {
        const char* name;
        std::function<std::vector<std::unique_ptr<CSkvItem>>()> make;
        std::vector<int32_t> ids;
    };
    // The dynamic text and the rectangle get different foreground indexes, 5 and 7, so the value
    // shows whose colour was taken. With the text first it is 0x02050505, and with the rectangle
    // first 0x02070707.
    const auto dyntext = [] {
        auto t = std::make_unique<CCtlText>();
        t->SetColorIndex(true, 5, false);
        t->SetColorIndex(false, 6, false);
        return t;
    };
    const auto rect = [] {
        auto r = std::make_unique<CRectItem>();
        r->SetColorIndex(true, 7, false);
        return r;
    };
    // Turns several makers into one function that builds a fresh set of forms when called. The
    // makers are captured by copy because the inner lambda outlives this call, and the fold runs
    // from left to right, so the first maker yields forms[0].
    const auto list = [](auto... makers) {
        return [=] {
            std::vector<std::unique_ptr<CSkvItem>> out;
            (out.push_back(makers()), ...);
            return out;
        };
    };
    // The lists are intersections. A rectangle and a dynamic text share 1 and 2, but a static
    // text, a button and a rectangle together are left with 1 alone.
    const std::vector<Case> cases = {
        {"dynamic text and rectangle", list(dyntext, rect), {1, 2}},
        {"rectangle first", list(rect, dyntext), {1, 2}},
        // Font group with six children, no justification, and the tag.
        {"button and dynamic text",
         list([] { return std::make_unique<CButtonWin>(); }, dyntext),
         {1, 3, 4, 5, 6, 7, 8, 10, 12, 14, 15, 16}},
        {"two static texts",
         list([] { return std::make_unique<CText>(); }, [] { return std::make_unique<CText>(); }),
         {1, 3, 4, 5, 6, 7, 8, 10, 11}},
        {"two rectangles", list(rect, rect), {1, 2, 17, 18, 19, 20}},
        {"only the foreground in common",
         list([] { return std::make_unique<CText>(); },
              [] { return std::make_unique<CButtonWin>(); }, rect),
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto owned = c.make();
        std::vector<CSkvItem*> forms;
        for (const auto& f : owned) forms.push_back(f.get());
        const std::vector<SelectionProperty> items = SelectionProperties(forms, Grey);
        EXPECT_EQ(Ids(items), c.ids);
        if (const PropertyItem* fg = Item(items, 1)) {
            EXPECT_EQ(fg->value, 0x02000000u | Grey(forms[0]->GetColorIndex(true)));
            EXPECT_EQ(fg->editor, kEditorColour);
            EXPECT_EQ(fg->caption, QStringLiteral("Foreground color"));
        }
        if (const PropertyItem* font = Item(items, 3)) {
            // The group's value is the number of its children. Two static texts have 4 to 8, 10
            // and 11, which makes seven. The button with the dynamic text lacks 11, which makes
            // six.
            const bool button = std::string(c.name).find("button") != std::string::npos;
            EXPECT_EQ(font->value, button ? 6u : 7u);
        }
    }
}

TEST(PropertyGridSelection, TheTagShowsNoneForAValueTheFormsDoNotShare) {
    CCtlText a, b;
    a.SetSourceId(3);
    a.SetChannel(40);
    a.SetAttribute(2);
    b.SetSourceId(4);
    b.SetChannel(40);
    b.SetAttribute(2);
    const std::vector<SelectionProperty> items = SelectionProperties({&a, &b}, Grey);
    const PropertyItem* object = Item(items, kPropObject);
    const PropertyItem* channel = Item(items, kPropChannel);
    const PropertyItem* attribute = Item(items, kPropAttribute);
    ASSERT_TRUE(object && channel && attribute);
    EXPECT_EQ(object->object, -1);
    // The source ids 3 and 4 differ, so the object is given as -1, and the channel's item carries
    // the same -1 beside its own shared value of 40.
    EXPECT_EQ(channel->object, -1);
    EXPECT_EQ(channel->channel, 40);
    EXPECT_EQ(attribute->channel, 40);
    EXPECT_EQ(attribute->attribute, 2);
    EXPECT_EQ(Item(items, kPropTag)->flags, 4);
    EXPECT_EQ(object->flags, 6);
    EXPECT_EQ(channel->flags, 7);
    EXPECT_EQ(attribute->parentId, kPropTag);
}

TEST(PropertyGridBlock, TheApplyButtonSitsCentredUnderTheGrid) {
    const std::optional<PropsBlockLayout> layout = LayoutPropsBlock(200, 300, true, QSize(75, 23));
    ASSERT_TRUE(layout);
    // The free width is 200 - 75 = 125, and its half, 62.5, comes out as 63. The button stands on
    // the bottom edge at 300 - 23 = 277, which is also the height left for the grid.
    EXPECT_EQ(layout->button, QRect(63, 277, 75, 23));
    EXPECT_EQ(layout->grid, QSize(200, 277));
    EXPECT_EQ(LayoutPropsBlock(200, 300, false, QSize())->grid, QSize(200, 300));
    // Without any width or height there is no layout at all, so callers have to test the result
    // before they use it.
    EXPECT_FALSE(LayoutPropsBlock(0, 300, true, QSize(75, 23)));
    EXPECT_FALSE(LayoutPropsBlock(200, 0, true, QSize(75, 23)));
}

// A form that records what the list hands it and, for property 100,
// disables item 101.
class RecordingForm : public CRectItem {
public:
    std::vector<std::pair<int32_t, uint32_t>> taken;
    // Runs after the value is recorded and before the base class handles it, so a test can inspect
    // the state of things in the middle of a delivery.
    std::function<void()> onTake;
    HRESULT ApplyProperty(const PropertyItem& item) override {
        taken.emplace_back(item.propertyId, item.value);
        if (onTake) onTake();
        return CRectItem::ApplyProperty(item);
    }
    HRESULT UpdateDependentProperties(IPropertySource* source, IPropertyList* list) override {
        PropertyItem item;
        source->GetData(item);
        // Only the low byte counts as the check mark: 0 disables item 101 and anything else
        // enables it again.
        if (item.propertyId == 100) list->EnableItem(101, (item.value & 0xFF) != 0);
        return S_OK;
    }
};

PropertyItem Check(int32_t id, uint32_t value) {
    PropertyItem item;
    item.editor = kEditorCheck;
    item.propertyId = id;
    item.value = value;
    return item;
}

TEST(PropertyListState, ChangesReachEveryTargetAtOnceOrOnApply) {
    RecordingForm a, b;
    CPropertyListState state;
    int deliveries = 0;
    // Counts rounds of delivery, not forms: the first edit reaches both a and b but adds only one.
    state.beforeDelivery = [&] { ++deliveries; };
    state.AddItems(false, {Check(100, 1), Check(101, 0)});
    state.AddTargets({&a, &b});

    // Immediate: the change goes to both forms, and the form's dependency
    // disables item 101, whose edits are then refused.
    EXPECT_TRUE(state.Edit(100, Check(100, 0)));
    EXPECT_EQ(a.taken, (std::vector<std::pair<int32_t, uint32_t>>{{100, 0}}));
    EXPECT_EQ(b.taken, a.taken);
    EXPECT_FALSE(state.Find(101)->enabled);
    EXPECT_FALSE(state.Edit(101, Check(101, 1)));
    EXPECT_TRUE(state.IsModified());
    EXPECT_EQ(deliveries, 1);

    // Waiting for Apply: nothing until then, then every pending item once.
    state.SetImmediate(false);
    EXPECT_TRUE(state.Edit(100, Check(100, 1)));
    EXPECT_EQ(a.taken.size(), 1u);
    state.Apply();
    EXPECT_EQ(a.taken.back(), (std::pair<int32_t, uint32_t>{100, 1}));
    // The dependency is worked out again when the pending value goes out, so the 1 for item 100
    // lifts the block on item 101.
    EXPECT_TRUE(state.Find(101)->enabled);
    // Nothing is pending any more, so this second call neither reaches the forms nor counts as a
    // delivery.
    state.Apply();
    EXPECT_EQ(a.taken.size(), 2u);
    EXPECT_EQ(deliveries, 2);

    // Groups and unknown ids take no edits.
    PropertyItem group;
    group.propertyId = 50;
    state.AddItems(false, {group});
    EXPECT_FALSE(state.Edit(50, group));
    EXPECT_FALSE(state.Edit(999, group));
    state.Clear();
    EXPECT_TRUE(state.Entries().empty());
    EXPECT_TRUE(state.Targets().empty());
    EXPECT_FALSE(state.IsModified());
}

TEST(PropertyGridBlock, ApplyClearsTheModifiedFlagBeforeTheValuesGoOut) {
    EnsureApp();
    QWidget host;
    CPropsBlock block(nullptr);
    ASSERT_TRUE(block.CreateControls(CPropsBlock::kTemplateWithApply, &host));
    RecordingForm form;
    std::vector<bool> modifiedWhenTaken;
    // Notes the flag at the very moment the form receives a value. Reading it after the click
    // could not tell whether it was cleared before or after the delivery.
    form.onTake = [&] { modifiedWhenTaken.push_back(block.IsModified()); };
    int undoSteps = 0;
    block.beforeFirstChange = [&] { ++undoSteps; };
    // A real form's table goes to the grid; a face without one leaves it.
    CPropertyListState& state = block.Grid()->State();
    // Keeps the edit pending, so that the block is still modified when the button is clicked.
    state.SetImmediate(false);
    state.AddItems(false, {Check(100, 1)});
    state.AddTargets({&form});
    EXPECT_TRUE(state.Edit(100, Check(100, 0)));
    EXPECT_TRUE(block.IsModified());
    ASSERT_NE(block.ApplyButton(), nullptr);
    block.ApplyButton()->click();
    EXPECT_EQ(modifiedWhenTaken, std::vector<bool>{false});
    state.Edit(100, Check(100, 1));
    block.OnApply();
    EXPECT_EQ(undoSteps, 1);  // one step for the whole showing of the grid
    block.ShowFormProperties(&form, 0);
    EXPECT_EQ(state.Entries().size(), 1u);
    EXPECT_TRUE(block.LoadedFromForm());
    EXPECT_TRUE(block.Applicable());
    block.ShowFormProperties(&form, 1);
    EXPECT_FALSE(block.Applicable());
    block.DestroyControls();
    EXPECT_FALSE(block.IsModified());
}

TEST(PropertyGridEditors, TheEditorsOfASelectionChangeEveryForm) {
    EnsureApp();
    CText a, b;
    LOGFONT font;
    // A negative height in a LOGFONT is the character height without its sign, so -12 appears as
    // "12" in the size list and the next entry gives -13.
    font.lfHeight = -12;
    font.SetFaceName(QStringLiteral("Arial"));
    a.SetFont(font);
    b.SetFont(font);
    CPropertyGrid grid;
    CPropertyListState& state = grid.State();
    for (const SelectionProperty& p : SelectionProperties({&a, &b}, Grey))
        state.AddItems(p.fromListSource, {p.item});
    state.AddTargets({&a, &b});
    // The rows are built from the state, so the items have to be added before this call.
    grid.Rebuild();
    ASSERT_NE(grid.Row(kPropFontSize), nullptr);
    EXPECT_EQ(grid.Row(kPropFontSize)->parent(), grid.Row(kPropFont));
    EXPECT_EQ(grid.Row(kPropFontSize)->text(0), QStringLiteral("Size"));

    // The size list starts at the form's size; the next one down the list.
    // After each change the rows are built again from the event loop.
    const auto rebuilt = [&grid](int32_t id, QWidget* old) {
        // The editor must exist and be another widget than the old one. The old pointer is only
        // compared, never used, since its widget may be gone by then.
        return QTest::qWaitFor([&] { return grid.Editor(id) && grid.Editor(id) != old; });
    };
    auto* size = qobject_cast<QComboBox*>(grid.Editor(kPropFontSize));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->currentText(), QStringLiteral("12"));
    // Fetched before the size changes, because it serves as the old editor when waiting for the
    // rebuilt rows. The justification editor is noted in the same way before the click on italic.
    QWidget* italic = grid.Editor(kPropItalic);
    QTest::keyClick(size, Qt::Key_Down);
    EXPECT_EQ(a.Font().lfHeight, -13);
    EXPECT_EQ(b.Font().lfHeight, -13);

    ASSERT_TRUE(rebuilt(kPropItalic, italic));
    QWidget* justifyBefore = grid.Editor(kPropJustification);
    qobject_cast<QCheckBox*>(grid.Editor(kPropItalic))->click();
    EXPECT_EQ(a.Font().lfItalic, 1);
    EXPECT_EQ(b.Font().lfItalic, 1);

    ASSERT_TRUE(rebuilt(kPropJustification, justifyBefore));
    auto* justify = qobject_cast<QComboBox*>(grid.Editor(kPropJustification));
    ASSERT_NE(justify, nullptr);
    EXPECT_EQ(justify->currentText(), QStringLiteral("Left"));
    QTest::keyClick(justify, Qt::Key_Down);
    EXPECT_EQ(*a.GetJustification(), 1);
    EXPECT_EQ(*b.GetJustification(), 1);
}

}  // namespace
