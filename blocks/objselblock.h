#pragma once
// The block of the Object form. For a new Object (the Object tool, no form
// selected) it offers the window options of the form about to be placed
// and proposes its size; for a selected Object it edits the window
// options, caption, margins and background, the links of the Object's
// arguments to its source's channels, compares the Object with its
// library pattern and shows its library and object names.

#include <QString>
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

class CBitmapMediaSet;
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
    bool updated = false;  // "Compare to Library" rebuilt the form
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

    explicit CObjSelBlock(CToolStyleBar* bar) : CStyleBlock(kNewTemplate, bar) {}

    CObjSelState& State() { return m_state; }
    bool IsModified() const override { return CStyleBlock::IsModified() || m_state.updated; }
    void ClearModified() override;
    void LoadFromItem(const CObjectCtl& form);
    void ApplyToItem(CObjectCtl& form);
    // The library object chosen for a new Object, whose root sizes it.
    void SetNewObjectRoot(const CObjectCtl* root) { m_newRoot = root; }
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
    IObjectChannels* Channels() const;
    void TakeControls();
    CObjSelState m_state;
    const CObjectCtl* m_newRoot = nullptr;
    std::function<CObjectCtl*()> m_selected;
    std::function<std::vector<CCompareErrorDlg::Library>()> m_libraries;
    std::optional<uint16_t> m_bindingSource;
    bool m_bindingShow = true;
    CBitmapMediaSet* m_bitmaps = nullptr;
    QLineEdit* m_caption = nullptr;
    QSpinBox* m_margin = nullptr;
};
