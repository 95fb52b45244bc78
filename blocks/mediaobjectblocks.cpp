/*
 * Holds the style bar's media, object and channel-attribute blocks and passes values between them
 * and the forms. Prepare comes first: it hands the pickers the project's current media sets, then
 * fills the blocks that the layout names from the form. ApplyToItem and ApplyBinding later write
 * the blocks' values into a form, and CurrentMedia reads out what a picker has chosen. The kind of
 * the selected screen decides whether the channel attributes take part.
 */
#include "blocks/mediaobjectblocks.h"

#include "blocks/chattrblock.h"
#include "blocks/filepickers.h"
#include "blocks/objselblock.h"
#include "blocks/toolstylebar.h"
#include "blocks/volumeblock.h"
#include "forms/buttonctl.h"
#include "items/bitmapitem.h"
#include "items/exttextitem.h"
#include "items/metafileitem.h"
#include "items/objectctl.h"
#include "items/volumeitem.h"
#include "project/node.h"
#include "project/projectmedia.h"
#include "project/projecttree.h"
#include "project/screen.h"
#include "shell/svframe.h"
#include "shell/svview.h"

CMediaObjectBlocks::CMediaObjectBlocks(CToolStyleBar* bar, CSvFrame* frame)
    : m_bar(bar),
      m_frame(frame),
      m_volume(std::make_unique<CVolumeBlock>(bar)),
      m_textFiles(std::make_unique<CTextFileBlock>(bar)),
      m_bitmaps(std::make_unique<CBitmapFileBlock>(bar)),
      m_metafiles(std::make_unique<CMetafileBlock>(bar)),
      m_attributes(std::make_unique<CAttrBlock>(bar)),
      m_object(std::make_unique<CObjSelBlock>(bar)) {
    m_object->setObjectName(QStringLiteral("ObjSelBlock"));
    // The callbacks capture the frame pointer, which must outlive them, and ask for the active
    // view at each call, so they follow a change of view. Of several selected forms only the first
    // counts; one that is not a CObjectCtl gives null.
    m_object->SetSelectedObject([frame]() -> CObjectCtl* {
        CSvView* view = frame ? frame->ActiveView() : nullptr;
        if (!view || view->Selection().Empty()) return nullptr;
        return dynamic_cast<CObjectCtl*>(view->Selection().Items().front());
    });
    m_object->SetFormRebuilt([frame] {
        CSvView* view = frame ? frame->ActiveView() : nullptr;
        if (!view) return;
        if (CNode* node = view->Node()) node->SetModified(true);
        view->RedrawImage();
    });
    m_object->SetLibraryList([frame] {
        std::vector<CCompareErrorDlg::Library> out;
        // Each entry carries a bare pointer to a node held by the tree, so the list must not be
        // kept longer than those nodes. Without a frame or tree it is empty.
        if (const CProjectTree* tree = frame ? frame->LibraryTree() : nullptr)
            for (const CProjectTree::Entry& e : tree->Entries())
                out.push_back({e.node->Name(), e.node->GraphicBaseFile(), e.node.get()});
        return out;
    });
    SetUpNewObjectMode(*m_object, bar, frame);
    m_attributes->setObjectName(QStringLiteral("AttrBlock"));
    m_volume->setObjectName(QStringLiteral("VolumeBlock"));
    m_textFiles->setObjectName(QStringLiteral("TextFileBlock"));
    m_bitmaps->setObjectName(QStringLiteral("BitmapFileBlock"));
    m_metafiles->setObjectName(QStringLiteral("MetafileBlock"));
}

// Defined here because the header only forward-declares the block classes, and unique_ptr needs
// their full types to delete them.
CMediaObjectBlocks::~CMediaObjectBlocks() = default;

CFilePickBlock& CMediaObjectBlocks::Picker(MediaKind kind) const {
    switch (kind) {
        case MediaKind::Text:
            return *m_textFiles;
        case MediaKind::Bitmap:
            return *m_bitmaps;
        case MediaKind::Metafile:
            break;
    }
    return *m_metafiles;
}

CStyleBlock* CMediaObjectBlocks::Block(BlockId id) const {
    switch (id) {
        case BlockId::Volume:
            return m_volume.get();
        case BlockId::TextFile:
            return m_textFiles.get();
        case BlockId::BitmapFile:
            return m_bitmaps.get();
        case BlockId::Metafile:
            return m_metafiles.get();
        case BlockId::Object:
            return m_object.get();
        case BlockId::Binding:
            // The binding block of node screens is not one of these.
            return ScreenKind() != CScreen::kKindScreen ? m_attributes.get() : nullptr;
        default:
            return nullptr;
    }
}

// The blocks receive pointers into the project's media, so they must be set again when the project
// changes; Prepare does this on each call. Without media they get null.
void CMediaObjectBlocks::AttachSets() {
    CProjectMedia* media = m_frame ? m_frame->ProjectMedia() : nullptr;
    m_textFiles->State().SetSet(media ? &media->Texts() : nullptr);
    m_bitmaps->State().SetSet(media ? &media->Bitmaps() : nullptr);
    m_metafiles->State().SetSet(media ? &media->Metafiles() : nullptr);
    m_object->SetBitmapSet(media ? &media->Bitmaps() : nullptr);
}

// Without a frame or a selected screen the answer is kKindScreen, so Block gives null for Binding
// and ApplyBinding returns false.
int CMediaObjectBlocks::ScreenKind() const {
    const CScreen* screen = m_frame ? m_frame->GetSelectedScreen(0) : nullptr;
    return screen ? screen->Kind() : CScreen::kKindScreen;
}

void CMediaObjectBlocks::Prepare(const BlockLayout& layout, CSkvItem* form) {
    AttachSets();
    const CScreen* screen = m_frame ? m_frame->GetSelectedScreen(0) : nullptr;
    if (layout.Has(BlockId::Binding) && screen && screen->Kind() != CScreen::kKindScreen) {
        // A library object's forms bind to its own channels, a library
        // block's to its one channel.
        const bool list = screen->Kind() == 1;
        // Kind 1 turns list mode on, passes the root's arguments and leaves the discrete state
        // unset. Another library kind turns it off, passes an empty list and says whether the root
        // is discrete. All this is set before the form's values are loaded.
        m_attributes->SetListMode(list);
        m_attributes->SetChannels(list ? screen->Root().Arguments() : std::vector<ObjChannelRec>{});
        m_attributes->SetBlockDiscrete(list ? std::nullopt
                                            : std::optional<bool>(screen->Root().IsDiscrete()));
        if (form) m_attributes->LoadFromItem(*form);
    }
    // A volume form supplies its own values; for a new form only the figure is set, from the bar's
    // choices. A form of another type leaves the volume block as it was.
    if (layout.Has(BlockId::Volume)) {
        if (auto* volume = dynamic_cast<CVolumeItem*>(form))
            m_volume->LoadFromItem(*volume);
        else if (!form && m_bar)
            m_volume->State().figure = m_bar->Choices().GetVolumeFigure();
    }
    if (layout.Has(BlockId::Object)) {
        if (auto* object = dynamic_cast<CObjectCtl*>(form)) m_object->LoadFromItem(*object);
        // The binding block of node screens gives the source; it is not
        // one of these blocks.
        m_object->SetBinding(std::nullopt, true);
    }
    // A new form has no medium yet, so no source is selected in the pickers for it.
    if (!form) return;
    // The pickers show the selected form's medium.
    if (layout.Has(BlockId::TextFile))
        if (auto* text = dynamic_cast<CExtTextItem*>(form))
            m_textFiles->SelectSource(text->SourceName(), text->ResourceId());
    if (layout.Has(BlockId::BitmapFile)) {
        if (auto* bitmap = dynamic_cast<CBitmapItem*>(form))
            m_bitmaps->SelectSource(bitmap->SourceName(), bitmap->ResourceId());
        else if (auto* button = dynamic_cast<CButtonWin*>(form))
            m_bitmaps->SelectSource(button->PictureName(), button->PictureId());
    }
    if (layout.Has(BlockId::Metafile))
        if (auto* metafile = dynamic_cast<CEmfRefItem*>(form)) {
            const QString& name = metafile->SourceName();
            // The third character from the end sets the mode: in "plan.emf", 8 characters long,
            // index 5 is 'e', so it is on; "plan.wmf" has 'w' there and turns it off. The length
            // test keeps the index from falling below zero.
            m_metafiles->State().SetEmf(name.size() >= 3 &&
                                        name[name.size() - 3].toUpper() == u'E');
            m_metafiles->SelectSource(name, metafile->ResourceId());
        }
}

bool CMediaObjectBlocks::HasBlock(StyleBlock block) const {
    switch (block) {
        case StyleBlock::Volume:
            return m_volume->HasControls();
        case StyleBlock::ObjectSelection:
            return m_object->HasControls();
        default:
            return false;
    }
}

// True means that the block is one of these, not that anything was written: a form of another type
// stays unchanged and still gives true.
bool CMediaObjectBlocks::ApplyToItem(StyleBlock block, CSkvItem& form) {
    switch (block) {
        case StyleBlock::Volume:
            if (auto* volume = dynamic_cast<CVolumeItem*>(&form)) m_volume->ApplyToItem(*volume);
            return true;
        case StyleBlock::ObjectSelection:
            if (auto* object = dynamic_cast<CObjectCtl*>(&form); object && m_object->HasControls())
                m_object->ApplyToItem(*object);
            return true;
        default:
            return false;
    }
}

std::optional<MediaChoice> CMediaObjectBlocks::CurrentMedia(MediaKind kind) const {
    const CFilePickBlock& picker = Picker(kind);
    // A picker keeps its state without controls, so its choice counts only while it has them.
    if (!picker.HasControls()) return std::nullopt;
    return picker.State().Choice();
}

bool CMediaObjectBlocks::ApplyBinding(CSkvItem& form) {
    // Both tests come before any write, so a false result leaves the form untouched for another
    // block to bind.
    if (ScreenKind() == CScreen::kKindScreen || !m_attributes->HasControls()) return false;
    m_attributes->ApplyToItem(form);
    return true;
}

bool CMediaObjectBlocks::MetafileToScreenSize() const {
    return m_metafiles->HasControls() && m_metafiles->State().alignToScreenSize;
}
