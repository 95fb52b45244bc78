#pragma once
// The Video form ("Play AVI"): an animation window over the form that plays
// an AVI clip while the screens are emulated, once or continuously, always
// or only while the form's value is not 0. Outside emulation the window
// shows the clip's first frame. The clip is a file in the project's ini
// folder or in the project folder, named relative to it; the form is the
// clip's size. For the Windows CE export the form hands its clip to the
// export's clip cache.

#include <QString>
#include <optional>

#include "items/winctl.h"

class CVideoWin : public CWinCtl {
public:
    static constexpr ItemKind kKind = 212;
    static constexpr uint16_t kDisplayNameId = 212;
    // Video flags.
    static constexpr uint16_t kContinuously = 0x01;     // else once
    static constexpr uint16_t kUseChannelValue = 0x02;  // play while the value is not 0
    static constexpr uint16_t kShowIfStopped = 0x04;
    static constexpr uint16_t kBorder = 0x08;
    static constexpr uint16_t kFromProjectDir = 0x10;  // else from the ini folder
    static constexpr uint16_t kDefaultFlags = kUseChannelValue | kShowIfStopped | kBorder;
    // The size of a form placed without a clip that can be read.
    static constexpr int kDefaultSide = 132;
    // The stored name's room, its NUL included.
    static constexpr int kMaxFileName = 256;
    static constexpr uint32_t kIdsClipError = 20901;
    static constexpr uint32_t kIdsNameTooLong = 20903;

    explicit CVideoWin(IItemContext* ctx = nullptr);
    ~CVideoWin() override;

    // ----- CSkvItem operations -----
    const char* GetRuntimeClass() const override { return "CVideoWin"; }
    ItemKind GetKind() const override { return kKind; }
    // The size follows the clip.
    bool CanResize(bool) const override { return false; }
    // Makes the animation window in the view with the clip open (or moves
    // the one there is): 0 when none can be made, 2 when it was only moved.
    int SetOwnerWnd(WindowId view) override;
    // Stops and closes the clip; the window goes.
    void DetachWnd() override;
    void SetHidden(WindowId view, bool hide) override;
    // With "Use Channel Value" a value not 0 plays the clip, a 0 stops one
    // that plays continuously.
    void SetValue(uint32_t raw, uint16_t flags) override;
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    // After the window form's part: u16 video flags, the clip's name (u32
    // length counting the NUL, then the characters).
    void Load(BinaryReader& r) override;
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    // "VIDEO" with the rectangle, the binding, "VDST" (the low four flags),
    // "NAME" (the clip's name without its extension) and the clip's frame
    // time ("PAUSE") and frame count ("CNT"), -1 when it cannot be read.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    // One click places the form at the clip's size.
    int BeginCreate(int x, int y, WindowId view) override;
    // The clip goes into the export's clip cache.
    void WriteCeData(BinaryWriter& w, CAviCache* clips) override;
    // While another project is joined: a clip of that project's folder comes
    // into this project's folder (the ini folder's clips are the program's).
    void CopyReferencedFiles() override;
    void OnWindowEvent(WindowEvent event) override;

    // ----- the form's own -----
    uint16_t Flags() const { return m_flags; }
    void SetFlags(uint16_t flags) { m_flags = flags; }
    const QString& FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name.left(kMaxFileName - 1); }
    bool FromIniFolder() const { return !(m_flags & kFromProjectDir); }
    bool IsPlaying() const { return m_playing; }

    // The clip's file by the folder rule; nullopt with the reason when the
    // name is refused or names none.
    std::optional<QString> ClipPath(QString* refusal = nullptr) const;
    // The size the clip gives the form (its frame size, with "Border" the
    // edge round it); nullopt with the reason when it cannot be read.
    std::optional<CSize> ClipSize(QString* error = nullptr) const;
    // A frame size grown by the window's edge on every side.
    static CSize WithBorder(CSize frame);
    // Plays the clip when it should (hide false), stops one that should not
    // play, and shows or hides the window.
    void PlayRule(bool hide);

private:
    bool ValueIsZero() const;
    bool ShouldPlay() const;
    void Play();
    void Stop(bool rewind);
    void OpenClipInWindow();
    // The user hears of a clip that cannot be read once per name.
    void ReportClipError(const QString& why);

    QString m_fileName;
    uint16_t m_flags = kDefaultFlags;
    bool m_playing = false;
    std::optional<QString> m_reportedFor;
};

void RegisterVideoForm();
