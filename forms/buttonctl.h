#pragma once
// The Button form: a push-button window on a screen. While emulation runs,
// pressing it runs the form's commands; a latching ("hard") button stays
// down while its channel holds the value its commands send. Its face is
// always a picture: one of the bitmap media set, or the window text
// rendered in the window font.

#include <QImage>
#include <QStringList>

#include "items/picturemedia.h"
#include "items/winctl.h"

class CCommandList;

constexpr ItemKind kKindButton = 203;

class CButtonWin : public CWinCtl {
public:
    // Types: text, latching text, image, latching image.
    static constexpr uint8_t kTypeText = 0;
    static constexpr uint8_t kTypeTextLatching = 1;
    static constexpr uint8_t kTypeImage = 2;
    static constexpr uint8_t kTypeImageLatching = 3;
    // Display names of the types, which are also the style bar's choices.
    static constexpr uint16_t kIdsTextButton = 532;
    static constexpr uint16_t kIdsImageButtonLatching = 535;
    // The longest picture name a record may hold, NUL included.
    static constexpr uint32_t kMaxPictureName = 260;

    explicit CButtonWin(IItemContext* ctx = nullptr);
    ~CButtonWin() override;

    static bool IsMomentaryType(uint8_t type) { return type == 0 || type == 2; }
    static bool IsImageType(uint8_t type) { return type == 2 || type == 3; }
    // The type of a style-bar choice (532..535); 0 for any other.
    static uint8_t TypeOfChoice(uint16_t choice);

    // ----- CSkvItem operations -----
    const char* GetRuntimeClass() const override { return "CButtonWin"; }
    ItemKind GetKind() const override { return kKindButton; }
    void FitToRect(const CRect& parent) override;
    // Makes the push-button window in the view (or moves the one there is):
    // 0 when none can be made, 2 when it was only moved, 1 when made.
    int SetOwnerWnd(WindowId window) override;
    void DetachWnd() override;
    void Offset(int dx, int dy) override;
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    // The view never handles a click on a Button: its window does.
    bool OnLButtonDown(WindowId, int, int, const CCtlGeometry*, uint32_t) override { return false; }
    bool OnLButtonUp(WindowId, int, int, const CCtlGeometry*, uint32_t) override { return false; }
    // The window form's part; a latching button is released when emulation stops.
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    // After the window form's part: the type byte and, for image types, the
    // picture's name (u32 length counting the NUL, 0 for none) and id.
    void Load(BinaryReader& r) override;
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    // "<BTN " with the window form's attributes, "RSIND" for a picture the
    // bitmap media set holds, the access attributes and commands.
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;
    // Properties: colour 1 and 3 only without a picture, 12 always.
    bool TakesProperty(uint32_t kind) override;
    HRESULT ApplyProperty(const PropertyItem& item) override;

    // ----- window forms -----
    // The window shows no font of its own: the face is rendered anew.
    void ApplyWindowFont() override;
    void OnWindowEvent(WindowEvent event) override;

    // ----- the Button's own operations -----
    uint16_t DisplayNameId() const;
    // The picture's bitmap as the window's face, for a button without window text.
    void ApplyPictureFace();
    // Renders the window text into the face and sets it into the window;
    // printing tells whether the face is for paper.
    void BuildTextFace(bool printing);
    // The text face drawn into dc (y down, origin at the face's upper left).
    void DrawTextFace(CDC& dc, int width, int height) const;
    // The Button drawn as a picture without its window: a push-button frame
    // with the text or the picture.
    void DrawPicture(CDC& dc) const;
    // After a latching button ran its commands: the check state from the
    // channel's current value.
    void RefreshLatchedState();

    uint8_t Type() const { return m_type; }
    void SetType(uint8_t type) { m_type = type; }
    // The picture by its media set name and id; false when the set lacks
    // it (the reference is kept and saved anyway).
    bool SetPicture(const QString& name, uint32_t id);
    IBitmapMediaEntry* Picture() const { return m_picture.Get(); }
    const QString& PictureName() const { return m_pictureName; }
    uint32_t PictureId() const { return m_pictureId; }
    const QImage& TextFace() const { return m_textFace; }
    bool FaceIsForPrinting() const { return m_printingFace; }
    int FaceBuilds() const { return m_faceBuilds; }

private:
    bool HasLoadedPicture() const;
    CCommandList* CommandList() const;
    // The check state from the command list's state; false when it has none.
    bool TakeLatchedState();

    BitmapMediaRef m_picture;
    QString m_pictureName;
    bool m_pictureNamed = false;  // a name length was stored
    uint32_t m_pictureId = 0;
    uint8_t m_type = kTypeText;
    QImage m_textFace;
    bool m_printingFace = false;
    int m_faceBuilds = 0;
};

// The lines a text takes in a width with the font selected in dc: broken at
// line feeds and between words; a word wider than the width has its own line.
QStringList WrapTextLines(const CDC& dc, const QString& text, int width);
