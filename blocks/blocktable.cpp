/*
 * Works out which property blocks the style bar shows for a form type, and with which settings,
 * templates and values to load. ShowBlocksForType runs one Selection: the type is normalised,
 * ByType fills the block mask and the load bits, Templates picks the template numbers, and Place
 * turns the mask into an ordered list. The steps share one BlockLayout and depend on their order,
 * since Templates and Place read the mask and the final type that ByType leaves behind. The lookup
 * functions at the end use the same row table, so bits and names stay in step with the block ids.
 */
#include "blocks/blocktable.h"

#include "blocks/stylechoices.h"
#include "shell/stylesource.h"

namespace {

struct BlockRow {
    uint32_t bit;
    const char* name;
};

// Indexed by the BlockId value, so the rows must stand in the order of the enum; a swapped pair
// would compile and give both blocks the wrong bit and name. Trend and TrendCurves share 0x400, so
// adding, removing or testing one does the same for the other.
constexpr BlockRow kRows[kBlockCount] = {
    {0x8000000, "PropertyGrid"},
    {0x1, "Line"},
    {0x4, "Pen"},
    {0x80000000, "Orientation"},
    {0x2, "Fill"},
    {0x200000, "Bevel"},
    {0x20, "BlinkColor"},
    {0x40, "TextFile"},
    {0x80, "BitmapFile"},
    {0x800000, "Metafile"},
    {0x100, "Text"},
    {0x2000000, "MultiBar"},
    {0x8, "Binding"},
    {0x10000000, "Mask"},
    {0x20000, "Volume"},
    {0x10000, "ScaleRange"},
    {0x200, "Actions"},
    {0x40000000, "Menu"},
    {0x1000000, "Dynamics"},
    {0x400, "Trend"},
    {0x400, "TrendCurves"},
    {0x800, "BarFill"},
    {0x1000, "Alarms"},
    {0x2000, "Ranges"},
    {0x4000, "Threshold"},
    {0x400000, "ScreenRef"},
    {0x8000, "Object"},
    {0x40000, "RunningLine"},
    {0x80000, "Video"},
    {0x100000, "FreeForms"},
    {0x4000000, "Tooltip"},
};

constexpr uint32_t Bit(BlockId b) {
    return kRows[int(b)].bit;
}

// One of the two bits is enough: 0x4001 gives false, 0x4005 gives true.
constexpr bool IsTextMode(uint16_t flags) {
    return (flags & 0x4) || (flags & 0x8);
}

// One answer in the making. It keeps references to the query and the choices, so it must not
// outlive them, and Run is meant to be called once, because the settings gathered in m_out are not
// reset between runs.
class Selection {
public:
    Selection(const BlockQuery& q, const CStyleChoices& c)
        : m_q(q), m_c(c), m_form(q.form), m_loading(q.form && !q.applying) {}

    BlockLayout Run() {
        // The tooltip block is the default for each type. A case that does not want it must call
        // Remove, or Only, which replaces the whole mask and so also drops the Dynamics block
        // added on the next line.
        m_out.mask = Bit(BlockId::Tooltip);
        if (m_loading) Add(BlockId::Dynamics);
        uint16_t type = Normalise(m_q.type);
        m_out.converting = false;
        // A type without blocks leaves an empty mask and an empty place list, and the layout's
        // type stays 0 because it is assigned only after this test.
        if (!ByType(type)) {
            m_out.mask = 0;
            m_out.place.clear();
            m_out.shown = false;
            return m_out;
        }
        // The type is taken from m_type, not from the local variable, because ByType may pass one
        // type on to another: type 206 with colour alarm kind 707 and no form ends as 207.
        m_out.type = m_type;
        // Applying gives most kinds the bar's pen and fill colours: editing
        // such a form starts from its own, whichever blocks show them.
        if (TakesSourceColors(m_q.type)) Load(kLoadPenColor | kLoadFillColor);
        // The mask block accompanies the binding block, except for types 243 and 210. This has to
        // wait until ByType has decided whether there is a binding at all.
        if (Has(BlockId::Binding) && m_type != 243 && m_type != 210) Add(BlockId::Mask);
        Templates();
        Place();
        m_out.shown = true;
        return m_out;
    }

private:
    void Add(BlockId b) { m_out.mask |= Bit(b); }
    void Remove(BlockId b) { m_out.mask &= ~Bit(b); }
    // Starts the mask afresh, so Tooltip and Dynamics are lost unless listed. That is why cases
    // such as 160, 211 and 212 add Dynamics again while loading.
    void Only(std::initializer_list<BlockId> blocks) {
        m_out.mask = 0;
        for (BlockId b : blocks) Add(b);
    }
    bool Has(BlockId b) const { return (m_out.mask & Bit(b)) != 0; }
    // Load bits are recorded only when a form is selected and the bar is not applying; otherwise
    // the values in the bar would be overwritten by those of the form it is writing to.
    void Load(uint32_t bits) {
        if (m_loading) m_out.loads |= bits;
    }
    // The conversion prompt: shown while nothing is selected, else cleared.
    void Prompt(uint32_t id) { m_out.prompt = m_q.viewHasSelection ? 0u : id; }

    // Replaces a general type by the specific one that the bar's choices call for. For example,
    // 142 with polyline kind 525 becomes 169, and 163 becomes whatever type the linked file has.
    uint16_t Normalise(uint16_t type) {
        if (type == 142) {
            if (m_c.polylineKind == 525) type = 169;
            if (m_c.polylineKind == 526) type = 170;
        }
        if (type == 163) type = m_c.GetLinkedFileType();
        // The bar choice turns 201 into 241 only for a new form; a selected form of type 201 keeps
        // its type whatever the choice says.
        if (type == 201 && m_c.barKind == 703 && !m_form) type = 241;
        if (type == 237) {
            // Cleared before the free-form kind is tested, so the setting holds both for 237 and
            // for the 243 it may become.
            m_out.bindingShowsCheck = false;
            if (m_c.freeFormKind == 540) type = 243;
        }
        return type;
    }

    // The selected form's own flags win over the bar's choice, so the blocks describe the form and
    // not the last setting used.
    uint16_t GraphicAlarmFlags() const {
        return m_form ? m_form->graphicAlarmFlags : m_c.GetGraphicAlarmFlags();
    }

    // False for a type without blocks.
    bool ByType(uint16_t type) {
        // Set on each entry, so a case that hands over with return ByType(...) leaves the type it
        // ended on, which Templates later reads.
        m_type = type;
        switch (type) {
            case 130:
                Add(BlockId::Line);
                Load(kLoadPenColor | kLoadPen);
                return true;
            case 169:
                m_out.linePenStyleEnabled = false;
                [[fallthrough]];
            case 142:
            case 143:
            case 170: {
                Add(BlockId::Line);
                // Type 170 is filled in every case; for the others the form's fill-style byte
                // decides, or the closed-figure choice when there is no form. A form of type 142
                // with byte 0xFF gets the Line block alone, yet its fill colour is still loaded;
                // just the fill style is left out.
                const bool filled =
                    type == 170 || (m_form ? m_form->fillStyleByte != 0xFF : m_c.closedFigure);
                if (filled) Add(BlockId::Fill);
                if (type == 170) m_out.fillShowsStyle = false;
                Load(kLoadFillColor | kLoadPenColor | kLoadPen |
                     (filled ? uint32_t(kLoadFillStyle) : 0u));
                return true;
            }
            case 144:
                Remove(BlockId::Tooltip);
                Add(BlockId::Line);
                Add(BlockId::Fill);
                Load(kLoadFillStyle | kLoadFillColor | kLoadPenColor | kLoadPen);
                return true;
            case 157:
                // A Rectangle form is a rectangle whatever the frame choice;
                // the choice decides only what a new form is.
                if (!m_form && (m_c.frameKind == 3040 || m_c.frameKind == 3041)) {
                    // The type is changed by hand instead of through ByType(133), because that
                    // case would also add the Dynamics block, which a new form does not get here.
                    m_type = 133;
                    Only({BlockId::Tooltip, BlockId::Bevel});
                    return true;
                }
                Add(BlockId::Line);
                Add(BlockId::Fill);
                Load(kLoadFillStyle | kLoadFillColor | kLoadPenColor | kLoadPen);
                return true;
            case 133:
                Only({BlockId::Tooltip, BlockId::Dynamics, BlockId::Bevel});
                return true;
            case 132:
                Remove(BlockId::Tooltip);
                Add(BlockId::Orientation);
                Add(BlockId::Pen);
                Add(BlockId::Text);
                m_out.textMultiLine = true;
                Load(kLoadFont | kLoadJustify | kLoadPenColor | kLoadText);
                return true;
            case 158:
                Remove(BlockId::Tooltip);
                Add(BlockId::Pen);
                Add(BlockId::TextFile);
                Load(kLoadFont | kLoadJustify | kLoadPenColor);
                return true;
            case 159:
                Add(BlockId::BitmapFile);
                return true;
            case 161:
                // m_loading implies a form, so the pointer needs no test of its own. While
                // applying, a form without media passes and gets its blocks.
                if (m_loading && !m_form->hasMedia) return false;
                Add(BlockId::Metafile);
                return true;
            case 160:
                Only({BlockId::Tooltip, BlockId::Volume});
                if (m_loading) Add(BlockId::Dynamics);
                return true;
            case 203: {
                // Overwrites the default of true, so a button that is not a soft button restricts
                // the value kinds. Pressing is allowed only together with all value kinds.
                m_out.actionsAllowAllValueKinds = m_c.IsSoftButton();
                if (m_out.actionsAllowAllValueKinds) m_out.actionsAllowPress = true;
                Add(BlockId::Binding);
                Add(BlockId::Actions);
                const bool text = m_form ? m_form->textButton : m_c.IsTextButton();
                if (text) {
                    m_out.penHidesJustify = true;
                    Add(BlockId::Pen);
                    Add(BlockId::Text);
                    // Loads the colour into the pen block alone, unlike the kLoadPenColor bit that
                    // most text types use.
                    Load(kLoadFont | kLoadText | kLoadPenBlockColor);
                } else {
                    Add(BlockId::BitmapFile);
                }
                return true;
            }
            case 200:
                Add(BlockId::Pen);
                Add(BlockId::Binding);
                Add(BlockId::BlinkColor);
                Add(BlockId::Actions);
                Load(kLoadFont | kLoadJustify | kLoadPenColor | kLoadTooltip);
                return true;
            case 201:
                // A Bars form is a bar whatever the bar choice.
                if (!m_form && m_c.barKind == 702) {
                    // Has to be set before the hand-over: case 205 does not turn it on itself, so
                    // choosing 205 directly leaves converting false.
                    m_out.converting = true;
                    return ByType(205);
                }
                m_out.barFillShowsStyle = true;
                m_out.converting = false;
                Add(BlockId::Binding);
                Add(BlockId::BarFill);
                Add(BlockId::ScaleRange);
                return true;
            case 205:
                Add(BlockId::Binding);
                Add(BlockId::BarFill);
                Add(BlockId::ScaleRange);
                if (m_form) m_out.converting = false;
                Prompt(1079);
                m_out.barFillShowsStyle = true;
                return true;
            case 206:
                if (!m_form) m_out.converting = true;
                Add(BlockId::Binding);
                Add(BlockId::Alarms);
                Prompt(1078);
                // The bits added above are also wanted by 207, so handing over this late does no
                // harm. What changes is m_type, which makes Templates choose 3008 for the alarms
                // block.
                if (!m_form && m_c.colorAlarmKind == 707) return ByType(207);
                Add(BlockId::Actions);
                return true;
            case 207:
                if (!m_form) m_out.converting = true;
                Prompt(1078);
                Add(BlockId::Binding);
                Add(BlockId::Alarms);
                Add(BlockId::Actions);
                return true;
            case 208:
                // Tested before anything is added, so that Ranges does not remain in the mask
                // beside the Threshold block of type 209.
                if (GraphicAlarmFlags() & 0x8000) return ByType(209);
                Add(BlockId::Binding);
                Add(BlockId::Ranges);
                Add(BlockId::Actions);
                TextModeFill();
                return true;
            case 209:
                Add(BlockId::Binding);
                Add(BlockId::Threshold);
                Add(BlockId::Actions);
                TextModeFill();
                return true;
            case 210:
                if (m_loading) {
                    Only({BlockId::Object});
                    // A selected object has a binding only if its type is 2 or it takes arguments.
                    // Without loading, the binding is shown regardless, as there may be no form to
                    // ask.
                    if (m_form->objectType == 2 || m_form->objectArguments != 0)
                        Add(BlockId::Binding);
                    Add(BlockId::Dynamics);
                } else {
                    Only({BlockId::Binding, BlockId::Object});
                }
                Remove(BlockId::Tooltip);
                return true;
            case 211:
                Only({BlockId::Tooltip, BlockId::RunningLine, BlockId::Binding});
                if (!m_form) {
                    m_out.converting = true;
                    // Written directly and not through Prompt, so the text shows even when the
                    // view has a selection.
                    m_out.prompt = 1131;
                }
                if (m_loading) Add(BlockId::Dynamics);
                return true;
            case 212:
                Only({BlockId::Video, BlockId::Binding});
                if (m_loading) Add(BlockId::Dynamics);
                return true;
            case 213:
                Remove(BlockId::Tooltip);
                Add(BlockId::ScreenRef);
                Add(BlockId::Binding);
                return true;
            case 237:
                Only({BlockId::FreeForms, BlockId::Binding});
                return true;
            case 243:
                Only({BlockId::Menu, BlockId::Actions, BlockId::Binding});
                return true;
            case 241:
                m_out.converting = false;
                Add(BlockId::MultiBar);
                Add(BlockId::ScaleRange);
                // Replaces the default 3024, so the scale block beside MultiBar is made from a
                // template of its own.
                m_out.scaleRangeTemplate = 3213;
                return true;
            case 202: {
                const uint8_t kind = m_form ? m_form->trendKind : m_c.GetTrendKind();
                if (kind == 3 || kind == 4) return false;  // a control's own pages
                Only({BlockId::Trend, BlockId::TrendCurves});
                m_out.trendTemplate = kind == 0 ? 3003 : 3028;
                return true;
            }
            case 242:
                // The inequality belongs to the second branch only. A selected form with activeX
                // set has no blocks here; without a form, a device kind other than 1 has none.
                if (m_form ? m_form->activeX : m_c.GetDeviceKind() != 1) return false;
                Only({BlockId::PropertyGrid});
                return true;
            case kTypeSeveralForms:
                Only({BlockId::PropertyGrid});
                return true;
            default:
                // 240 shows the control's own pages; others have no blocks.
                return false;
        }
    }

    // Adds a fill block for the colour alone when the alarm flags contain a text mode. Types 208
    // and 209 share it; flags of 0x8 add Fill with its style hidden, flags of 0x1 add nothing.
    void TextModeFill() {
        const uint16_t flags = GraphicAlarmFlags();
        if (!IsTextMode(flags)) return;
        Add(BlockId::Fill);
        m_out.fillShowsStyle = false;
        Load(kLoadPenColor | kLoadFillColor);
    }

    // Picks templates for all the variable blocks, including those not in the mask, whose numbers
    // are then simply not used. It must run before Place, which looks at the object template.
    void Templates() {
        m_out.bindingTemplate = m_q.screenKind == 1 ? 3017 : m_q.screenKind == 2 ? 3018 : 1037;
        // The binding stays in the mask and in the place list when the menu block is present; this
        // flag alone tells the bar to hide it.
        m_out.bindingHidden = Has(BlockId::Menu) && Has(BlockId::Binding);
        if (m_type == 207) {
            m_out.alarmsTemplate = 3008;
        } else {
            const uint8_t kind = m_form ? m_form->alarmKind : m_c.GetColorAlarmKind();
            m_out.conditionExtended = kind == 3;
            m_out.alarmsTemplate = kind == 3 ? 3007 : 3006;
        }
        const uint16_t flags = GraphicAlarmFlags();
        m_out.rangesTemplate = (flags & 0x1) ? 3010 : 3058;
        const bool pictures = flags & 0x1, bits = flags & 0x4000;
        // The four combinations of flags 0x1 and 0x4000 each have a template: both give 3012, 0x1
        // alone 3013, 0x4000 alone 3015, neither 3014.
        m_out.thresholdTemplate = pictures && bits ? 3012 : pictures ? 3013 : bits ? 3015 : 3014;
        // A selected object of type 0 gets template 0, which Place takes as a sign to skip the
        // block.
        m_out.objectTemplate = m_form ? (m_form->objectType != 0 ? 3020 : 0) : 3019;
        m_out.propsTemplate = m_form ? 3174 : 3164;
        m_out.bevelFlag0 = m_c.frameKind == 3040;
    }

    // Walks the ids in enum order, which is the order from top to bottom. A block skipped here,
    // such as Dynamics on a screen of kind 2, keeps its bit in the mask, so the mask may hold more
    // than is placed. The two trend blocks are both placed because their shared bit is set for
    // either.
    void Place() {
        for (int i = 0; i < kBlockCount; ++i) {
            const BlockId b = BlockId(i);
            if (!Has(b)) continue;
            if (b == BlockId::Dynamics && m_q.screenKind == 2) continue;
            if (b == BlockId::Object && m_out.objectTemplate == 0) continue;
            // The grid fills the bar alone.
            if (Has(BlockId::PropertyGrid) && b != BlockId::PropertyGrid) continue;
            m_out.place.push_back(b);
        }
    }

    const BlockQuery& m_q;
    const CStyleChoices& m_c;
    const BlockFormFacts* m_form;
    const bool m_loading;
    uint16_t m_type = 0;
    BlockLayout m_out;
};

}  // namespace

uint32_t BlockBit(BlockId block) {
    return Bit(block);
}

const char* BlockName(BlockId block) {
    return kRows[int(block)].name;
}

// Fixed blocks have a constant template and variable ones return the field that Templates filled
// in. The block is not checked against the mask, so a template comes back for one that is not
// shown as well.
uint16_t BlockLayout::TemplateOf(BlockId block) const {
    switch (block) {
        case BlockId::PropertyGrid:
            return propsTemplate;
        case BlockId::Line:
            return 168;
        case BlockId::Pen:
            return 1032;
        case BlockId::Orientation:
            return 3212;
        case BlockId::Fill:
            return 1035;
        case BlockId::Bevel:
            return 3042;
        case BlockId::BlinkColor:
            return 1038;
        case BlockId::TextFile:
            return 1049;
        case BlockId::BitmapFile:
            return 1050;
        case BlockId::Metafile:
            return 3065;
        case BlockId::Text:
            return textMultiLine ? 3127 : 1051;
        case BlockId::MultiBar:
            return 3125;
        case BlockId::Binding:
            return bindingTemplate;
        case BlockId::Mask:
            return 3168;
        case BlockId::Volume:
            return 3027;
        case BlockId::ScaleRange:
            return scaleRangeTemplate;
        case BlockId::Actions:
            // The actions block takes another template when it stands with the menu block, so the
            // answer depends on the finished mask.
            return (mask & BlockBit(BlockId::Menu)) ? 3180 : 3184;
        case BlockId::Menu:
            return 3181;
        case BlockId::Dynamics:
            return 3090;
        case BlockId::Trend:
            return trendTemplate;
        case BlockId::TrendCurves:
            return 2042;
        case BlockId::BarFill:
            return 3005;
        case BlockId::Alarms:
            return alarmsTemplate;
        case BlockId::Ranges:
            return rangesTemplate;
        case BlockId::Threshold:
            return thresholdTemplate;
        case BlockId::ScreenRef:
            return 3063;
        case BlockId::Object:
            return objectTemplate;
        case BlockId::RunningLine:
            return 211;
        case BlockId::Video:
            return 3037;
        case BlockId::FreeForms:
            return 237;
        case BlockId::Tooltip:
            return 3135;
    }
    // Reached only with a value outside the enum, as each block has its case. Leaving out a
    // default lets the compiler warn when a new block is not handled.
    return 0;
}

BlockLayout ShowBlocksForType(const BlockQuery& query, const CStyleChoices& choices) {
    return Selection(query, choices).Run();
}
