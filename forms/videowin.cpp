/*
 * Runs a form that shows an AVI clip in a child window of its own. SetOwnerWnd makes the window,
 * opens the clip and may start it; later changes of value, visibility and emulation arrive in
 * SetValue, SetHidden and SetEmulation, which play, stop or hide it by m_flags and the shown
 * value. m_playing is what they share: the window's ClipStarted event sets it, not Play itself,
 * and it keeps a running clip from being started again. Play, Stop and OpenClipInWindow do nothing
 * without a live window, so these calls may come before there is one.
 */
#include "forms/videowin.h"

#include <bit>

#include "forms/countedtext.h"
#include "items/avicache.h"
#include "items/commandhost.h"
#include "items/itemregistry.h"
#include "items/xmlhelpers.h"
#include "items/xmlout.h"
#include "platform/avi/aviclip.h"
#include "platform/core/saturate.h"
#include "platform/io/recordstrings.h"
#include "platform/ui/prompts.h"

void RegisterVideoForm() {
    ItemRegistry::Register(CVideoWin::kKind,
                           [](IItemContext* ctx) { return std::make_unique<CVideoWin>(ctx); });
}

CVideoWin::CVideoWin(IItemContext* ctx) : CWinCtl(ctx) {
    SetHasWindowObject();
}

CVideoWin::~CVideoWin() {
    // The window goes with the window form's part; nothing plays on.
    m_playing = false;
}

// ----- the clip -----

std::optional<QString> CVideoWin::ClipPath(QString* refusal) const {
    const ClipFolders folders{Context().ProjectFolder(), Context().IniFolder()};
    return ResolveClipPath(folders, m_fileName, FromIniFolder(), refusal);
}

// The edge counts twice in each direction, once per side; the saturating add keeps an extreme
// frame size from wrapping round.
CSize CVideoWin::WithBorder(CSize frame) {
    return CSize(SatAdd(frame.cx, 2 * kChildWindowBorder),
                 SatAdd(frame.cy, 2 * kChildWindowBorder));
}

std::optional<CSize> CVideoWin::ClipSize(QString* error) const {
    const std::optional<QString> path = ClipPath(error);
    if (!path) return std::nullopt;
    const std::unique_ptr<CAviClip> clip = CAviClip::OpenFile(*path, error);
    if (!clip) return std::nullopt;
    const CSize frame(clip->Width(), clip->Height());
    return (m_flags & kBorder) ? WithBorder(frame) : frame;
}

// m_reportedFor holds the name last complained about, so opening the same unreadable clip again
// stays silent. OpenClipInWindow clears it on success, so a clip that fails later is reported
// again.
void CVideoWin::ReportClipError(const QString& why) {
    if (m_reportedFor == m_fileName) return;
    m_reportedFor = m_fileName;
    ICommandHost* host = Context().CommandHost();
    QString format = host ? host->LoadString(kIdsClipError) : QString();
    // Covers both a missing host and a missing string. Name and reason go in through a single
    // two-argument arg(), so a "%2" inside a file name is not taken for a placeholder.
    if (format.isEmpty()) format = QStringLiteral("The video clip \"%1\" cannot be shown: %2");
    // Told with the rest of what the load or the opened screen met, in one
    // message.
    Context().Warn(format.arg(m_fileName, LocalizeClipReason(why, [host](uint32_t id) {
                                  return host ? host->LoadString(id) : QString();
                              })));
}

void CVideoWin::OpenClipInWindow() {
    if (!HasLiveWindow()) return;
    IChildWindows* windows = Windows();
    // Without a name the empty path closes whatever clip the window had open, and nothing is
    // reported: a form with no clip is not an error.
    if (m_fileName.isEmpty()) {
        windows->OpenChildClip(ChildWindow(), QString(), nullptr);
        return;
    }
    QString error;
    const std::optional<QString> path = ClipPath(&error);
    if (path && windows->OpenChildClip(ChildWindow(), *path, &error)) {
        m_reportedFor.reset();
        return;
    }
    ReportClipError(error);
}

// ----- playing -----

bool CVideoWin::ValueIsZero() const {
    // The raw 32 bits are an integer or an f32 depending on the binding. The float comparison
    // matters for negative zero: its bits, 0x80000000, are not 0 as an integer, yet the value
    // counts as zero.
    if (IsIntValue()) return ShownValue() == 0;
    return std::bit_cast<float>(ShownValue()) == 0.0f;
}

bool CVideoWin::ShouldPlay() const {
    return !(m_flags & kUseChannelValue) || !ValueIsZero();
}

// Only asks the window to play. m_playing changes when the window answers with ClipStarted, so the
// callers test m_playing first to avoid a restart.
void CVideoWin::Play() {
    if (HasLiveWindow())
        Windows()->PlayChildClip(ChildWindow(), (m_flags & kContinuously) ? -1 : 1);
}

void CVideoWin::Stop(bool rewind) {
    if (HasLiveWindow()) Windows()->StopChildClip(ChildWindow(), rewind);
}

// With hide true the clip is neither started nor stopped here and only the window is hidden. With
// hide false, playing is settled first, and only during emulation; the window is shown in either
// mode.
void CVideoWin::PlayRule(bool hide) {
    if (Context().IsEmulating() && !hide) {
        if (ShouldPlay()) {
            if (!m_playing) Play();
        } else if (m_flags & kUseChannelValue) {
            Stop(false);
        }
    }
    if (HasLiveWindow()) Windows()->ShowChildWindow(ChildWindow(), !hide);
}

void CVideoWin::OnWindowEvent(WindowEvent event) {
    if (event == WindowEvent::ClipStarted) {
        m_playing = true;
        return;
    }
    // Other events are ignored. The test below needs m_playing as it was before the stop, so it is
    // cleared last; a stop that arrives when nothing was playing hides nothing.
    if (event != WindowEvent::ClipStopped) return;
    // A clip that ended (or was stopped) leaves its window hidden unless
    // the form shows it stopped, or it plays continuously while the value
    // does not decide.
    if (m_playing && HasLiveWindow() && Windows()->IsChildWindowVisible(ChildWindow()) &&
        Context().IsEmulating() && !(m_flags & kShowIfStopped) &&
        (!(m_flags & kContinuously) || (m_flags & kUseChannelValue)))
        PlayRule(true);
    m_playing = false;
}

void CVideoWin::SetValue(uint32_t raw, uint16_t flags) {
    CWinCtl::SetValue(raw, flags);
    // The changed mark is used up only when the value drives the clip; otherwise it stays set
    // after this call.
    if (!(m_flags & kUseChannelValue) || !(State() & kStateChanged)) return;
    ClearChanged();
    if (!HasLiveWindow()) return;
    IChildWindows* windows = Windows();
    const bool shown = windows->IsChildWindowVisible(ChildWindow());
    if (!ValueIsZero()) {
        if (!shown && !(State() & kStateHidden)) {
            windows->ShowChildWindow(ChildWindow(), true);
            // The window was hidden, so a mark left from earlier must not suppress the start:
            // clearing it makes the next line play the clip.
            m_playing = false;
        }
        if (!m_playing) Play();
    } else if ((m_flags & kContinuously) && shown) {
        // A clip played once ends by itself.
        Stop(false);
    }
}

// ----- the window -----

int CVideoWin::SetOwnerWnd(WindowId view) {
    if (!view) return 0;
    IChildWindows* windows = Windows();
    // A window that could be moved keeps its clip and its playing state, so nothing below is
    // repeated for it.
    if (MoveWindowIn(view)) return 2;
    // A window left in another view goes; the form is shown in one at a time.
    if (HasLiveWindow()) DetachWnd();
    CWinCtl::SetOwnerWnd(view);
    if (!windows) return 0;
    const std::optional<CRect> rect = WindowRect();
    if (!rect) return 0;
    ChildWindowStyle style;
    style.windowClass = ChildWindowClass::Animation;
    style.border = m_flags & kBorder;
    const WindowId window = windows->CreateChildWindow(view, *this, style, *rect);
    // The window has to be stored before OpenClipInWindow and Play, which reach it through
    // ChildWindow().
    SetChildWindow(window);
    if (!window) return 0;
    OpenClipInWindow();
    const bool emulating = Context().IsEmulating();
    // The new window starts hidden in one case only: emulation is on, the channel value decides,
    // that value is 0 and kShowIfStopped is off. IsVisible() can still hide it in the other cases.
    const bool shown =
        (m_flags & kShowIfStopped) || !emulating || !(m_flags & kUseChannelValue) || !ValueIsZero();
    windows->ShowChildWindow(window, shown && IsVisible());
    if (emulating && ShouldPlay() && !m_playing) Play();
    return 1;
}

void CVideoWin::DetachWnd() {
    // The clip is closed while the window is still known, before the base class detaches it.
    // m_playing is cleared here directly, without waiting for a ClipStopped event.
    if (HasLiveWindow()) Windows()->OpenChildClip(ChildWindow(), QString(), nullptr);
    m_playing = false;
    CWinCtl::DetachWnd();
}

void CVideoWin::SetHidden(WindowId view, bool hide) {
    CWinCtl::SetHidden(view, hide);
    PlayRule(hide);
}

// Entering emulation, this hides the window of a clip whose value is 0, or starts a clip that does
// not depend on a value. A value other than 0 starts nothing here; that is left to SetValue and
// PlayRule.
void CVideoWin::SetEmulation(bool on, WindowId view, bool recalculate) {
    CWinCtl::SetEmulation(on, view, recalculate);
    if (!on) {
        // Back in editing the window shows the clip's first frame.
        if (recalculate) Stop(true);
        PlayRule(false);
    } else if ((m_flags & kUseChannelValue) && !(m_flags & kShowIfStopped) && ValueIsZero()) {
        PlayRule(true);
    } else if (!(m_flags & kUseChannelValue) && !m_playing) {
        Play();
    }
}

// An unreadable clip is reported, but the form is still placed at the default size: a click at
// (10, 20) gives the rectangle (10, 20, 142, 152). The result is -1 when no window could be made.
int CVideoWin::BeginCreate(int x, int y, WindowId view) {
    SetEditStateSilently(kEditIdle);
    CSize size(kDefaultSide, kDefaultSide);
    if (!m_fileName.isEmpty()) {
        QString error;
        if (const std::optional<CSize> clip = ClipSize(&error))
            size = *clip;
        else
            ReportClipError(error);
    }
    SetItemRect(CRect(x, y, SatAdd(x, size.cx), SatAdd(y, size.cy)));
    RecalcRects();
    return SetOwnerWnd(view) ? 1 : -1;
}

// ----- record -----

void CVideoWin::Load(BinaryReader& r) {
    CWinCtl::Load(r);
    m_flags = r.U16();
    // The length is read ahead and the position restored, because ReadBoundedText reads it again
    // itself. It is needed afterwards to tell a name that is too long from other failures, which
    // give no warning here.
    const qint64 at = r.Pos();
    const uint32_t stored = r.U32();
    r.Seek(at);
    if (!ReadBoundedText(r, m_fileName, kMaxFileName) && stored > uint32_t(kMaxFileName)) {
        // The form has no room for it: it shows no clip, and the load says so.
        ICommandHost* host = Context().CommandHost();
        QString format = host ? host->LoadString(kIdsNameTooLong) : QString();
        if (format.isEmpty())
            format = QStringLiteral(
                "A Video form names a clip of %1 characters; it holds at most %2, and shows no "
                "clip.");
        // Both numbers leave out the NUL: a stored length of 300 is reported as 299 characters
        // against a limit of 255.
        Context().Warn(format.arg(stored - 1).arg(kMaxFileName - 1));
    }
    m_playing = false;
}

// The kind passed in is ignored; the record is always written as kKind.
void CVideoWin::Save(BinaryWriter& w, ItemKind) const {
    CWinCtl::Save(w, kKind);
    w.U16(m_flags);
    WriteCountedString(w, m_fileName, true, false);
}

// Playing state and the last reported name stay behind, since they belong to the source's own
// window. A source of another class gives only its base part.
void CVideoWin::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CWinCtl::CopyFrom(source);
    if (const auto* other = dynamic_cast<const CVideoWin*>(&source)) {
        m_flags = other->m_flags;
        m_fileName = other->m_fileName;
    }
}

std::unique_ptr<CSkvItem> CVideoWin::Clone() const {
    auto copy = std::make_unique<CVideoWin>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

void CVideoWin::WriteXml(XmlOut& out, int pageHeight, bool) const {
    const CRect& r = ItemRect();
    int64_t pause = -1, count = -1;
    if (const std::optional<QString> path = ClipPath())
        if (const std::unique_ptr<CAviClip> clip = CAviClip::OpenFile(*path, nullptr)) {
            // The frames that decode, as the Windows CE export counts them:
            // the stream header's length may say anything.
            int64_t frames = 0;
            while (clip->NextFrame()) ++frames;
            // Time and count are set together, so a clip that opens but decodes no frame still
            // exports -1 for both.
            if (frames > 0) {
                pause = clip->FrameTimeMs();
                count = frames;
            }
        }
    // Cuts at the last dot only: "a.b.avi" becomes "a.b".
    const qsizetype dot = m_fileName.lastIndexOf(u'.');
    const QString shortName = dot >= 0 ? m_fileName.left(dot) : m_fileName;
    out.Printf("<%s ", "VIDEO");
    out.Printf("%s=\"%d\" ", "SV", (State() & kStateShow) ? 1 : 0);
    // Y is measured from the bottom of the page to the form's lower edge: page height 600 and
    // bottom 150 give 450. The 64-bit arithmetic keeps extreme coordinates from overflowing.
    out.Printf("%s=\"%d\" %s=\"%lld\" ", "X", r.left, "Y",
               (long long)(int64_t(pageHeight) - r.bottom));
    out.Printf("%s=\"%lld\" %s=\"%lld\" ", "CX", (long long)(int64_t(r.right) - r.left), "CY",
               (long long)(int64_t(r.bottom) - r.top));
    out.Printf("%s=\"%d\" %s=\"%d\" %s=\"%d\" ", "CH", int(Channel()), "ATTR", int(Attribute()),
               "ID", ItemId());
    out.Printf("%s=\"%x\" ", "MASK", unsigned(Mask()));
    // The mask drops kFromProjectDir, so the default flags export as 14 with or without it.
    out.Printf("%s=\"%d\" ", "VDST", int(m_flags & 0xF));
    out.Printf("%s=\"%s\" ", "NAME", XmlEscape(shortName).constData());
    out.Printf("%s=\"%lld\" %s=\"%lld\" ", "PAUSE", (long long)pause, "CNT", (long long)count);
    if (WriteXmlChildren(out, pageHeight))
        out.Printf("</%s> ", "VIDEO");
    else
        out.Raw("/>");
}

// The returned entry is not needed: a clip that fails is noted in the cache's Problems() and the
// export goes on.
void CVideoWin::WriteCeData(BinaryWriter& w, CAviCache* clips) {
    if (clips && !m_fileName.isEmpty()) clips->GetEntry(w, m_fileName, FromIniFolder());
}

void CVideoWin::CopyReferencedFiles() {
    if (!m_fileName.isEmpty()) Context().CopyProjectFile(m_fileName, FromIniFolder());
}
