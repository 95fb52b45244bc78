#pragma once
// The two trend blocks of the style bar, kept together: the settings page
// above the curves page, shown for the Trends tool and for a selected
// trend. The bar asks here for the block of a table entry, has them loaded
// from the trend it shows and writes them into trends.

#include <functional>
#include <memory>
#include <optional>

#include "blocks/blocktable.h"
#include "shell/stylesource.h"

class CScreen;
class CSkvItem;
class CStyleBlock;
class CToolStyleBar;
class CTrendBlock;
class CTrendCurvesBlock;
class IChannelBase;

class CTrendBlocks {
public:
    explicit CTrendBlocks(CToolStyleBar* bar);
    ~CTrendBlocks();

    CTrendBlock& Settings() const { return *m_settings; }
    CTrendCurvesBlock& Curves() const { return *m_curves; }
    // Where the curve dialog's channels and the entries' names come from:
    // the channel base, and the selected screen (a library object names
    // its curves' channels by its arguments).
    void SetSources(std::function<IChannelBase*()> base, std::function<CScreen*()> screen);

    CStyleBlock* Block(BlockId id, const BlockLayout& layout) const;
    // Loads the shown blocks from the trend (null: a new one of the tool).
    void Load(const BlockLayout& layout, CSkvItem* form);
    std::optional<bool> HasBlock(StyleBlock block) const;
    // False for blocks not kept here.
    bool ApplyToItem(StyleBlock block, CSkvItem& form, int argument);
    // Whether the curves page holds a curve (a trend needs one to be placed).
    bool HasCurves() const;
    void Detach();

private:
    std::unique_ptr<CTrendBlock> m_settings;
    std::unique_ptr<CTrendCurvesBlock> m_curves;
};
