/*
 * Turns a selection of forms, or one form's own property table, into items for the grid's state,
 * and passes the grid's changes on through callbacks. For a selection, each kind is first tested
 * against every form, then the kinds they share become items filled from the first form, and the
 * forms are attached as targets. Controls must be built before a show method can fill the grid;
 * without them only the mode flags change. Whether the Apply button exists decides both the layout
 * and whether a single form's changes wait. Resetting unhooks the callbacks and drops the widget
 * pointers, which the other methods test before use.
 */
#include "blocks/propgridblock.h"

#include <QPushButton>
#include <QResizeEvent>
#include <cstdlib>

#include "blocks/propertygrid.h"
#include "blocks/toolstylebar.h"
#include "items/ctl.h"
#include "items/skvitem.h"
#include "platform/gdi/cdc.h"

namespace {

constexpr ItemKind kKindButton = 203;
constexpr int32_t kFlagsGroup = 4;
constexpr int32_t kFlagsItem = 5;

// The kind doubles as the property id, so a parent id is simply the kind of the group item: the
// font's children pass 3, the tag's 12 and the line's 17.
PropertyItem KindItem(uint32_t kind, int32_t editor, int32_t flags, int32_t parent,
                      uint32_t value) {
    PropertyItem item;
    item.editor = editor;
    item.flags = flags;
    item.value = value;
    item.propertyId = int32_t(kind);
    item.parentId = parent;
    item.caption = PropertyKindCaption(kind);
    return item;
}

}  // namespace

QString PropertyKindCaption(uint32_t kind) {
    // Indexed directly by kind: kind 3 gives string 1169. The zero at 9 marks a kind without a
    // caption, and the range test has to come before the lookup.
    static constexpr uint32_t kIds[21] = {0,    1159, 1160, 1169, 1119, 1170, 1171,
                                          1172, 1173, 0,    1174, 1185, 1161, 1162,
                                          1163, 1164, 1165, 1166, 1167, 1168, 1184};
    if (kind == 0 || kind > 20 || kIds[kind] == 0) return QString();
    return CToolStyleBar::String(kIds[kind]);
}

// A failed SupportsProperty call counts as not supported. An empty list gives all = true, since 0
// equals 0, so callers have to rule that case out themselves.
KindSupport AllSupport(const std::vector<CSkvItem*>& forms, uint32_t kind) {
    KindSupport out;
    size_t count = 0;
    const CCtl* reference = nullptr;
    for (CSkvItem* form : forms) {
        bool supported = false;
        if (SUCCEEDED(form->SupportsProperty(kind, &supported)) && supported) {
            ++count;
            if (form->GetKind() == kKindButton) out.buttonSeen = true;
        }
        // Counting is already done above, so skipping here never affects all. Once a difference is
        // found, later forms need no comparison but are still counted.
        if (kind < kPropObject || kind > kPropAttribute || out.differs) continue;
        // The tag values are compared across the channel-bound forms only.
        const auto* ctl = dynamic_cast<const CCtl*>(form);
        // Forms that are not controls neither agree nor disagree. With fewer than two controls in
        // the list, differs therefore stays false.
        if (!ctl) continue;
        if (!reference) {
            reference = ctl;
            continue;
        }
        if (kind == kPropObject) out.differs = ctl->SourceId() != reference->SourceId();
        if (kind == kPropChannel) out.differs = ctl->Channel() != reference->Channel();
        if (kind == kPropAttribute) out.differs = ctl->Attribute() != reference->Attribute();
    }
    out.all = count == forms.size();
    return out;
}

std::vector<SelectionProperty> SelectionProperties(
    const std::vector<CSkvItem*>& forms, const std::function<uint32_t(uint16_t)>& palette) {
    std::vector<SelectionProperty> out;
    if (forms.empty()) return out;
    CSkvItem& first = *forms.front();
    const auto add = [&](PropertyItem item, bool fromListSource = false, int32_t listKind = 0) {
        out.push_back({std::move(item), fromListSource, listKind});
    };
    bool buttonInSelection = false;
    for (uint32_t k = 1; k <= 20; ++k) {
        const KindSupport support = AllSupport(forms, k);
        // Gathered before the support test, so a Button counts even when another form rejects the
        // kind. The flag carries over to later kinds, and the font case relies on it.
        buttonInSelection = buttonInSelection || support.buttonSeen;
        if (!support.all) continue;
        switch (k) {
            case kPropForeground:
            case kPropBackground: {
                const uint16_t index = first.GetColorIndex(k == kPropForeground);
                // The palette colour fills the low 24 bits under a fixed high byte: 0x000000FF
                // becomes 0x020000FF. The mask keeps a palette entry's own high byte out of the
                // marker. Without a palette function the colour part is 0.
                add(KindItem(k, kEditorColour, kFlagsItem, 0,
                             0x02000000u | (palette ? palette(index) & 0x00FFFFFFu : 0u)));
                break;
            }
            case kPropFont: {
                const LOGFONT* font = first.GetFontRecord();
                if (!font) break;
                // GetJustification returns a pointer that may be null, and this test is what makes
                // the dereference further down valid. One Button in the selection is enough to
                // drop the justification item.
                const bool justify = first.GetJustification() && !buttonInSelection;
                add(KindItem(k, kEditorGroup, kFlagsItem, 0, buttonInSelection ? 6 : 7));
                PropertyItem face = KindItem(kPropFontFace, kEditorText, kFlagsItem, 3, 0);
                face.text = font->FaceName();
                face.listCode = -1;
                face.valueCode = -1;
                add(face);
                // A LOGFONT height is negative when it means character height, so -13 is shown as
                // 13. Widening to 64 bits first keeps the lowest 32-bit value from overflowing
                // when its sign is dropped.
                PropertyItem size = KindItem(kPropFontSize, kEditorFontNumber, kFlagsItem, 3,
                                             uint32_t(std::llabs(int64_t(font->lfHeight))));
                size.listCode = -2;
                add(size);
                PropertyItem weight = KindItem(kPropFontWeight, kEditorFontNumber, kFlagsItem, 3,
                                               uint32_t(font->lfWeight));
                weight.valueCode = -2;
                add(weight);
                for (auto [kind, byte] : {std::pair{kPropItalic, font->lfItalic},
                                          std::pair{kPropUnderline, font->lfUnderline},
                                          std::pair{kPropStrikeOut, font->lfStrikeOut}}) {
                    PropertyItem check = KindItem(kind, kEditorCheck, kFlagsItem, 3, byte);
                    check.valueCode = -3;
                    add(check);
                }
                if (justify) {
                    PropertyItem j =
                        KindItem(kPropJustification, 2, kFlagsItem, 3, *first.GetJustification());
                    j.listCode = -3;
                    j.valueCode = -6;
                    add(j);
                }
                break;
            }
            // The object, channel and attribute kinds have no case of their own in this switch;
            // their items are added here, under the tag group.
            case kPropTag: {
                add(KindItem(k, kEditorGroup, kFlagsGroup, 0, 3));
                // A value the forms do not share shows as none (-1).
                const auto* ctl = dynamic_cast<const CCtl*>(&first);
                // Each of the three values is tested on its own: two controls on the same source
                // with channels 3 and 5 keep the object but get channel -1. If the first form is
                // not a control, all three are -1, whatever the other forms hold.
                const auto common = [&](uint32_t kind, int32_t value) {
                    return ctl && !AllSupport(forms, kind).differs ? value : -1;
                };
                const int32_t object = common(kPropObject, ctl ? ctl->SourceId() : 0);
                const int32_t channel = common(kPropChannel, ctl ? ctl->Channel() : 0);
                const int32_t attribute = common(kPropAttribute, ctl ? ctl->Attribute() : 0);
                // Each item carries the values its list depends on: the channel list needs the
                // object, and the attribute list needs both object and channel. Levels below the
                // item's own stay -1.
                PropertyItem o = KindItem(kPropObject, kEditorObjectList, 6, 12, 0);
                o.object = object;
                o.channel = -1;
                o.attribute = -1;
                add(o, true);
                PropertyItem c = KindItem(kPropChannel, kEditorChannelList, 7, 12, 0);
                c.object = object;
                c.channel = channel;
                c.attribute = -1;
                add(c, true);
                PropertyItem a = KindItem(kPropAttribute, kEditorAttributeList, kFlagsItem, 12, 0);
                a.object = object;
                a.channel = channel;
                a.attribute = attribute;
                add(a, true);
                break;
            }
            case kPropLine:
                add(KindItem(k, kEditorGroup, kFlagsItem, 0, 2));
                break;
            case kPropLineStyle:
                add(KindItem(k, kEditorPenStyle, kFlagsItem, 17, first.LineStyle()), false, -4);
                break;
            case kPropLineWidth:
                add(KindItem(k, kEditorInteger, kFlagsItem, 17, first.LineWidth()));
                break;
            case kPropFillStyle:
                // A null style byte means the first form has no fill style to show, so the item is
                // left out even though every form accepts the kind.
                if (const uint8_t* fill = first.GetStyleByte())
                    add(KindItem(k, kEditorFillStyle, kFlagsItem, 0, *fill), false, -5);
                break;
            default:
                break;
        }
    }
    return out;
}

// The button sits centred at the bottom and the grid gets the height above it. For 160 x 171 with
// a 75 x 23 button, the button goes to x = 80 - 37 = 43, y = 148, and the grid becomes 160 x 148.
std::optional<PropsBlockLayout> LayoutPropsBlock(int cx, int cy, bool hasButton, QSize button) {
    if (cx == 0 || cy == 0) return std::nullopt;
    PropsBlockLayout out;
    if (hasButton) {
        out.button = QRect(cx / 2 - button.width() / 2, cy - button.height(), button.width(),
                           button.height());
        cy -= button.height();
    }
    out.grid = QSize(cx, cy);
    return out;
}

// ----- CPropsBlock -----

CPropsBlock::CPropsBlock(CToolStyleBar* bar) : CStyleBlock(kTemplateGrid, bar) {}

bool CPropsBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplateGrid && templateId != kTemplateWithApply) return false;
    m_grid = new CPropertyGrid(this);
    m_grid->setObjectName(QString::number(kGridId));
    m_grid->SetPalette(Palette());
    if (Bar()) m_grid->SetPrompts(&Bar()->Prompts());
    m_grid->show();
    // Null stands for the template without the button; ShowFormProperties and resizeEvent both
    // read it that way.
    m_apply = nullptr;
    if (templateId == kTemplateWithApply) {
        m_apply = new QPushButton(CToolStyleBar::String(1090), this);
        m_apply->setObjectName(QString::number(kApplyId));
        m_apply->resize(75, 23);
        connect(m_apply, &QPushButton::clicked, this, &CPropsBlock::OnApply);
        m_apply->show();
    }
    // Dialog units of the templates, at the usual 8-point dialog font.
    resize(templateId == kTemplateWithApply ? QSize(160, 171) : QSize(160, 160));
    // Cleared only here, so refilling the grid on the same controls does not call
    // beforeFirstChange again.
    m_undoRecorded = false;
    Connect();
    return true;
}

void CPropsBlock::Connect() {
    CPropertyListState& state = m_grid->State();
    state.beforeDelivery = [this] {
        if (m_undoRecorded) return;
        // Set before the callback runs, so a delivery started from inside it cannot record a
        // second undo step. The callbacks are looked up at delivery time and may be assigned after
        // the controls are built.
        m_undoRecorded = true;
        if (beforeFirstChange) beforeFirstChange();
    };
    state.afterDelivery = [this] {
        if (afterChange) afterChange();
    };
}

void CPropsBlock::FollowArea(QWidget* area) {
    // At most one area is watched at a time. The QPointer turns null when the area is destroyed,
    // so a dead widget is never touched here; passing null just stops following.
    if (m_area) m_area->removeEventFilter(this);
    m_area = area;
    if (area) area->installEventFilter(this);
}

bool CPropsBlock::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_area && event->type() == QEvent::Resize && HasControls()) {
        // Each side has a floor of 160: an area of 120 x 300 gives 160 x 300. The parent is
        // resized along with the block so that it is large enough to hold it.
        const QSize size = m_area->size().expandedTo(QSize(160, 160));
        if (QWidget* content = parentWidget()) content->resize(size);
        resize(size);
    }
    return CStyleBlock::eventFilter(watched, event);
}

void CPropsBlock::ResetContents() {
    FollowArea(nullptr);
    if (m_grid) {
        // The callbacks capture this block, so they are removed before the state is cleared and
        // nothing can call back during the teardown.
        m_grid->State().beforeDelivery = nullptr;
        m_grid->State().afterDelivery = nullptr;
        m_grid->State().Clear();
    }
    m_grid = nullptr;
    m_apply = nullptr;
}

void CPropsBlock::resizeEvent(QResizeEvent* event) {
    CStyleBlock::resizeEvent(event);
    if (!m_grid) return;
    const std::optional<PropsBlockLayout> layout =
        LayoutPropsBlock(event->size().width(), event->size().height(), m_apply != nullptr,
                         m_apply ? m_apply->size() : QSize());
    if (!layout) return;
    if (m_apply) m_apply->setGeometry(layout->button);
    // Only the size changes; the grid keeps its current position.
    m_grid->setGeometry(QRect(m_grid->pos(), layout->grid));
}

void CPropsBlock::ShowFormProperties(IItemStyle* face, uint8_t mode) {
    std::vector<PropertyItem> table;
    // Anything but S_OK, or an empty table, leaves the grid's present contents alone, while the
    // two mode fields below are still set.
    if (face && m_grid && face->GetPropertyTable(&table) == S_OK && !table.empty()) {
        CPropertyListState& state = m_grid->State();
        state.Clear();
        state.SetChannelBase(m_base);
        // With an Apply button the changes wait for OnApply; without one they are delivered at
        // once.
        state.SetImmediate(m_apply == nullptr);
        state.AddItems(false, table);
        state.AddTargets({face});
        m_grid->Rebuild();
    }
    m_loadedFromForm = true;
    m_newFormMode = mode;
}

void CPropsBlock::ShowSelectionProperties(const std::vector<CSkvItem*>& forms) {
    if (!m_grid) {
        m_loadedFromForm = false;
        return;
    }
    CPropertyListState& state = m_grid->State();
    state.Clear();
    state.SetChannelBase(m_base);
    state.SetImmediate(true);
    const PaletteRef palette = Palette();
    const auto rgb = [&palette](uint16_t index) -> uint32_t {
        // An index beyond the palette, or a missing palette, gives 0 instead of reading out of
        // bounds.
        return palette && index < palette->colors.size() ? palette->colors[index] : 0u;
    };
    for (const SelectionProperty& p : SelectionProperties(forms, rgb)) {
        // Items go in one at a time because the list-source flag applies to a whole AddItems call.
        // The list kind follows, since SetListKind needs the item to exist already.
        state.AddItems(p.fromListSource, {p.item});
        if (p.listKind) state.SetListKind(p.item.propertyId, p.listKind);
    }
    std::vector<IItemStyle*> faces(forms.begin(), forms.end());
    state.AddTargets(faces);
    m_grid->Rebuild();
    m_loadedFromForm = false;
}

void CPropsBlock::OnApply() {
    if (!m_grid) return;
    // Clearing comes first, so a modified mark set while the changes are being delivered is not
    // wiped out afterwards.
    ClearModified();
    m_grid->State().Apply();
}

// The flag lives in the grid's state, so a block without controls reports no changes, and setting
// or clearing it then does nothing.
bool CPropsBlock::IsModified() const {
    return m_grid && m_grid->State().IsModified();
}

void CPropsBlock::ClearModified() {
    if (m_grid) m_grid->State().ClearModified();
}

void CPropsBlock::SetModified() {
    if (m_grid) m_grid->State().SetModified();
}
