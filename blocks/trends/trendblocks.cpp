/*
 * Keeps the two trend pages alive for the style bar and routes its requests to them. The bar's
 * table entries are mapped to a page in Block, HasBlock and ApplyToItem, which answer differently
 * for entries that belong elsewhere. A selected trend is read into both pages by Load and written
 * back one page at a time by ApplyToItem. SetSources gives the curves page its channel base and a
 * function that turns a curve's ids into names to show.
 */
#include "blocks/trends/trendblocks.h"

#include "blocks/trends/trendcurvesblock.h"
#include "blocks/trends/trendsettingsblock.h"
#include "forms/trends/trendctl.h"
#include "items/objectctl.h"
#include "project/screen.h"
#include "shell/attributenames.h"
#include "suite/channelserver.h"

CTrendBlocks::CTrendBlocks(CToolStyleBar* bar)
    : m_settings(std::make_unique<CTrendBlock>(bar)),
      m_curves(std::make_unique<CTrendCurvesBlock>(bar)) {
    m_settings->setObjectName(QStringLiteral("TrendBlock"));
    m_curves->setObjectName(QStringLiteral("TrendCurvesBlock"));
    // The page's background shows behind the curves' samples at once.
    m_settings->SetBackgroundHook([this](uint16_t colour) { m_curves->SetBackground(colour); });
}

CTrendBlocks::~CTrendBlocks() = default;

void CTrendBlocks::SetSources(std::function<IChannelBase*()> base,
                              std::function<CScreen*()> screen) {
    m_curves->SetChannelBaseSource(base);
    // The sources are captured by value, so the lookup outlives this call; each name request asks
    // them anew for the current screen and base.
    m_curves->SetBindingNames([base, screen](const CTrendCurve& curve) {
        CurveBindingText text;
        const uint8_t attribute = curve.Attribute();
        const CScreen* selected = screen ? screen() : nullptr;
        if (selected && selected->Kind() == CScreen::kKindObject) {
            // A library object's channels are its arguments.
            for (const ObjChannelRec& arg : selected->Root().Arguments())
                if (arg.channel == curve.channel) {
                    text.SetChannel(RecordText(arg.name));
                    break;
                }
            // The attribute's name is set even when no argument has the curve's channel; the
            // channel text then stays empty.
            text.SetAttribute(AttrNames().GetAttrNameText(attribute));
            return text;
        }
        IChannelBase* channels = base ? base() : nullptr;
        if (!channels) return text;
        // The id goes in and the name comes back in the same record. A failed lookup leaves just
        // that part of the text empty.
        ObjectRec object;
        object.number = curve.sourceId;
        if (SUCCEEDED(channels->GetObjectName(&object))) text.SetObject(RecordText(object.name));
        ObjChannelRec channel;
        channel.channel = curve.channel;
        if (SUCCEEDED(channels->GetChannelById(&channel)))
            text.SetChannel(RecordText(channel.name));
        text.SetAttribute(AttrNames().GetAttrNameText(attribute));
        return text;
    });
}

void CTrendBlocks::Detach() {
    // A Qt parent deletes its children. Without a parent the pages are deleted by the unique_ptrs
    // alone.
    m_settings->setParent(nullptr);
    m_curves->setParent(nullptr);
}

CStyleBlock* CTrendBlocks::Block(BlockId id, const BlockLayout&) const {
    switch (id) {
        case BlockId::Trend:
            return m_settings.get();
        case BlockId::TrendCurves:
            return m_curves.get();
        default:
            return nullptr;
    }
}

void CTrendBlocks::Load(const BlockLayout& layout, CSkvItem* form) {
    // The kind is set before the curves are loaded, because the entries' text depends on it. A
    // form that is no trend, or null, leaves the pages' contents as they are.
    if (!layout.Has(BlockId::Trend)) return;
    // The pages follow the kind of the trend shown, or the tool's choice.
    m_curves->SetDiscrete(layout.trendTemplate == CTrendBlock::kTemplateDiscrete);
    if (auto* trend = dynamic_cast<CTrendCtl*>(form)) {
        m_settings->LoadFromTrend(*trend);
        m_curves->LoadFromTrend(*trend);
    }
}

std::optional<bool> CTrendBlocks::HasBlock(StyleBlock block) const {
    // Empty means the block is not kept here, while false means it is kept here but has no
    // controls.
    switch (block) {
        case StyleBlock::Trend:
            return m_settings->HasControls();
        case StyleBlock::TrendCurves:
            return m_curves->HasControls();
        default:
            return std::nullopt;
    }
}

bool CTrendBlocks::ApplyToItem(StyleBlock block, CSkvItem& form, int argument) {
    // The result tells whether the block belongs here, not whether something was written: a form
    // that is no trend still gives true.
    auto* trend = dynamic_cast<CTrendCtl*>(&form);
    switch (block) {
        case StyleBlock::Trend:
            if (trend) m_settings->ApplyToTrend(trend);
            return true;
        case StyleBlock::TrendCurves:
            if (trend) m_curves->ApplyToTrend(*trend, argument != 0);
            return true;
        default:
            return false;
    }
}

bool CTrendBlocks::HasCurves() const {
    return !m_curves->List().Items().empty();
}
