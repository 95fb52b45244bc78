#pragma once
// The Screens Reference form: a rectangle that, while the screens are
// emulated, shows another screen of the node inside it, in a window of the
// view of the screen that holds the form. It keeps an ordered list of screen
// numbers; emulation starts with the first, and with "Use Channel Value" the
// form's value picks the entry shown (0 the first, 1 the second, ...).
// Outside emulation it is a grey frame with the name of its first screen.
//
// A screen shown inside a reference shows no references of its own, and a
// screen is never shown inside itself.

#include <optional>
#include <span>
#include <vector>

#include "items/ctl.h"
#include "items/screenrefs.h"

class CScreenRefCtl : public CCtl {
public:
    static constexpr ItemKind kKind = 213;
    static constexpr uint16_t kDisplayNameId = 3057;
    // Bits of the option word; the others are kept as read.
    static constexpr uint32_t kKeepSize = 0x20000000;
    static constexpr uint32_t kCaption = 0x40000000;
    static constexpr uint32_t kUseChannelValue = 0x80000000;
    // Files before this version show every referenced screen with a caption.
    static constexpr uint16_t kVersionCaptionStored = 0x5004;
    // A list entry whose screen is gone.
    static constexpr int32_t kLostScreen = -1;
    static constexpr COLORREF kFrameColour = RGB(0x7F, 0x7F, 0x7F);
    static constexpr uint32_t kIdsShownInOwnWindow = 24101;

    explicit CScreenRefCtl(IItemContext* ctx = nullptr);
    ~CScreenRefCtl() override;

    // ----- CSkvItem operations -----
    const char* GetRuntimeClass() const override { return "CScreenRefCtl"; }
    ItemKind GetKind() const override { return kKind; }
    // The window shows a screen as it is: no dynamic turns or moves it.
    uint16_t CanRotate() const override { return 0; }
    bool CanMove() const override { return false; }
    // By mouse only, and not while it keeps its screen's size.
    bool CanResize(bool keyboard) const override { return !keyboard && !IsKeepSize(); }
    // In emulation the first screen (or the one the value picks) is shown.
    int SetOwnerWnd(WindowId view) override;
    // The screen shown inside goes.
    void DetachWnd() override;
    // Outside emulation the grey frame and the first screen's name; in
    // emulation, while the screen to show is open in a view of its own, the
    // frame and a line that says so.
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    void SetHidden(WindowId view, bool hide) override;
    // With "Use Channel Value" a new value switches the screen shown, once
    // the value names another entry of the list.
    void SetValue(uint32_t raw, uint16_t flags) override;
    // Its own binding, and those of the screens it shows (each screen
    // once; a screen that shows the one being counted ends there).
    void CountBindings(int& count, int& apartCount) override;
    // Emulation start shows the current entry, stop closes it; applied
    // again (after a login) a screen the operator may not see closes.
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    void OnLogin(uint32_t rights, const QString& operatorName) override;
    // After the channel-bound part: u32 option word, u32 count, count x i32
    // screen numbers.
    void Load(BinaryReader& r) override;
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    // "ANCH" with the channel-bound attributes, "TYPE" (the option word)
    // and "IDSL1", "IDSL2", ... for the screens.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    // The screen that receives the form drops out of its list.
    void AssignNewId(IItemScreen& screen) override;
    // With "Keep Size" one click places the form at its first screen's size.
    int BeginCreate(int x, int y, WindowId view) override;
    // Entries follow the screens' new numbers; one that names no screen of
    // the node any more becomes lost (-1).
    void RemapScreens(std::span<const ScreenRenumber> table) override;

    // ----- the form's own -----
    const std::vector<int32_t>& Screens() const { return m_screens; }
    void SetScreens(std::vector<int32_t> screens) { m_screens = std::move(screens); }
    uint32_t Options() const { return m_options; }
    void SetOptions(uint32_t options) { m_options = options; }
    bool IsKeepSize() const { return m_options & kKeepSize; }
    void SetKeepSize(bool on) { SetOption(kKeepSize, on); }
    bool HasCaption() const { return m_options & kCaption; }
    void SetCaption(bool on) { SetOption(kCaption, on); }
    bool IsUseChannelValue() const { return m_options & kUseChannelValue; }
    void SetUseChannelValue(bool on) { SetOption(kUseChannelValue, on); }
    // The entry that is or will be shown; not stored.
    int CurrentIndex() const { return m_currentIndex; }
    void SetCurrentIndex(int index) { m_currentIndex = index; }
    // The screen this form shows inside its view now.
    std::optional<int32_t> ShownScreen() const { return m_shown; }

    // The current entry's screen, when it exists and the operator may see it.
    std::optional<RefScreenInfo> GetCurrentScreen() const;
    // A client size grown by the window frame of a screen shown inside
    // (with or without its caption): the lower left corner stays.
    static CRect AdjustedToWindowFrame(const CRect& client, bool caption);
    void AdjustToWindowFrame();
    // With "Keep Size": the first screen's size and the window frame.
    void FitToScreenSize();
    // Shows (true) or closes the current entry's screen; false when nothing
    // was shown.
    bool OpenScreen(bool open);
    // The value the form holds as a list index, truncated toward zero;
    // nullopt for a float that is no number or lies outside the integers.
    std::optional<int64_t> ValueIndex() const;

private:
    void SetOption(uint32_t bit, bool on) { m_options = on ? m_options | bit : m_options & ~bit; }
    IScreenReferences* Refs() const { return Context().ScreenReferences(); }
    std::optional<RefScreenInfo> Containing() const;
    std::optional<RefScreenInfo> ScreenAt(int index) const;
    // The first screen's name, or "Screen Not Found!".
    QString FirstScreenName() const;
    // The grey frame with a text in it at the top, wrapped to its width.
    void DrawFrame(CDC& dc, const QString& text, bool wrap) const;
    // The screen shown inside goes when the operator may not see it.
    void CloseIfNotAllowed();

    std::vector<int32_t> m_screens;
    uint32_t m_options = 0;
    int m_currentIndex = 0;
    bool m_windowShown = false;
    std::optional<int32_t> m_shown;
};

void RegisterScreenRefForm();
