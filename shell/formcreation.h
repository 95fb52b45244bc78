#pragma once
// Placing new forms with the mouse in a screen view: the form of the frame's
// current tool is made at a click, drawn out inverted on the view's image
// while the mouse moves, and finished by a further click (or the release of
// a drag), by the form itself, or by a right click for forms that take any
// number of points. A finished form becomes a child of the screen's root
// with one undo step and is selected; a creation that is given up leaves
// nothing behind.

#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "items/skvitem.h"
#include "platform/core/guid.h"
#include "platform/core/logfont.h"
#include "platform/core/rect.h"
#include "platform/ui/commands.h"
#include "shell/formtools.h"
#include "shell/stylesource.h"

class CDC;
class CItemPainter;
class CNode;
class CObjectCtl;
class CScreen;
class CSvView;
class QMouseEvent;

// ----- geometry of drawing out a form -----

// Ctrl on a form that is not line-like: the smaller displacement from the
// anchor in both directions, keeping each one's sign (0 counts as positive).
CPoint ConstrainToSquare(CPoint p, CPoint anchor);
// Ctrl on a line-like form (always for a pipe): the segment from the
// anchor becomes horizontal or vertical, whichever is nearer.
CPoint ConstrainToAxis(CPoint p, CPoint anchor);
// Whether ending a form at p would leave it without a figure: a line whose
// ends meet, a box form without width or height.
bool EndsWithoutFigure(const CSkvItem& form, CPoint p);
// Whether a form whose creation is ended where it stands may be kept: it
// has a figure (a polyline two different points, a curve a segment).
bool IsCreatedFormValid(const CSkvItem& form);

// The style bar's choices that a new form takes, as a plain record until the
// style bar exists.
struct NewFormStyle {
    uint8_t penStyle = 0;  // PS_SOLID
    uint8_t lineWidth = 1;
    uint16_t penColor = 14;
    uint16_t fillColor = 1;
    uint8_t fillStyle = 1;  // solid
    uint16_t justification = 0;
    LOGFONT font;
    QString text;
    // The variant chosen for each tool; a tool without an entry has its first.
    std::map<CommandId, uint16_t> variants;
    // The entries chosen in the file pickers (texts, bitmaps, metafiles);
    // a picture or linked-file form needs the one of its kind.
    std::optional<MediaChoice> media[3];
    // The class of the next ActiveX Controls form, as "Select ActiveX" chose it.
    CLSID activeXClass;
    // The form the property grid edits for new Devices forms; null while
    // the grid shows none. A new slider is a copy of it.
    const CSkvItem* devicePrototype = nullptr;

    uint16_t Variant(CommandId tool) const;
};

// The form a tool makes, filled from the style; null for a tool that makes
// no form here.
std::unique_ptr<CSkvItem> MakeFormForTool(CommandId tool, const NewFormStyle& style,
                                          IItemContext* ctx);

// What creation asks of the frame.
class IFormCreationHost {
public:
    virtual ~IFormCreationHost() = default;
    // The frame's current tool, -1 for the selection tool.
    virtual int CurrentTool() const = 0;
    // 1 when the tool came from the static forms bar, 2 from the dynamic one.
    virtual int ToolGroupMark() const = 0;
    virtual CScreen* SelectedScreen() const = 0;
    virtual bool IsEmulating() const = 0;
    // Snaps a screen point to the grid when snapping is on.
    virtual void SnapPoint(CPoint& p) const = 0;
    virtual NewFormStyle CurrentStyle() const = 0;
    // The size of the form being drawn out, for the status bar.
    virtual void ShowFormSize(CSize size) = 0;
    // A form was added to the screen of the view.
    virtual void FormAdded(CSvView& view, CSkvItem& form) = 0;
    // The Object tool: the library object selected in the library tree
    // and its library; null when none.
    virtual CScreen* ChosenLibraryObject() const { return nullptr; }
    virtual CNode* ChosenLibrary() const { return nullptr; }
    // The style bar's Object block (and a block's binding) fill a new
    // Object before it is placed.
    virtual void FillNewObject(CObjectCtl& form) { (void)form; }
    // The style bar checks its shown blocks and gives a new form its
    // binding, bit mask and tooltip name; false refuses the form.
    virtual bool PrepareNewForm(CSkvItem& form) {
        (void)form;
        return true;
    }
    // Whether a form of the tool may be made now; false after telling the
    // user why (a trend needs a curve).
    virtual bool AllowsNewForm(CommandId tool) {
        (void)tool;
        return true;
    }
    // The selection tool becomes current.
    virtual void ChooseSelectionTool() {}
    // A refusal the user only hears.
    virtual void Beep() {}
    // A refusal the user reads: the message of a string id.
    virtual void RefuseWithMessage(uint32_t stringId) { (void)stringId; }
};

class CFormCreation {
public:
    // Creation results.
    static constexpr int kComplete = 1;
    static constexpr int kMorePoints = 2;
    static constexpr int kRefused = -1;
    static constexpr int kNoForm = 0;
    // Mouse modes of the view that creation uses.
    static constexpr int kModeIdle = 0;
    static constexpr int kModeCreating = 2;

    // view and host are observed and outlive this object.
    CFormCreation(CSvView& view, IFormCreationHost& host);
    ~CFormCreation();

    // Whether clicks go to creation: a form tool is current, emulation is
    // off and the tool is not Free Forms; or a form is being created.
    bool WantsMouse() const;

    // The view's mouse events; true when creation took the event.
    bool MousePress(QMouseEvent* event);
    bool MouseMove(QMouseEvent* event);
    bool MouseRelease(QMouseEvent* event);

    // Makes the form of a tool at a screen point: kComplete, kMorePoints,
    // kRefused (nothing remains) or kNoForm (the click goes to selection).
    int CreateFormAt(CommandId tool, int x, int y);
    // The Object tool: a copy of the library object selected in the
    // library tree, on node screens only; a copy without forms is refused
    // with a beep.
    int CreateObjectAt(int x, int y);
    // Puts the form being created into the screen: one undo step, selected.
    void CompleteNewForm();
    // Ends the creation where the form stands (a right click); a form
    // without a figure is dropped without an undo step.
    void FinishNewForm();
    // Drops the form being created (another tool was chosen).
    void CancelNewForm();
    // Drops the form being created and redraws the whole view.
    void AbandonNewForm();

    CSkvItem* FormBeingCreated() const { return m_form.get(); }
    int MouseMode() const { return m_mode; }
    CPoint LastClick() const { return m_lastClick; }
    CPoint LastMove() const { return m_lastMove; }

    // Draws the form being created inverted, as the mouse draws it out; the
    // view calls it after each full redraw of its image, so that the next
    // inverted drawing erases it.
    void DrawOverlay(CDC& dc, CItemPainter& painter);

private:
    CPoint EventPoint(QMouseEvent* event) const;
    // The move point with the constraints of Ctrl and the grid.
    CPoint ConstrainedPoint(CPoint p, bool ctrl) const;
    void ChangeDrawnForm(const std::function<void()>& change);
    void TrackTo(CPoint p);
    void ClickInCreation(CPoint p);
    void AddToScreen(std::unique_ptr<CSkvItem> form);
    void DropForm();

    CSvView& m_view;
    IFormCreationHost& m_host;
    std::unique_ptr<CSkvItem> m_form;
    int m_mode = kModeIdle;
    CPoint m_lastClick;
    CPoint m_lastMove;
    // The press that began the form, for a drag that ends it on release.
    bool m_pressBegan = false;
    bool m_dragged = false;
};
