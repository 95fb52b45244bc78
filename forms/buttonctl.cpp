/*
 * Runs a push button that a child window shows, with a picture as its face, and paints a likeness
 * into the device context when there is no live window. A loaded bitmap serves as the face;
 * otherwise BuildTextFace renders the window text, and it is called again when size, font, colour
 * or the paper/screen target changes. Window events run the form's commands, after which a
 * latching button takes its check state from the command list. The picture's name and id are kept
 * apart from the bitmap found for them, so a reference that cannot be resolved survives loading
 * and saving.
 */
#include "forms/buttonctl.h"

#include "forms/commandlist.h"
#include "items/itempainter.h"
#include "items/itemstyle.h"
#include "items/xmlout.h"
#include "platform/core/saturate.h"
#include "platform/gdi/cdc.h"
#include "platform/gdi/painterdc.h"
#include "platform/io/recordstrings.h"

namespace {

// Version from which the record keeps the foreground colour that older
// files leave unset.
constexpr uint16_t kVersionButtonColor = 0x5005;

// Drops the marker of a mnemonic and keeps the character after it: "&File" becomes "File", "A&&B"
// becomes "A&B", and a lone "&" at the end vanishes. WrapTextLines uses the result for measuring
// only; the lines it returns keep their markers.
QString StripMnemonics(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        else if (text[i] == u'&')
            continue;
        out += text[i];
    }
    return out;
}

}  // namespace

QStringList WrapTextLines(const CDC& dc, const QString& text, int width) {
    QStringList lines;
    QString normalised = text;
    // The pair has to be replaced before the single carriage return, or each "\r\n" would count as
    // two breaks.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    for (const QString& paragraph : normalised.split(u'\n')) {
        QString line;
        // Runs of spaces collapse to one. An empty paragraph has no words but still adds its empty
        // line below, so blank lines survive.
        for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + u' ' + word;
            // The test for an empty line keeps a word that is too wide from pushing an empty line
            // out ahead of itself.
            if (!line.isEmpty() && dc.GetTextExtent(StripMnemonics(candidate)) > width) {
                lines << line;
                line = word;
            } else {
                line = candidate;
            }
        }
        lines << line;
    }
    return lines;
}

CButtonWin::CButtonWin(IItemContext* ctx) : CWinCtl(ctx) {
    SetHasWindowObject();
    SetColorIndex(true, 0, false);
}

CButtonWin::~CButtonWin() = default;

uint8_t CButtonWin::TypeOfChoice(uint16_t choice) {
    return choice >= kIdsTextButton && choice <= kIdsImageButtonLatching
               ? uint8_t(choice - kIdsTextButton)
               : kTypeText;
}

// The type may be any byte read from a record; values above 3 get the name of the last type, so
// the id stays within 532 to 535.
uint16_t CButtonWin::DisplayNameId() const {
    return m_type > kTypeImageLatching ? kIdsImageButtonLatching
                                       : uint16_t(kIdsTextButton + m_type);
}

bool CButtonWin::SetPicture(const QString& name, uint32_t id) {
    // Cut to 259 characters, which with the NUL makes the 260 that Load accepts.
    m_pictureName = name.left(int(kMaxPictureName) - 1);
    m_pictureNamed = !m_pictureName.isEmpty();
    // Name and id are stored before the lookup, so they remain when the set has no such bitmap. An
    // empty name also clears the id.
    m_pictureId = m_pictureNamed ? id : 0;
    m_picture.Reset();
    if (m_pictureName.isEmpty()) return false;
    if (IBitmapMediaSet* set = Context().BitmapMedia())
        m_picture = BitmapMediaRef::Adopt(set->AcquireBitmap(m_pictureName, m_pictureId));
    return bool(m_picture);
}

// A media entry may be present while its image is null; such a button is treated as having no
// picture and gets a text face.
bool CButtonWin::HasLoadedPicture() const {
    return m_picture && !m_picture.Get()->Image().isNull();
}

CCommandList* CButtonWin::CommandList() const {
    return dynamic_cast<CCommandList*>(Commands());
}

// ----- the window -----

int CButtonWin::SetOwnerWnd(WindowId view) {
    m_printingFace = false;
    ChildWindowStyle style;
    style.windowClass = ChildWindowClass::PushButton;
    style.latching = !IsMomentaryType(m_type);
    bool made = false;
    const int result = OpenChildWindow(view, style, made);
    // Only a newly made window needs its face, text and visibility set; one that was merely moved
    // has them already.
    if (!made) return result;
    IChildWindows* windows = Windows();
    const WindowId window = ChildWindow();
    if (HasLoadedPicture())
        windows->SetChildWindowImage(window, m_picture.Get()->Image());
    else
        BuildTextFace(false);
    ApplyWindowText();
    windows->ShowChildWindow(window, IsVisible());
    return 1;
}

void CButtonWin::DetachWnd() {
    // The image is taken from the window while it is still attached; after the base class's part
    // it might no longer be reachable.
    if (!m_textFace.isNull() && HasLiveWindow()) {
        Windows()->SetChildWindowImage(ChildWindow(), QImage());
    }
    m_textFace = QImage();
    CWinCtl::DetachWnd();
}

void CButtonWin::FitToRect(const CRect& parent) {
    CWinCtl::FitToRect(parent);
    // Line breaks and centring depend on the size, so the face is rendered again, for the same
    // target as before.
    BuildTextFace(m_printingFace);
}

void CButtonWin::Offset(int dx, int dy) {
    CWinCtl::Offset(dx, dy);
    // Moving does not alter the size, so the face stays valid and only the window's position is
    // updated.
    if (HasLiveWindow())
        if (const std::optional<CRect> r = WindowRect())
            Windows()->MoveChildWindow(ChildWindow(), r->TopLeft());
}

void CButtonWin::ApplyWindowFont() {
    BuildTextFace(m_printingFace);
}

void CButtonWin::ApplyPictureFace() {
    if (WindowText() || !HasLoadedPicture() || !HasLiveWindow()) return;
    Windows()->SetChildWindowImage(ChildWindow(), m_picture.Get()->Image());
}

// ----- the face -----

void CButtonWin::BuildTextFace(bool printing) {
    if (!HasLiveWindow() || HasLoadedPicture()) return;
    IChildWindows* windows = Windows();
    // The old face is removed before any of the checks below can return early, so a stale one is
    // never left showing.
    windows->SetChildWindowImage(ChildWindow(), QImage());
    m_textFace = QImage();
    const CRect r = ItemRect().Normalized();
    // Computed in 64 bits, since the difference of two extreme 32-bit coordinates would overflow.
    const int64_t width = int64_t(r.right) - r.left, height = int64_t(r.bottom) - r.top;
    // A face that cannot be made leaves the window without one.
    constexpr int64_t kMaxFaceSide = 8192;
    if (width <= 0 || height <= 0 || width > kMaxFaceSide || height > kMaxFaceSide) return;
    QImage face(int(width), int(height), QImage::Format_RGB32);
    if (face.isNull()) return;
    {
        // The inner block destroys dc before the image is copied into m_textFace and handed to the
        // window, so painting is finished by then.
        PainterDC dc(&face);
        dc.SetPrinting(printing);
        // The text colour is a palette index, which needs the palette of the owning view to give
        // the right colour.
        dc.SelectPalette(windows->OwnerPalette(OwnerWnd()));
        DrawTextFace(dc, int(width), int(height));
    }
    m_textFace = face;
    ++m_faceBuilds;
    windows->SetChildWindowImage(ChildWindow(), m_textFace);
}

void CButtonWin::DrawTextFace(CDC& dc, int width, int height) const {
    dc.FillRect(CRect(0, 0, width, height), CBrush::Solid(GetSysColor(COLOR_BTNFACE)));
    if (!WindowText()) return;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(PALETTEINDEX(GetColorIndex(true)));
    dc.SelectFont(WindowFont());
    const QStringList lines = WrapTextLines(dc, *WindowText(), width);
    const int64_t measured = int64_t(lines.size()) * dc.GetTextMetrics().tmHeight;
    CRect box(0, 0, width, height);
    // Two lines of 16 in a height of 40 start at (40 - 32) / 2 = 4. Text taller than the face
    // gives a negative offset and starts at the top instead, so its first lines stay visible.
    const int64_t offset = (int64_t(height) - measured) / 2;
    if (offset > 0) box.OffsetRect(0, int(offset));
    dc.DrawText(lines.join(u'\n'), box, DT_CENTER);
}

void CButtonWin::DrawPicture(CDC& dc) const {
    const CRect r = ItemRect().Normalized();
    // Screen coordinates, y up: the upper edge is bottom.
    const int32_t low = r.top, high = r.bottom;
    const int saved = dc.SaveDC();
    dc.FillRect(r, CBrush::Solid(GetSysColor(COLOR_BTNFACE)));
    // The raised edge of a push button: light above and left, dark below
    // and right, as seen.
    const auto line = [&dc](int x1, int y1, int x2, int y2, int color) {
        dc.SelectPen(CPen{PS_SOLID, 1, GetSysColor(color)});
        dc.MoveTo(x1, y1);
        dc.LineTo(x2, y2);
    };
    // Saturating differences keep extreme coordinates from overflowing, and a frame is drawn only
    // where both sides measure at least 2.
    const int32_t width = SatSub(r.right, r.left);
    if (width >= 2 && SatSub(high, low) >= 2) {
        // The right and upper sides lie just outside the rectangle, so the lines move in by one:
        // for 10 to 50 the right edge is drawn at 49.
        const int32_t right = SatSub(r.right, 1), top = SatSub(high, 1);
        line(r.left, low, r.left, top, COLOR_BTNHIGHLIGHT);
        line(r.left, top, right, top, COLOR_BTNHIGHLIGHT);
        line(right, top, right, low, COLOR_3DDKSHADOW);
        line(right, low, r.left, low, COLOR_3DDKSHADOW);
    }
    if (WindowText()) {
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(PALETTEINDEX(GetColorIndex(true)));
        dc.SelectFont(WindowFont());
        const QStringList lines = WrapTextLines(dc, *WindowText(), width);
        // The box is given with high as its top because y grows upward here. Unlike the window's
        // face, the text is not centred vertically.
        dc.DrawText(lines.join(u'\n'), CRect(r.left, high, r.right, low), DT_CENTER);
    } else if (HasLoadedPicture()) {
        dc.DrawImage(CRect(r.left, high, r.right, low), m_picture.Get()->Image());
    }
    dc.RestoreDC(saved);
}

// ----- drawing -----

bool CButtonWin::TakeLatchedState() {
    const CCommandList* list = CommandList();
    if (!list) return false;
    const int state = list->GetState(*this);
    // A state of -1 means the commands give no answer, so the check mark and the changed flag
    // stay. Otherwise 0 shows the button pressed and any other state shows it released.
    if (state == -1) return false;
    if (HasLiveWindow()) Windows()->SetChildWindowChecked(ChildWindow(), state == 0);
    ClearChanged();
    return true;
}

void CButtonWin::Draw(CDC* dc, const CCtlGeometry* transform) {
    CItemPainter* painter = Context().Painter();
    if (!dc && painter) dc = painter->DC();
    if (!dc) return;
    // A pass over the changed forms has nothing to do for a button with a
    // window that did not change: the window shows itself.
    const bool partial = painter && painter->DrawingMode() != kDrawingModeFullRepaint;
    // The remaining conditions are the reasons to go on even so: a requested repaint, the
    // selection, a face made for the other target, or a transformation.
    if (partial && ChildWindow() && !(State() & (kStateChanged | kStateRepaint)) &&
        EditState() != kEditSelected && dc->IsPrinting() == m_printingFace && !Geometry() &&
        !transform)
        return;
    if (!HasLiveWindow()) {
        // Shown nowhere as a window (a library object, a screen printed
        // without its view): the Button draws a picture of itself.
        if (IsVisible()) DrawPicture(*dc);
        return;
    }
    const bool fullRepaint = painter && painter->DrawingMode() == kDrawingModeFullRepaint;
    // Skipped on a full repaint, and also when nothing changed. TakeLatchedState clears the
    // changed flag if it finds a state, so the same change is not evaluated twice.
    if (!fullRepaint && !IsMomentaryType(m_type) && HasCommands() && (State() & kStateChanged))
        TakeLatchedState();
    if (dc->IsPrinting() != m_printingFace) {
        // Printing swaps in a face for paper, and the next pass on the screen swaps it back, at
        // the cost of one rendering each way.
        BuildTextFace(dc->IsPrinting());
        m_printingFace = dc->IsPrinting();
    }
    if (IsVisible()) CWinCtl::Draw(dc, transform);
}

void CButtonWin::RefreshLatchedState() {
    if (IsMomentaryType(m_type)) return;
    IChannelAccess* channels = Context().Channels();
    if (!channels) return;
    uint32_t raw = 0;
    // Reads the channel at once instead of waiting for a delivered value. If the read fails, the
    // check state stays as it is.
    if (!ServerSucceeded(channels->ReadValue(Channel(), Attribute(), raw))) return;
    // The value has to be stored first, because TakeLatchedState asks the command list for its
    // state with this form as the argument.
    SetValue(raw, 0);
    TakeLatchedState();
}

void CButtonWin::SetEmulation(bool on, WindowId view, bool recalculate) {
    CWinCtl::SetEmulation(on, view, recalculate);
    if (recalculate && !on && !IsMomentaryType(m_type) && HasLiveWindow())
        Windows()->SetChildWindowChecked(ChildWindow(), false);
}

void CButtonWin::OnWindowEvent(WindowEvent event) {
    // Outside emulation the button does nothing, so clicks while a screen is being edited run no
    // commands.
    if (!Context().IsEmulating()) return;
    switch (event) {
        case WindowEvent::Pressed:
            if (CommandsRunOnPress()) RunCommands();
            break;
        case WindowEvent::Released:
            if (CommandsRunOnPress()) ApplyCommands();
            break;
        case WindowEvent::Clicked:
            if (CommandsRunOnRelease()) {
                // The commands run before the refresh, so that the value read back can already
                // reflect what they wrote.
                RunCommands();
                RefreshLatchedState();
            } else {
                // The commands write back what they saved, once: a second
                // write-back finds nothing saved.
                ApplyCommands();
            }
            if (HasLiveWindow()) Windows()->FocusChildWindow(ChildWindow());
            break;
        case WindowEvent::ClipStarted:
        case WindowEvent::ClipStopped:
            break;
    }
}

// ----- properties -----

bool CButtonWin::TakesProperty(uint32_t kind) {
    if (kind == kPropTag) return true;
    // Tests the reference and not the image, so a media entry with a null image also rules out
    // colour and font, although the face is then text.
    if (kind == kPropForeground || kind == kPropFont) return !m_picture;
    return false;
}

HRESULT CButtonWin::ApplyProperty(const PropertyItem& item) {
    // The base class stores the new value first; the face is then rendered from it, and only if
    // the property was accepted.
    const HRESULT hr = CWinCtl::ApplyProperty(item);
    switch (uint32_t(item.propertyId)) {
        case kPropForeground:
        case kPropFontFace:
        case kPropFontSize:
        case kPropFontWeight:
        case kPropItalic:
        case kPropUnderline:
        case kPropStrikeOut:
            if (hr == S_OK) BuildTextFace(m_printingFace);
            break;
        default:
            break;
    }
    return hr;
}

// ----- copying -----

void CButtonWin::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CWinCtl::CopyFrom(source);
    const auto* other = dynamic_cast<const CButtonWin*>(&source);
    if (!other) return;
    m_type = other->m_type;
    // A source without a named picture leaves the picture fields here as they are. Otherwise the
    // bitmap reference is copied along with name and id, which spares a new lookup in the media
    // set.
    if (other->m_pictureNamed) {
        m_pictureName = other->m_pictureName;
        m_pictureNamed = true;
        m_pictureId = other->m_pictureId;
        m_picture = other->m_picture;
    }
}

std::unique_ptr<CSkvItem> CButtonWin::Clone() const {
    auto copy = std::make_unique<CButtonWin>(&Context());
    copy->CopyFrom(*this);
    return copy;
}

// ----- binary record -----

void CButtonWin::Save(BinaryWriter& w, ItemKind kind) const {
    CWinCtl::Save(w, kind);
    w.U8(m_type);
    // The record of a text type ends with the type byte. Load makes the same test at the same
    // point, and the two must stay in step or whatever follows is misread.
    if (!IsImageType(m_type)) return;
    // A picture that the media set lacks now is written back as it was read.
    if (m_pictureNamed)
        WriteCountedString(w, m_pictureName, true, false);
    else
        w.U32(0);
    // Written even when there is no name, because Load expects the id after a length of 0 as well.
    w.U32(m_pictureId);
}

void CButtonWin::Load(BinaryReader& r) {
    CWinCtl::Load(r);
    // Comes after the base class's part so that it overrides whatever colour that part left in an
    // older record.
    if (!r.Format().AtLeast(kVersionButtonColor)) SetColorIndex(true, 0, false);
    m_type = r.U8();
    m_picture.Reset();
    m_pictureName.clear();
    m_pictureId = 0;
    if (!IsImageType(m_type)) return;
    // The position of the length is remembered so that the failure points at that field and not
    // behind it. The check precedes the read, so an absurd length is never used to fetch a string.
    const qint64 at = r.Pos();
    const uint32_t length = r.U32();
    if (length > kMaxPictureName)
        r.FailAt(at, QStringLiteral("picture name of %1 characters is longer than %2")
                         .arg(length)
                         .arg(kMaxPictureName - 1));
    m_pictureName = length ? ReadFixedString(r, int(length)) : QString();
    // Taken from the length and not from the name: a length of 1 covers just the NUL, so the name
    // is empty, yet Save still writes a counted string and not a plain 0.
    m_pictureNamed = length != 0;
    m_pictureId = r.U32();
    // A picture that is not found leaves the button without one, untold;
    // its reference is kept, so that saving does not lose it.
    if (!m_pictureName.isEmpty())
        if (IBitmapMediaSet* set = Context().BitmapMedia())
            m_picture = BitmapMediaRef::Adopt(set->AcquireBitmap(m_pictureName, m_pictureId));
}

// ----- XML -----

void CButtonWin::WriteXml(XmlOut& out, int pageHeight, bool) const {
    out.Printf("<%s ", "BTN");
    CWinCtl::WriteXml(out, pageHeight, true);
    if (IsImageType(m_type) && m_picture)
        if (IBitmapMediaSet* set = Context().BitmapMedia())
            if (const int index = set->IndexOfBitmap(m_picture.Get()); index >= 0)
                out.Printf("%s=\"%d\" ", "RSIND", index);
    if (WriteXmlChildren(out, pageHeight))
        out.Printf("</%s> ", "BTN");
    else
        out.Raw("/>");
}
