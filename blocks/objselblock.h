#pragma once
// The block of the Object form. For a new Object (the Object tool, no form
// selected) it offers the window options of the form about to be placed
// and proposes its size; for a selected Object it edits the window
// options, caption, margins and background, the links of the Object's
// arguments to its source's channels, compares the Object with its
// library pattern and shows its library and object names.

#include <QPersistentModelIndex>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTreeView>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "blocks/objdlgs.h"
#include "blocks/styleblock.h"
#include "items/objectctl.h"
#include "platform/core/rect.h"
#include "shell/objchandlgs.h"

class CBindBlock;
class CBitmapMediaSet;
class CScreen;
class IObjectChannels;
struct ScreenSettings;
class QCheckBox;
class QLineEdit;
class QSpinBox;

// Which controls of the block are enabled.
struct ObjSelEnables {
    bool window = false;
    bool minButton = false;
    bool minAtStart = false;
    bool caption = false;
    bool background = false;
    bool margin = false;
    bool links = false;
};

// The block's values, without widgets.
struct CObjSelState {
    static constexpr int kMaxCaption = 15;
    static constexpr uint16_t kOptionWindow = 0x1;
    static constexpr uint16_t kOptionMinButton = 0x2;
    static constexpr uint16_t kOptionMinAtStart = 0x4;
    static constexpr uint16_t kOptionReserved = 0x8;

    bool newObject = false;
    bool linksAllowed = false;
    QString libraryName;
    QString objectName;
    // The arguments, the source's channels and the argument map.
    ObjectLinks links;
    bool show = true;
    uint16_t windowOptions = 0;
    int32_t margin = 5;
    QString caption;
    bool useNodeBackground = true;
    bool useOwnBackground = false;
    std::optional<ObjectBackground> background;
    uint16_t backgroundColour = 0;

    // The four background fields into and from the settings that the
    // "Paste Background" dialog edits; false when nothing changed.
    void BackgroundTo(ScreenSettings& settings) const;
    bool TakeBackground(const ScreenSettings& settings);
    // The window options of the three check boxes; bit 3 is never set.
    static uint16_t Options(bool window, bool minButton, bool minAtStart);
    // Reads the source's channels: count, then fill; none without the
    // channel base, on a failed call or a count of 0.
    void LoadObjectChannels(IObjectChannels* channels);
    void LoadFromItem(const CObjectCtl& form, IObjectChannels* channels);
    // Each argument to the channel of its number (the last that matches);
    // new objects and empty lists link argument i to channel i.
    void BuildArgumentMap();
    // Writes the values into the Object. bindingSource: the object chosen
    // in the binding block, nullopt while that block is not shown;
    // bindingShow: its "Show".
    void ApplyToItem(CObjectCtl& form, IObjectChannels* channels,
                     std::optional<uint16_t> bindingSource, bool bindingShow);
    void SetCaption(const QString& text) { caption = text.left(kMaxCaption); }
    ObjSelEnables Enables(bool selectedFormTemplate) const;
};

// The size of a new Object of a library object's root rectangle: grown by
// twice the margin and the local window's frame when it has a window.
CSize NewObjectSize(const CRect& rootRect, uint16_t windowOptions, int32_t margin);

// What the new-object mode reaches of the editor: the project view's
// library tree, which the block shows in its own place while it is shown,
// the library object selected in it, the preview windows and the binding
// block. Any hook may be empty.
struct ObjSelLibraryHooks {
    std::function<QTreeView*()> tree;
    // The library object (kind 1) or block (kind 2) selected in the tree.
    std::function<CScreen*()> selectedObject;
    // Tells the project view that its tree is lent, or back.
    std::function<void(bool lent)> setLent;
    // The project view shows the tree of its current tab again.
    std::function<void()> showActiveTree;
    std::function<void()> closeAuxWindow;
    // Opens the selected library object in the auxiliary window.
    std::function<void()> openPreview;
    // The library tree's "Preview.." command.
    std::function<void()> previewCommand;
    std::function<CBindBlock*()> binding;
    // The libraries' objects changed (one added, names corrected).
    std::function<void()> librariesChanged;
};

// What the controls of the binding block and of this block allow for the
// library object chosen: kind 1 an object, 2 a block, 0 nothing chosen.
struct ObjSelChoiceEnables {
    bool channel = true;
    bool attribute = true;
    bool links = true;
    bool preview = true;
};
ObjSelChoiceEnables ChoiceEnables(int libraryKind, bool haveItem);

class CObjSelBlock : public CStyleBlock {
    Q_OBJECT
public:
    static constexpr uint16_t kNewTemplate = 3019;
    static constexpr uint16_t kFormTemplate = 3020;
    static constexpr int kCaption = 1019;
    static constexpr int kPlaceholder = 2054;
    static constexpr int kPreviewCheck = 2102;
    static constexpr int kLinks = 2103;
    static constexpr int kCompare = 2104;
    static constexpr int kPreviewButton = 2110;
    static constexpr int kBackground = 2148;
    static constexpr int kWindow = 2178;
    static constexpr int kMinButton = 2179;
    static constexpr int kMinAtStart = 2180;
    static constexpr int kMargin = 2184;
    static constexpr int kInform = 2290;
    static constexpr uint32_t kIdsUpdated = 3155;
    static constexpr uint32_t kIdsNotUpdated = 20302;

    static constexpr int kCmdLibraryChosen = 210;

    explicit CObjSelBlock(CToolStyleBar* bar) : CStyleBlock(kNewTemplate, bar) {}
    // A tree still shown here goes back to the project view.
    ~CObjSelBlock() override;

    CObjSelState& State() { return m_state; }
    void LoadFromItem(const CObjectCtl& form);
    void ApplyToItem(CObjectCtl& form);
    // ----- the new-object mode -----
    void SetLibraryHooks(ObjSelLibraryHooks hooks) { m_hooks = std::move(hooks); }
    // Shows the project view's library tree in the placeholder (on), or
    // gives it back where it was, as it was (off).
    void AttachLibraryTree(bool on);
    QTreeView* LibraryTree() const { return m_tree; }
    // A library object was chosen in the tree (command 210): the block
    // loads its root, the binding block allows what the kind binds.
    void OnLibraryObjectChosen();
    // The command 210 once the current event is done (the bar after
    // placing the block, the frame when the tree's selection changes).
    void PostLibraryObjectChosen();
    bool GetDefaultSize(int size[2]) override;
    void RefreshControls() override;
    void UpdateWindowOptions();
    // "Compare to Library" on the form: rebuilt from its pattern, or the
    // "Compare error" dialog while no pattern is found.
    void CompareToLibrary(CObjectCtl& form);
    void OnLinks();
    // "Background": the "Paste Background" dialog on the four fields.
    void OnBackground();
    // The pictures the wallpaper picker offers.
    void SetBitmapSet(CBitmapMediaSet* set) { m_bitmaps = set; }

    // What the block asks of the frame: the Object selected in the active
    // view, and the loaded libraries.
    void SetSelectedObject(std::function<CObjectCtl*()> selected) {
        m_selected = std::move(selected);
    }
    void SetLibraryList(std::function<std::vector<CCompareErrorDlg::Library>()> list) {
        m_libraries = std::move(list);
    }
    // "Compare to Library" rebuilt the selected Object: its node is changed
    // at once, whatever the bar's question is answered later.
    void SetFormRebuilt(std::function<void()> rebuilt) { m_formRebuilt = std::move(rebuilt); }
    // The object chosen in the binding block and its "Show"; nullopt while
    // that block is not shown.
    void SetBinding(std::optional<uint16_t> source, bool show) {
        m_bindingSource = source;
        m_bindingShow = show;
    }

protected:
    bool BuildControls(uint16_t templateId) override;
    void ResetContents() override;

private:
    void TakeControls();
    void ShowPreview();
    // The root of the library object chosen for a new Object.
    const CObjectCtl* NewObjectRoot() const;
    CObjSelState m_state;
    ObjSelLibraryHooks m_hooks;
    // The borrowed tree and what it had before.
    QPointer<QTreeView> m_tree;
    QPointer<QWidget> m_treeParent;
    QRect m_treeRect;
    bool m_treeVisible = false;
    bool m_treeEnabled = true;
    QPersistentModelIndex m_savedItem;
    QWidget* m_placeholder = nullptr;
    // Whether "Links" suits the library object chosen.
    bool m_choiceLinks = true;
    std::function<CObjectCtl*()> m_selected;
    std::function<std::vector<CCompareErrorDlg::Library>()> m_libraries;
    std::function<void()> m_formRebuilt;
    std::optional<uint16_t> m_bindingSource;
    bool m_bindingShow = true;
    CBitmapMediaSet* m_bitmaps = nullptr;
    QLineEdit* m_caption = nullptr;
    QSpinBox* m_margin = nullptr;
};

class CSvFrame;
// Ties the new-object mode to the frame: its project view's library tree,
// the preview windows, the bar's binding block, and the command 210 the
// frame posts when the library tree's selection changes.
void SetUpNewObjectMode(CObjSelBlock& block, CToolStyleBar* bar, CSvFrame* frame);
