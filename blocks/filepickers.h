#pragma once
// The three file-picker blocks of the style bar: a text (a text file or a
// string of a resource library), a picture (a bitmap file or a library's
// bitmap) and a metafile (enhanced or Windows). Each works on one of the
// project's media sets: a group combo box, an item combo box and a
// preview, and two buttons that choose the files and libraries the set
// holds. The block only chooses; the frame takes the chosen entry when the
// bar is applied or a new form is placed.

#include <QString>
#include <optional>
#include <vector>

#include "blocks/styleblock.h"
#include "shell/stylesource.h"

class CBmpView;
class CMediaGroup;
class CMediaItem;
class CMediaSet;
class QComboBox;
class QLabel;

// The first lines of a text, for the text preview: at most maxLines lines
// and maxChars characters.
QString FirstLinesOf(const QString& text, int maxLines = 10, int maxChars = 2560);

// The choice of a file picker, without widgets. The set is the project's
// and is observed.
class CFilePickState {
public:
    // One line of the item combo box and the entry it stands for.
    struct Entry {
        QString text;
        CMediaItem* item = nullptr;
    };

    explicit CFilePickState(MediaKind kind);

    MediaKind Kind() const { return m_kind; }
    CMediaSet* Set() const { return m_set; }
    void SetSet(CMediaSet* set);

    int groupIndex = -1;
    int itemIndex = -1;
    // Metafiles: "EMF" (group 0) or "WMF" (group 1), and the two options.
    bool emf = true;
    bool alignToScreenSize = false;
    bool showPreview = true;

    // The names of the set's groups; the group index clamped to them.
    QStringList FillGroups();
    // The entries of the current group, as the item combo box lists them;
    // a library group without entries reads its library first. The item
    // index is clamped to them.
    const std::vector<Entry>& FillItems();
    const std::vector<Entry>& Entries() const { return m_entries; }
    CMediaGroup* CurrentGroup() const;
    bool IsLibraryGroup() const;
    // The chosen entry, without counting a use; null when none is chosen.
    CMediaItem* CurrentItem() const;
    // The chosen entry with one more use counted for the caller.
    CMediaItem* AcquireResourceEntry();
    // Makes an entry of the set current; false when the set lacks it.
    bool SelectEntry(const CMediaItem* item);
    // The entry of a source name and resource id (0 for a file).
    bool SelectSource(const QString& name, uint32_t resourceId);
    std::optional<MediaChoice> Choice() const;
    // What the preview shows of a text entry; nullopt leaves it as it is.
    std::optional<QString> TextPreview() const;
    // The file pattern of the "Files" button's sources.
    QString FilePattern() const;
    // Metafiles: the "EMF" or "WMF" choice.
    void SetEmf(bool on);

private:
    MediaKind m_kind;
    CMediaSet* m_set = nullptr;
    std::vector<Entry> m_entries;
};

class CFilePickBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr int kGroupCombo = 2004;
    static constexpr int kItemCombo = 2005;
    static constexpr int kPreview = 2006;
    static constexpr int kLibraries = 2010;
    static constexpr int kFiles = 2011;

    CFilePickBlock(uint16_t templateId, MediaKind kind, CToolStyleBar* bar);

    CFilePickState& State() { return m_state; }
    const CFilePickState& State() const { return m_state; }
    CMediaItem* AcquireResourceEntry();
    // Makes the entry current and shows it.
    void SelectEntry(const CMediaItem* item);
    void SelectSource(const QString& name, uint32_t resourceId);
    // Refills both combo boxes from the set.
    void FillGroupCombo();
    void FillItemCombo();
    virtual void UpdatePreview();

protected:
    bool BuildControls(uint16_t templateId) override;
    void ResetContents() override;
    // The picker's own controls below the combo boxes.
    virtual void BuildExtra() {}
    void OnItemChosen(int index);
    void OnGroupChosen(int index);
    void OnSources(bool libraries);

    CFilePickState m_state;
    QComboBox* m_groups = nullptr;
    QComboBox* m_items = nullptr;
    QLabel* m_preview = nullptr;
};

class CTextFileBlock : public CFilePickBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 1049;
    explicit CTextFileBlock(CToolStyleBar* bar) : CFilePickBlock(kTemplate, MediaKind::Text, bar) {}
};

class CBitmapFileBlock : public CFilePickBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 1050;
    explicit CBitmapFileBlock(CToolStyleBar* bar)
        : CFilePickBlock(kTemplate, MediaKind::Bitmap, bar) {}
    void UpdatePreview() override;
    // The chosen picture's size, while the block is shown.
    bool GetDefaultSize(int size[2]) override;
    CBmpView* Preview() const { return m_view; }

protected:
    void BuildExtra() override;
    void ResetContents() override;

private:
    CBmpView* m_view = nullptr;
};

class CMetafileBlock : public CFilePickBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kTemplate = 3065;
    static constexpr int kAlign = 2220;
    static constexpr int kShowPreview = 2221;
    static constexpr int kEmf = 2222;
    static constexpr int kWmf = 2223;
    explicit CMetafileBlock(CToolStyleBar* bar);
    void UpdatePreview() override;

protected:
    void BuildExtra() override;
};
