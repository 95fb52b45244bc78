#pragma once
// The view of one screen: it draws the screen into an off-screen image
// (screen coordinates, y up, scrolled), with the background colour of the
// node, the grid and the root Object's forms; paintEvent only copies that
// image. One view per screen; the frame keeps them in its screen pane.

#include <QAbstractScrollArea>
#include <QImage>
#include <functional>
#include <memory>

#include "items/ctlgeometry.h"
#include "items/itemcontext.h"
#include "platform/core/rect.h"
#include "platform/ui/commands.h"
#include "shell/printlayout.h"

class CDC;
class CFormCreation;
class CItemPainter;
class CSkvItem;
class CUndoList;
class CNode;
class CScreen;
class IPrompts;
class QPaintDevice;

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

struct GridSettings {
    bool show = false;
    int step = 5;
};

class CSvView : public QAbstractScrollArea, public ICommandTarget {
    Q_OBJECT
public:
    static constexpr CommandId kCmdPrint = 57607;
    static constexpr CommandId kCmdPrintPreview = 57609;

    CSvView(WindowId id, CItemPainter& painter, QWidget* parent = nullptr);
    ~CSvView() override;

    WindowId Id() const { return m_id; }
    void SetScreen(CNode* node, CScreen* screen);
    CScreen* Screen() const { return m_screen; }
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

    // ----- ICommandTarget -----
    bool OnCommand(CommandId id) override;
    bool OnUpdate(CommandId id, CCmdUI& state) override;
    bool HasCommand(CommandId id) const override;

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
    // The undo history of the view's screen; null without a screen.
    CUndoList* UndoList() { return m_undo.get(); }
    // Makes form the one selected form of the screen; null clears the
    // selection.
    void SelectForm(CSkvItem* form);

signals:
    void Closing(CSvView* view);
    void Activated(CSvView* view);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void UpdateScrollBars();
    // The root's forms take this view as their window (windowed Objects
    // make their local windows in it), and forget it again.
    void OwnScreenForms();
    void ReleaseScreenForms();
    // The local windows follow the screen when it scrolls.
    void PlaceLocalWindows();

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
    std::unique_ptr<CFormCreation> m_creation;
    std::unique_ptr<CUndoList> m_undo;
};
