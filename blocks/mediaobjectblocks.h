#pragma once
// The style bar's volume, channel-attribute, object and file-picker blocks,
// kept together so that the bar reaches them in one place: the block
// objects of the table, what they take from a form before they are
// placed, their apply operations and the media the pickers have chosen.

#include <memory>
#include <optional>

#include "blocks/blocktable.h"
#include "shell/stylesource.h"

class CSkvItem;
class CStyleBlock;
class CSvFrame;
class CToolStyleBar;
class CVolumeBlock;
class CAttrBlock;
class CObjSelBlock;
class CFilePickBlock;
class CTextFileBlock;
class CBitmapFileBlock;
class CMetafileBlock;

class CMediaObjectBlocks {
public:
    CMediaObjectBlocks(CToolStyleBar* bar, CSvFrame* frame);
    ~CMediaObjectBlocks();

    // The block object of a table entry; null for the others.
    CStyleBlock* Block(BlockId id) const;
    // Before the blocks of a layout are placed: loads the shown blocks from
    // the form (null: a new form of the tool).
    void Prepare(const BlockLayout& layout, CSkvItem* form);

    bool HasBlock(StyleBlock block) const;
    // False when the block is not one of these.
    bool ApplyToItem(StyleBlock block, CSkvItem& form);
    std::optional<MediaChoice> CurrentMedia(MediaKind kind) const;
    bool MetafileToScreenSize() const;
    // On the screens of libraries the channel-attributes block binds the
    // form; false when it does not (a node screen's binding block does).
    bool ApplyBinding(CSkvItem& form);

    CVolumeBlock& Volume() const { return *m_volume; }
    CTextFileBlock& TextFiles() const { return *m_textFiles; }
    CBitmapFileBlock& Bitmaps() const { return *m_bitmaps; }
    CMetafileBlock& Metafiles() const { return *m_metafiles; }
    CFilePickBlock& Picker(MediaKind kind) const;
    CAttrBlock& Attributes() const { return *m_attributes; }
    CObjSelBlock& ObjectBlock() const { return *m_object; }

private:
    CToolStyleBar* m_bar;
    CSvFrame* m_frame;
    // The pickers work on the project's sets.
    void AttachSets();
    int ScreenKind() const;
    std::unique_ptr<CVolumeBlock> m_volume;
    std::unique_ptr<CTextFileBlock> m_textFiles;
    std::unique_ptr<CBitmapFileBlock> m_bitmaps;
    std::unique_ptr<CMetafileBlock> m_metafiles;
    std::unique_ptr<CAttrBlock> m_attributes;
    std::unique_ptr<CObjSelBlock> m_object;
};
