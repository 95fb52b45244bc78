#pragma once
// The view of one screen: it draws the screen into an off-screen image
// (screen coordinates, y up, scrolled), with the background colour of the
// node, the grid and the root Object's forms; paintEvent only copies that
// image. One view per screen; the frame keeps them in its screen pane.

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <functional>
#include <memory>
#include <optional>

#include "items/ctlgeometry.h"
#include "items/hoverform.h"
#include "items/itemcontext.h"
#include "platform/core/rect.h"
#include "platform/ui/commands.h"
#include "project/printersetup.h"
#include "shell/formselection.h"
#include "shell/formtooltip.h"
#include "shell/formtracker.h"
#include "shell/printlayout.h"
#include "shell/toolbarsync.h"

class CControlledItemsDlg;
class CCopyList;
class CDC;
class CFormCreation;
class CItemPainter;
class CSkvItem;
class CUndoList;
class CNode;
class CScreen;
class CStringTable;
class CSvAppState;
class CTransCtl;
class CUndoList;
class IPrompts;
class QPaintDevice;
class QTimer;

// Client and screen coordinates of a view: client (cx, cy) is screen
// (cx + scrollX, H - cy - scrollY). One convention for hits, marks and
// invalidation.
struct ScreenMapping {
    int screenHeight = 0;
    int scrollX = 0;
    int scrollY = 0;
    CPoint ClientToScreen(int cx, int cy) const {
        return CPoint(cx + scrollX, screenHeight - cy - scrollY);
    }
    // The client pixel rows and columns a screen rectangle covers (half
    // open), normalised.
    QRect ScreenToClient(const CRect& r) const;
    // Maps a DC so that logical units are screen pixels.
    void Prepare(CDC& dc, int clientWidth, int clientHeight) const;
};

// A scroll request in whole 8-pixel steps, towards zero.
constexpr int RoundScrollStep(int delta) {
    return 8 * (delta / 8);
}

// Where a paste puts the copied forms: 20 pixels right and up, or with the
// corner of the smallest x and y at the paste point, then pulled back so
// that the largest x and y stay on the screen.
CPoint PasteOffset(const CRect& bounds, CSize screen, const std::optional<CPoint>& pastePoint);

// The scroll position that brings a point given in percent of the screen
// size (from the left, or from the top) to the middle of a client area of
// the given size, kept so that the screen's far edge is not passed.
int ScrollToPercent(int percent, int screenSize, int clientSize);
// Ctrl+Tab in emulation in a window shown inside a screen view (an Object's
// local window, a view inside a view): the focus goes to the window after
// child among its siblings, or the one before it (with shift the other way
// round); the view itself is never the one chosen. Answers the window that
// takes the focus; null when there is none.
QWidget* CycleWindowFormFocus(QWidget* view, QWidget* child, bool shift);

struct GridSettings {
    bool show = false;
    int step = 5;
};

class CSvView : public QAbstractScrollArea, public ICommandTarget {
    Q_OBJECT
public:
    static constexpr CommandId kCmdPrint = 57607;
    static constexpr CommandId kCmdPrintPreview = 57609;
    static constexpr CommandId kCmdPaste = 3143;
    static constexpr CommandId kCmdCut = 3144;
    static constexpr CommandId kCmdCopy = 3145;
    static constexpr CommandId kCmdDelete = 32877;
    static constexpr CommandId kCmdSendToBack = 32807;
    static constexpr CommandId kCmdBringToFront = 32808;
    static constexpr CommandId kCmdSelectAll = 32917;
    static constexpr CommandId kCmdSelectStatics = 32918;
    static constexpr CommandId kCmdSelectDynamics = 32919;
    static constexpr CommandId kCmdFlushSelection = 32920;
    static constexpr CommandId kCmdGroupToObject = 32922;
    static constexpr CommandId kCmdBreakObject = 32923;
    static constexpr CommandId kCmdProperties = 32932;

    // Mouse modes.
    static constexpr int kModeSelect = 0;
    static constexpr int kModeCreating = 2;
    static constexpr int kModePick = 3;

    // What the editing needs of the application and the frame; observed.
    struct EditServices {
        CSvAppState* state = nullptr;
        CCopyList* copyList = nullptr;
        const CStringTable* strings = nullptr;
        // Runs the view's context menu at a global position and answers
        // the chosen command (0 for none); null: no menu.
        std::function<CommandId(const QPoint& global)> contextMenu;
        // Hands a command to the frame; called from the event loop, never
        // from inside the handler that asked.
        std::function<void(CommandId)> postCommand;
        // The channel base's description of a channel (number in; name,
        // flags and limits out); null: no server.
        std::function<bool(ObjChannelRec&)> channelById;
        // Editing commands the frame takes for the active view; the view
        // leaves them to it. Null: the view takes them all.
        std::function<bool(CommandId)> frameTakes;
        // Jumps to the screen of a number, shown from a point in percent of
        // its size; null: the frame's JumpToScreen with the number alone.
        std::function<void(uint32_t number, CPoint percent)> jumpToScreen;
        // The default size of a new form of the current tool, nullopt for
        // none; while it has one the placement band follows the mouse.
        std::function<std::optional<CSize>()> newFormSize;
        // A refused operator action.
        std::function<void()> beep;
        // The application's tooltip setting; null: the frame's.
        std::function<bool()> tooltipsOn;
        // The project tree selects the view's screen when it shows another
        // one, so that what follows a click works on this screen.
        std::function<void()> bringScreenForward;
    };

    CSvView(WindowId id, CItemPainter& painter, QWidget* parent = nullptr);
    ~CSvView() override;

    WindowId Id() const { return m_id; }
    void SetScreen(CNode* node, CScreen* screen);
    // The same for a view not shown yet, whose forms and size still change
    // before it is: its image is drawn at its first paint only.
    void SetScreenDeferred(CNode* node, CScreen* screen);
    // The view forgets its screen without touching it (another view has
    // taken the screen and its forms); it shows nothing afterwards.
    void LetGoOfScreen();
    CScreen* Screen() const { return m_screen; }
    // The view becomes the owner window of every form of its screen
    // (windowed Objects make their local windows in it).
    void OwnScreenForms();
    CNode* Node() const { return m_node; }
    void SetGrid(const GridSettings& grid);

    // Draws the whole screen into the image and shows it.
    void RedrawImage();
    // Redraws the image part of a screen rectangle.
    void InvalidateScreenRect(const CRect& rect);
    const QImage& Image() const { return m_image; }
    ScreenMapping Mapping() const;
    CSize ScreenSize() const;

    // Draws the screen as the view does into dc (mapped by the caller):
    // background over the rectangle, the grid, then the root.
    // The screen printed on one page of device, scaled to the printable
    // area with its proportions kept. The model is not changed.
    static PrintLayout PrintScreen(QPaintDevice& device, CItemPainter& painter, CNode* node,
                                   CScreen& screen, const PrintMargins& margins, bool background);
    // Print and print preview run their dialogs through these prompts.
    void SetPrintSettings(IPrompts* prompts, PrintMargins margins, bool background) {
        m_prompts = prompts;
        m_margins = margins;
        m_printBackground = background;
    }
    // The printer, paper and orientation of File > Print Setup.
    void SetPrinterSetup(const PrinterSetup& setup) { m_printerSetup = setup; }
    const PrinterSetup& GetPrinterSetup() const { return m_printerSetup; }

    // ----- ICommandTarget -----
    bool OnCommand(CommandId id) override;
    bool OnUpdate(CommandId id, CCmdUI& state) override;
    bool HasCommand(CommandId id) const override;

    // ----- editing -----
    void SetEditServices(EditServices services) { m_edit = std::move(services); }
    const EditServices& GetEditServices() const { return m_edit; }
    const CFormSelection& Selection() const { return m_selection; }
    const CFormTracker& Tracker() const { return m_tracker; }
    // The stored bounds of the selection (screen coordinates).
    const CRect& SelectionBounds() const { return m_bounds; }
    int MouseMode() const { return m_mouseMode; }
    void SetMouseMode(int mode) { m_mouseMode = mode; }
    // The screen's undo history; null without a screen.
    CUndoList* UndoList() const;

    int SelectAt(CPoint point, bool keep, bool vertex, CSkvItem* form);
    // The visible form whose child window (a button, clip, trend, hosted
    // component or an Object's local window) covers a screen point, the
    // topmost first; null for none.
    CSkvItem* WindowFormAt(CPoint point) const;
    void AddToSelection(CSkvItem* form);
    void ClearSelection(bool deleteForms);
    void OnSelectionChanged(bool barFlag, bool updateFlag);
    void SelectInRect(const CRect& screenRect);
    void SelectAll(bool statics, bool dynamics);
    void SyncToolbarToForm(const CSkvItem* form);
    bool CanResizeSelection() const;
    void ApplyTrackerRect();
    void KeyboardNudge(int dx, int dy, bool shift = false);
    void SendToBack();
    void BringToFront();
    void CenterOnPoint(int x, int y);
    // Scrolls in whole 8-pixel steps; false when nothing moved.
    bool OnScrollBy(int dx, int dy);
    // Drops a form being created and the placement band, and draws the
    // whole view again.
    void AbandonNewForm();

    void OnPaste();
    void OnCut();
    // Clones of the selection into the copy list.
    void OnCopy();
    void GroupToObject();
    void BreakObject();
    bool SelectionHasObject() const;
    int WarnUpsizeScreen();
    void SetPastePoint(CPoint point) { m_pastePoint = point; }

    // ----- layout commands (svviewalign.cpp) -----
    // Aligns the selected forms to the anchor or gives them its size
    // (AlignCode 0..5, 10..12); one undo step for the selection.
    void AlignSelection(int code);
    // Centres the selection in the screen (6 across, 7 up and down).
    void CenterSelection(int code);
    // Spaces the selected forms evenly in the selection's order (8, 9).
    void SpaceSelectionEvenly(int code);
    // Asks for the columns and rows of copies and makes them; treeScreen is
    // the screen selected in the project tree (null for none). True when
    // copies were made.
    bool CloneSelection(const CScreen* treeScreen);
    // ----- scrolling and message handling (svviewfilter.cpp) -----
    // Scrolls so that a point in percent of the screen size (from the left
    // and from the top) comes to the middle; waits for a client area when
    // the view has none yet.
    void RequestScroll(int percentX, int percentY);
    bool HasPendingScroll() const { return m_pendingScroll.has_value(); }
    // A right click in emulation: the jump to the screen's jump target,
    // shown from the clicked point.
    void RightClickJump(QPoint client);
    // The inverted frame that shows where a new form of its default size
    // would go (screen coordinates); a second drawing erases it.
    void ShowPlacementBand(const CRect& screenRect);
    // Removes the band, if one is shown, and empties the size panes.
    void ErasePlacementBand();
    bool HasPlacementBand() const { return !m_placementBand.IsRectEmpty(); }

    // ----- controlled items (controlleditemsdlg.cpp) -----
    // The "Select Controlled Items" dialog of the view, made on first use.
    CControlledItemsDlg& ControlledItems();
    // A click in pick mode at a screen point; false when nothing was taken.
    bool PickControlledItem(CPoint screenPoint);

    // ----- animation (emulation) -----
    // The root's animated forms, collected anew.
    void CollectAnimatedForms();
    void FreeAnimatedForms() { m_animated.clear(); }
    const std::vector<ItemValueRef>& AnimatedForms() const { return m_animated; }
    // One step of every animated form, drawn into the image over what is
    // there; nothing while a paint pass draws.
    void DrawAnimatedForms();
    // The forms whose values changed draw themselves over the image (the
    // others leave it as it is); nothing while a paint pass draws. Only the
    // pixels they drew are shown again.
    void DrawChangedForms();
    // The region of device rectangles, as few as their union allows; built
    // in pairs, so that thousands of small rectangles cost little.
    static QRegion RegionOf(const std::vector<QRect>& rects);
    // Rectangles that share two edges and touch joined into one (a pixel or
    // two of gap between them counts as touching); empty ones dropped.
    static std::vector<QRect> MergeDamage(std::vector<QRect> rects);

    void Undo();
    void Redo();
    bool CanUndo() const;
    bool CanRedo() const;
    void GetUndoName(QString& text) const;
    void GetRedoName(QString& text) const;

    static void DrawScreen(CDC& dc, CItemPainter& painter, CNode* node, CScreen& screen,
                           const CRect& visible, const GridSettings& grid, bool background);
    // Tiles a picture over a screen of a size, upright, in screen
    // coordinates (y up); only tiles that meet the visible rectangle are drawn.
    static void TileBackgroundPicture(CDC& dc, const QImage& picture, const CRect& visible,
                                      CSize area);

    // ----- placing forms with the mouse -----
    // Takes the creation of new forms; the mouse goes to it first while it
    // wants it.
    void SetFormCreation(std::unique_ptr<CFormCreation> creation);
    CFormCreation* FormCreation() const { return m_creation.get(); }
    // Draws on the view's image, mapped for screen coordinates with the
    // node's palette, and shows the result; for inverted marks that a
    // second drawing erases.
    void DrawOnImage(const std::function<void(CDC&, CItemPainter&)>& draw);
    // Makes form the one selected form of the screen; null clears the
    // selection.
    void SelectForm(CSkvItem* form);

    // ----- transform dynamics (svviewtrans.cpp) -----
    // The editing modes of the Rotating, Scaling and Moving dynamics.
    static constexpr int kModeRotating = 4;
    static constexpr int kModeScaling = 5;
    static constexpr int kModeMoving = 6;
    // The view's three template dynamics, made with it: 0 Moving, 1 Scaling,
    // 2 Rotating. The dynamics block loads them from a form and applies
    // clones of them; the transform dialog edits them.
    CTransCtl& TransTemplate(int index);
    // The template of a kind (1134..1136), or with 0 that of the current
    // editing mode, bound to the first selected form; null outside the
    // editing modes or without a selection.
    CTransCtl* GetEditedDynamic(uint16_t kind);
    // What the editing modes ask of the transform dialog: the dynamic whose
    // marker the mouse edits, the note that the centre was dragged, and the
    // current vertex's value to show. Empty: the mouse edits nothing.
    struct TransformEditHooks {
        std::function<CTransCtl*()> dynamic;
        std::function<void()> dragged;
        std::function<void(float)> vertexValue;
    };
    void SetTransformEditHooks(TransformEditHooks hooks) { m_transHooks = std::move(hooks); }
    // Draws the marker of a dynamic on the image (XOR: twice erases it).
    void DrawTransformMarker(const CTransCtl& dynamic);
    bool IsEditingMode() const {
        return m_mouseMode >= kModeRotating && m_mouseMode <= kModeMoving;
    }

signals:
    void Closing(CSvView* view);
    void Activated(CSvView* view);
    // The toolbar should show the tool and variant a form was made with.
    void ToolVariantChosen(ToolbarChoice choice);
    // The rectangle the status bar shows (screen coordinates); empty panes
    // for nullopt.
    void FormRectShown(std::optional<CRect> rect);
    // The mouse's screen point while a form tool waits (pane 1).
    void CursorPosShown(CPoint point);
    void SelectionChanged();
    // The selection is about to change: pending style changes are settled.
    void SelectionAboutToChange();

protected:
    void paintEvent(QPaintEvent* event) override;
    // Shows again the pixels a partial pass drew.
    void UpdateDamage(const std::vector<QRect>& damage);
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // (svviewfilter.cpp) Events of the hosted child windows, and of the
    // frame window the view sits in.
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void ApplyPendingScroll();
    void ConnectScrollSteps();
    // Filters the events of a hosted window and of everything inside it.
    void WatchHostedWindow(QWidget* window);
    bool FilterHostedEvent(QWidget* window, QEvent* event);
    // Keeps the frame window at x, y >= 1 and no larger than the screen.
    void GuardFrameWindow(QWidget* frame, QEvent* event);
    void LimitFrameWindowSize();
    void DrawPlacementBand();
    static void InvertBand(CDC& dc, const CRect& screenRect);
    void TrackPlacementBand(QPoint client);
    void UpdateScrollBars();
    // The root's forms forget this view as their window.
    void ReleaseScreenForms();
    // The local windows follow the screen when it scrolls.
    void PlaceLocalWindows();
    // The image drawn anew, without asking for a paint.
    void DrawImage();
    void BindScreen(CNode* node, CScreen* screen);
    // Bound while not shown yet: nothing is drawn before the first paint.
    bool m_drawAtPaint = false;
    // The mouse, by mode; the form tools hook in before the selection.
    void OnLButtonDown(QPoint client, Qt::KeyboardModifiers mods);
    void OnMouseMove(QPoint client, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
    void OnLButtonUp(QPoint client);
    // The second press of a double click: the form tools' (a selection
    // click is not taken twice).
    void OnLButtonDblClk(QPoint client) { (void)client; }
    void OnRButtonDown(QPoint client, QPoint global);
    void OnSelectMouseDown(QPoint client, Qt::KeyboardModifiers mods);
    void OnSelectMouseMove(QPoint client, Qt::KeyboardModifiers mods);
    void OnSelectMouseUp(QPoint client);
    // The mouse in the transform editing modes (svviewtrans.cpp).
    void OnTransformMouseDown(QPoint client, Qt::KeyboardModifiers mods);
    void OnTransformMouseMove(QPoint client, Qt::MouseButtons buttons);
    void OnTransformMouseUp(QPoint client);

    bool Emulating() const;
    CObjectCtl* Root() const;
    void SetNodeModified();
    CPoint SnappedScreenPoint(QPoint client) const;
    TrackLimits Limits() const;
    void ShowFormRect(const CRect& clientRect);
    CSkvItem* VertexHit(CPoint p) const;
    void BeginTrack(int handle);
    void TrackTo(const CRect& clientRect);
    void EndTrack(bool apply);
    void DrawSelectionOutlines();
    void DrawRubberBand();
    // Draws the marks of the paint pass (tracker) on a freshly drawn image.
    void DrawMarks();
    void FlushImage();
    QString String(uint32_t id, const char* fallback) const;
    // Fits each form into its new rectangle (one step recorded before),
    // then the node is modified and the bounds rebuilt.
    void ApplyLayout(const std::vector<std::pair<CSkvItem*, CRect>>& moves);
    bool OnEditCommand(CommandId id);
    bool OnEditUpdate(CommandId id, CCmdUI& state);
    bool HasEditCommand(CommandId id) const;

    WindowId m_id;
    CItemPainter& m_painter;
    CNode* m_node = nullptr;
    CScreen* m_screen = nullptr;
    GridSettings m_grid;
    QImage m_image;
    bool m_drawing = false;
    IPrompts* m_prompts = nullptr;
    PrintMargins m_margins;
    bool m_printBackground = true;
    PrinterSetup m_printerSetup;
    std::unique_ptr<CFormCreation> m_creation;
    bool m_imageDirty = false;
    bool m_animating = false;
    std::vector<ItemValueRef> m_animated;

    EditServices m_edit;
    CFormSelection m_selection;
    CFormTracker m_tracker;
    CRect m_bounds;  // screen coordinates
    int m_selCount = 0;
    int m_mouseMode = kModeSelect;
    CPoint m_lastClick;
    bool m_vertexEditing = false;
    bool m_vertexDrag = false;
    std::optional<CPoint> m_pastePoint;
    std::optional<CPoint> m_pendingScroll;  // percent of the screen size
    CRect m_placementBand;                  // screen coordinates; empty: none
    QPointer<QWidget> m_frameWindow;        // the window the view sits in
    bool m_firstScroll = false;
    // A drag in progress: the tracker, a rubber band or a vertex.
    enum class Drag { None, Tracker, RubberBand, Vertex };
    Drag m_drag = Drag::None;
    int m_dragHandle = CFormTracker::kHitNothing;
    QPoint m_dragStart;
    CRect m_dragStartRect;  // client
    CRect m_dragRect;       // client
    bool m_outlinesShown = false;
    bool m_tracking = false;
    CCtlGeometry m_trackGeometry;
    Qt::KeyboardModifiers m_mods;  // of the mouse event being handled
    QPoint m_lastMouse;            // client point of the last mouse event
    std::unique_ptr<CControlledItemsDlg> m_controlled;

    // ----- emulation mouse and form tooltips (svviewemul.cpp) -----
public:
    CFormTooltip& FormTooltip() { return m_formTip; }
    CHoverForm& HoverRecord() { return m_hover; }
    // Makes the tip window (the frame does when it opens the view).
    void CreateFormTooltip();
    // The screen's tooltip switch: on or off, off also takes the tip down.
    void SetFormTooltips(bool on);
    // Percent of the screen size of a client point, from the left and from
    // the top, truncated.
    static QPoint JumpPercent(int x, int y, int scrollX, int scrollY, CSize screen);
    // Whether form tooltips show in this view and its windows: the
    // application's setting and the screen's switch.
    bool FormTooltipsWanted() const { return TooltipSetting() && m_formTip.IsActive(); }

private:
    void InitEmulationMouse();
    void EmulLButtonDown(CPoint p);
    void EmulMouseMove(QPoint client);
    void EmulLButtonUp(QPoint client);
    void OnTooltipMove(QPoint client);
    void OnHideTimer();
    bool TooltipSetting() const;
    // The cursor the held form asked for, or the arrow.
    void SetViewCursor(int cursorId);

    CFormTooltip m_formTip;
    CHoverForm m_hover;
    QTimer* m_hideTimer = nullptr;
    std::unique_ptr<CTransCtl> m_transTemplates[3];
    TransformEditHooks m_transHooks;
    CTransCtl* m_transDragged = nullptr;  // while a marker is dragged
};
