#pragma once
// The blocks of the dynamic forms with lists of states and layers (the
// multicolor alarm, ranges, threshold, running line and multilevel bar
// blocks), kept together for the style bar: it asks here for the block of
// a table entry, has them loaded from the form it shows and writes them
// into forms.

#include <QPointer>
#include <QProcess>
#include <functional>
#include <memory>
#include <optional>

#include "blocks/blocktable.h"
#include "shell/stylesource.h"

class CFreeFormsBlock;
class CMultiAlarmBlock;
class CScreen;
class IChannelBase;
class CMultiBarBlock;
class CRangesBlock;
class CRunLineBlock;
class CScreenRefBlock;
class CSkvItem;
class CVideoBlock;
class CStyleBlock;
class CThresholdBlock;
class CToolStyleBar;

class CDynFormBlocks {
public:
    explicit CDynFormBlocks(CToolStyleBar* bar);
    ~CDynFormBlocks();

    CMultiAlarmBlock& MultiAlarm() const { return *m_multiAlarm; }
    CRangesBlock& Ranges() const { return *m_ranges; }
    CThresholdBlock& Threshold() const { return *m_threshold; }
    CRunLineBlock& RunLine() const { return *m_runLine; }
    CMultiBarBlock& MultiBar() const { return *m_multiBar; }
    CFreeFormsBlock& FreeForms() const { return *m_freeForms; }
    CScreenRefBlock& ScreenRef() const { return *m_screenRef; }
    CVideoBlock& Video() const { return *m_video; }
    // The selected screen, and the frame's return to the Select Item tool,
    // for the free-forms block.
    void SetFrameHooks(std::function<CScreen*()> screen, std::function<void()> selectItemTool);
    // Where the multilevel bar block finds the channel base.
    void SetChannelBaseSource(std::function<IChannelBase*()> source);

    // The block of a table entry as the layout places it; null for the
    // entries not kept here.
    CStyleBlock* Block(BlockId id, const BlockLayout& layout) const;
    // Loads the shown blocks from the form (null: a new form of the tool).
    void Load(const BlockLayout& layout, CSkvItem* form);
    // Whether the block is shown; nullopt for blocks not kept here.
    std::optional<bool> HasBlock(StyleBlock block) const;
    // False for blocks not kept here.
    bool ApplyToItem(StyleBlock block, CSkvItem& form);
    // Drops the blocks' windows from their parents before the bar goes.
    void Detach();

private:
    // The Screens Reference and Video blocks reach the frame's screens,
    // folders and views, and the desktop's player.
    void SetUpRefVideoBlocks();

    // Before the blocks: the Video block stops the player as it goes.
    QPointer<QProcess> m_player;
    std::unique_ptr<CMultiAlarmBlock> m_multiAlarm;
    std::unique_ptr<CRangesBlock> m_ranges;
    std::unique_ptr<CThresholdBlock> m_threshold;
    std::unique_ptr<CRunLineBlock> m_runLine;
    std::unique_ptr<CMultiBarBlock> m_multiBar;
    std::unique_ptr<CFreeFormsBlock> m_freeForms;
    std::unique_ptr<CScreenRefBlock> m_screenRef;
    std::unique_ptr<CVideoBlock> m_video;
    CToolStyleBar* m_bar;
    std::function<IChannelBase*()> m_channelBase;
};
