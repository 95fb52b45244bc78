/*
 * Edits how a video form plays its clip and which AVI file it shows, with a preview grid of first
 * frames to choose from. The values live in a state object: loading copies them from the form,
 * refreshing puts them into the controls, and TakeControls() reads the controls back before the
 * values are applied or a size is asked for. The folder buttons write their flag straight into the
 * state, because the file list depends on it. In the preview, the layout object does the cell
 * arithmetic, the view paints from it, and the scroll bar moves its first row.
 */
#include "blocks/videoblock.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "blocks/toolstylebar.h"
#include "forms/videowin.h"
#include "platform/avi/aviclip.h"
#include "platform/ui/stringtable.h"

// ----- CVideoState -----

QStringList CVideoState::ClipFiles(const QString& folder) {
    // QDir takes an empty path as the working directory, so without this test an unset folder
    // would list whatever clips lie there.
    if (folder.isEmpty()) return {};
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.avi")});
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    return dir.entryList();
}

void CVideoState::LoadFromItem(const CVideoWin& form) {
    flags = form.Flags();
    fileName = form.FileName();
}

// FillFiles() and the preview list this folder, and it is chosen by the same flag that the path
// lookups pass on, so it has to be current before either is used.
QString CVideoState::Folder(const ClipFolders& folders) const {
    return (flags & CVideoWin::kFromProjectDir) ? folders.projectFolder : folders.iniFolder;
}

// Opens the clip to read its frame size, so the result follows the file on disk. An empty name, a
// path that cannot be resolved and a clip that cannot be opened all give nullopt, and callers then
// keep the size they have.
std::optional<CSize> CVideoState::DefaultSize(const ClipFolders& folders) const {
    if (fileName.isEmpty()) return std::nullopt;
    const std::optional<QString> path =
        ResolveClipPath(folders, fileName, !(flags & CVideoWin::kFromProjectDir));
    if (!path) return std::nullopt;
    const std::unique_ptr<CAviClip> clip = CAviClip::OpenFile(*path, nullptr);
    if (!clip) return std::nullopt;
    const CSize frame(clip->Width(), clip->Height());
    return (flags & CVideoWin::kBorder) ? CVideoWin::WithBorder(frame) : frame;
}

// ----- CAviPreviewLayout -----

void CAviPreviewLayout::Layout(int entries, int width, int height) {
    count = std::max(0, entries);
    // At least one column while there are entries, however narrow the view.
    columns = count ? std::clamp(width / kStep, 1, count) : 0;
    // Division rounded up, so that a partly filled last row counts: 12 entries in 5 columns give
    // (12 + 4) / 5 = 3 rows.
    rows = count ? (count + columns - 1) / columns : 0;
    // Whole rows only: a height of 159 gives 3, and a view lower than 53 pixels gives 0, which the
    // users of page raise to 1 where they need a step.
    page = std::max(0, height / kStep);
    firstRow = 0;
    // The first entry is selected when nothing was; an index past the end moves to the last entry.
    // With no entries that second step gives -1, the value for no selection.
    if (count && selected < 0) selected = 0;
    if (selected >= count) selected = count - 1;
}

int CAviPreviewLayout::HitTest(int x, int y) const {
    // Negative points are refused before the division, which rounds towards zero and would place x
    // = -10 in column 0. The column test also keeps a point right of the last column from counting
    // as an entry of the next row.
    if (!count || x < 0 || y < 0 || x / kStep >= columns) return -1;
    // The gap left of and above a picture belongs to its cell. With 5 columns and firstRow 1, the
    // point (110, 60) is column 2 and row (60 + 53) / 53 = 2, so the index is 12; with just 12
    // entries that is past the end and gives -1.
    const int index = x / kStep + ((y + kStep * firstRow) / kStep) * columns;
    return index < count ? index : -1;
}

// Relative to the first visible row, so entries scrolled off the top get a negative y. With 5
// columns and firstRow 0, entry 7 lies at x = 5 + 53 x 2 = 111 and y = 53 + 5 = 58.
QPoint CAviPreviewLayout::CellOrigin(int index) const {
    if (!columns) return {};
    return QPoint(kGap + kStep * (index % columns), (index / columns - firstRow) * kStep + kGap);
}

// The frame begins 2 pixels into the cell, inside the gap. For entry 0 at the top its corners are
// (2, 2) and (56, 56), round a picture that covers 5 to 52. It is empty when there is no selection
// or no column.
QRect CAviPreviewLayout::SelectionFrame() const {
    if (selected < 0 || !columns) return {};
    const int left = (selected % columns) * kStep + 2;
    const int top = (selected / columns - firstRow) * kStep + 2;
    // 48 + 1.5 x 5 - 1, truncated.
    const int side = int(kCell + 1.5 * kGap - 1);
    return QRect(QPoint(left, top), QPoint(left + side, top + side));
}

bool CAviPreviewLayout::ScrollTo(int row) {
    // The last position is the one that shows a full page: 10 rows with a page of 3 stop at row 7.
    // The inner max keeps the upper bound from falling below 0 when all rows fit, which std::clamp
    // does not allow.
    const int target = std::clamp(row, 0, std::max(0, rows - page));
    if (target == firstRow) return false;
    firstRow = target;
    return true;
}

bool CAviPreviewLayout::ScrollLines(int lines) {
    return ScrollTo(firstRow + lines);
}

bool CAviPreviewLayout::ScrollPages(int pages) {
    // A view too low for one whole row has a page of 0, and would not move at all without the max.
    return ScrollTo(firstRow + pages * std::max(1, page));
}

// ----- CAviPreviewView -----

namespace {
const QColor kPreviewBackground(0, 155, 155);
}

CAviPreviewView::CAviPreviewView(std::vector<Entry> entries, QWidget* parent)
    : QWidget(parent), m_entries(std::move(entries)) {
    setObjectName(QStringLiteral("2320"));
    setMouseTracking(true);
    // Room for 5 columns and 3 whole rows: with a scroll bar of 20 pixels, 285 - 20 leaves 265,
    // which is 5 x 53.
    setMinimumSize(CAviPreviewLayout::kStep * 5 + 20, CAviPreviewLayout::kStep * 3);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setSingleStep(1);
    // Scrolling by the user goes through the bar, whose value is the first visible row. ScrollTo()
    // tells whether that row moved, so an unchanged position costs no repaint.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int row) {
        if (m_grid.ScrollTo(row)) update();
    });
    Relayout();
}

// The width of the scroll bar is set aside even when there is nothing to scroll, so the number of
// columns does not depend on the number of rows.
QRect CAviPreviewView::GridRect() const {
    return QRect(0, 0, std::max(0, width() - m_scroll->sizeHint().width()), height());
}

void CAviPreviewView::Relayout() {
    const int selected = m_grid.selected;
    const QRect grid = GridRect();
    m_grid.selected = selected;
    m_grid.Layout(int(m_entries.size()), grid.width(), grid.height());
    m_scroll->setGeometry(grid.right() + 1, 0, width() - grid.width(), height());
    // Layout() has just put the first row back to 0, and the bar is set to 0 to match, so a resize
    // returns to the top. Signals are held back because the range and value changes would
    // otherwise run the scroll handler in the middle of this.
    const QSignalBlocker quiet(m_scroll);
    m_scroll->setRange(0, std::max(0, m_grid.rows - m_grid.page));
    m_scroll->setPageStep(std::max(1, m_grid.page));
    m_scroll->setValue(0);
}

void CAviPreviewView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (width() > 0 && height() > 0) Relayout();
}

// The first match wins. A name that is not in the list leaves the selection alone, which is the
// first entry after the constructor's layout.
void CAviPreviewView::Select(const QString& name) {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            m_grid.selected = int(i);
            update();
            return;
        }
}

QString CAviPreviewView::SelectedName() const {
    const int s = m_grid.selected;
    return s >= 0 && s < int(m_entries.size()) ? m_entries[size_t(s)].name : QString();
}

QString CAviPreviewView::TipAt(QPoint point) const {
    const int hit = m_grid.HitTest(point.x(), point.y());
    if (hit < 0) return {};
    const Entry& e = m_entries[size_t(hit)];
    return QStringLiteral("%1 %2x%3").arg(e.name).arg(e.size.width()).arg(e.size.height());
}

void CAviPreviewView::paintEvent(QPaintEvent*) {
    // Drawn into an image of its own, which the selection frame inverts.
    const QRect grid = GridRect();
    if (grid.isEmpty()) return;
    QImage canvas(grid.size(), QImage::Format_RGB32);
    canvas.fill(kPreviewBackground);
    {
        // The painter has a block of its own so that it has finished with the image before the
        // image is drawn on the widget.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = m_grid.firstRow * m_grid.columns; i < m_grid.count; ++i) {
            const QPoint at = m_grid.CellOrigin(i);
            // Rows only go down as the index grows, so the first cell below the view ends the
            // loop. At a height of 159 the rows start at 5, 58 and 111, and the one at 164 stops
            // it. A cell without a frame just shows the background.
            if (at.y() > grid.height()) break;
            const QImage& frame = m_entries[size_t(i)].frame;
            if (!frame.isNull())
                p.drawImage(QRect(at, QSize(CAviPreviewLayout::kCell, CAviPreviewLayout::kCell)),
                            frame);
        }
        if (m_grid.selected >= 0) {
            // This mode inverts the pixels under the pen and ignores its colour, so the frame
            // shows on dark and light pictures alike; the background (0, 155, 155) turns into
            // (255, 100, 100).
            p.setCompositionMode(QPainter::RasterOp_NotDestination);
            p.setPen(QPen(Qt::white, CAviPreviewLayout::kGap));
            p.setBrush(Qt::NoBrush);
            p.drawRect(m_grid.SelectionFrame());
        }
    }
    QPainter(this).drawImage(0, 0, canvas);
}

void CAviPreviewView::mouseReleaseEvent(QMouseEvent* event) {
    const int hit =
        m_grid.HitTest(event->position().toPoint().x(), event->position().toPoint().y());
    // A click beside the entries keeps the selection, so a grid that has entries does not lose it
    // this way.
    if (event->button() == Qt::LeftButton && hit >= 0 && hit != m_grid.selected) {
        m_grid.selected = hit;
        update();
    }
}

bool CAviPreviewView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = TipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        // The event counts as handled even without a tip, so that the base class does not act on
        // it as well.
        return true;
    }
    return QWidget::event(event);
}

// ----- CAviPreviewDlg -----

std::vector<CAviPreviewView::Entry> CAviPreviewDlg::Entries(const QString& folder) {
    // Reads the first frame of each clip before the dialog appears. A clip whose frame cannot be
    // read still gets an entry, with a null picture, and can be chosen by name.
    std::vector<CAviPreviewView::Entry> entries;
    const QDir dir(folder);
    for (const QString& name : CVideoState::ClipFiles(folder)) {
        CAviPreviewView::Entry e;
        e.name = name;
        e.frame = FirstAviFrame(dir.filePath(name), &e.size);
        entries.push_back(std::move(e));
    }
    return entries;
}

bool CAviPreviewDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(UiText(u"AVI-files preview"));
    auto* column = new QVBoxLayout(&dialog);
    auto* view = new CAviPreviewView(Entries(m_folder), &dialog);
    view->Select(m_name);
    column->addWidget(view);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Cancel has returned by now with the name unchanged. In a folder without clips SelectedName()
    // is empty, so OK also keeps the name that was passed in.
    if (!view->Entries().empty()) m_name = view->SelectedName();
    return true;
}

// ----- CVideoBlock -----

CVideoBlock::CVideoBlock(CToolStyleBar* bar) : CStyleBlock(kTemplate, bar) {}

CVideoBlock::~CVideoBlock() {
    if (m_hooks.stopPlayer) m_hooks.stopPlayer();
}

IPrompts& CVideoBlock::Prompts() const {
    return m_hooks.prompts ? *m_hooks.prompts : Bar()->Prompts();
}

ClipFolders CVideoBlock::Folders() const {
    return m_hooks.folders ? m_hooks.folders() : ClipFolders();
}

void CVideoBlock::LoadFromItem(const CVideoWin& form) {
    m_state.LoadFromItem(form);
    if (HasControls()) RefreshControls();
}

bool CVideoBlock::GetDefaultSize(int size[2]) {
    // The controls are read first, so that the size follows a border or file choice that has not
    // been applied yet. On failure the caller's array is not touched.
    TakeControls();
    const std::optional<CSize> s = m_state.DefaultSize(Folders());
    if (!s) return false;
    size[0] = s->cx;
    size[1] = s->cy;
    return true;
}

void CVideoBlock::TakeControls() {
    // Without controls the state is the only source and has to stay as it is; reading on would
    // clear the flags.
    if (!HasControls() || !m_files) return;
    const auto checked = [this](int id) {
        // The controls are found by their object names, the decimal ids given in BuildControls().
        // One that is missing counts as not checked.
        auto* button = qobject_cast<QAbstractButton*>(findChild<QWidget*>(QString::number(id)));
        return button && button->isChecked();
    };
    // The folder bit is carried over because its buttons write it into the state on their own. The
    // other flags are built anew from the controls, so a new option has to be added here too or it
    // is dropped.
    uint16_t flags = m_state.flags & CVideoWin::kFromProjectDir;
    if (checked(kContinuously)) flags |= CVideoWin::kContinuously;
    if (checked(kUseChannelValue)) flags |= CVideoWin::kUseChannelValue;
    if (checked(kShowIfStopped)) flags |= CVideoWin::kShowIfStopped;
    if (checked(kBorder)) flags |= CVideoWin::kBorder;
    m_state.flags = flags;
    m_state.fileName = m_files->currentText().left(CVideoWin::kMaxFileName);
}

void CVideoBlock::ApplyToItem(CVideoWin& form) {
    TakeControls();
    form.SetFlags(m_state.flags);
    if (!form.HasLiveWindow()) {
        form.SetFileName(m_state.fileName);
        return;
    }
    // The live window is detached before the file name changes and gets its owner again at the
    // end, once the new name and size are in place.
    form.DetachWnd();
    form.SetFileName(m_state.fileName);
    if (const std::optional<CSize> size = m_state.DefaultSize(Folders())) {
        // Invalidated before and after the change, so that both the old rectangle and the new one
        // are repainted.
        form.InvalidateRect(nullptr);
        const CRect r = form.ItemRect();
        // The lower left corner stays and the top and right side move. With left 10 and bottom
        // 200, a clip of 160 x 120 gives the rectangle (10, 80, 170, 200).
        form.SetItemRect(CRect(r.left, r.bottom - size->cy, r.left + size->cx, r.bottom));
        form.RecalcRects();
        if (m_hooks.selectionChanged) m_hooks.selectionChanged();
        form.InvalidateRect(nullptr);
    }
    if (m_hooks.activeView) form.SetOwnerWnd(m_hooks.activeView());
}

bool CVideoBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate) return false;
    // Laid out for the longest texts of every language; a control that
    // follows another on its row starts after it.
    constexpr int kGap = 8;
    auto* play = new QGroupBox(UiText(u"Play"), this);
    const auto radio = [](QWidget* parent, int id, QStringView text) {
        auto* b = new QRadioButton(UiText(text), parent);
        b->setObjectName(QString::number(id));
        return b;
    };
    const auto check = [this](QWidget* parent, int id, QStringView text) {
        auto* b = new QCheckBox(UiText(text), parent);
        b->setObjectName(QString::number(id));
        // clicked comes from the user and not from setChecked(), so filling the controls does not
        // mark the block as modified.
        connect(b, &QCheckBox::clicked, this, [this] { SetModified(); });
        return b;
    };
    // Each pair in a group of its own: radio buttons of one parent would
    // otherwise answer for the pairs inside its group boxes too.
    auto* playing = new QButtonGroup(this);
    QRadioButton* once = radio(play, kOnce, u"Once");
    QRadioButton* always = radio(play, kContinuously, u"Continuously");
    const QSize onceSize = FitEveryLanguage(once, u"Once", 6, 18);
    // The second button starts at 100 or, if "Once" is wide in some language, 8 pixels after it: a
    // width of 60 gives 74 and so 100, a width of 110 gives 124.
    const QSize alwaysSize =
        FitEveryLanguage(always, u"Continuously", std::max(100, 6 + onceSize.width() + kGap), 18);
    for (QRadioButton* b : {once, always}) {
        playing->addButton(b);
        connect(b, &QRadioButton::clicked, this, [this] {
            TakeControls();
            SetModified();
        });
    }
    int y = 18 + std::max(onceSize.height(), alwaysSize.height()) + 2;
    QCheckBox* channel = check(play, kUseChannelValue, u"Use Channel Value");
    y += FitEveryLanguage(channel, u"Use Channel Value", 6, y).height() + 6;
    const int playWidth =
        std::max({200, always->geometry().right() + 7, channel->geometry().right() + 7,
                  WidestTextWidth(play, u"Play")});
    play->setGeometry(4, 2, playWidth, y);
    // Up to here y was measured inside the group box; adding its top of 2 and a gap of 4 turns it
    // into a position in the block.
    y += 2 + 4;
    QCheckBox* stopped = check(this, kShowIfStopped, u"Show if stopped");
    const QSize stoppedSize = FitEveryLanguage(stopped, u"Show if stopped", 4, y);
    QCheckBox* border = check(this, kBorder, u"Border");
    const QSize borderSize =
        FitEveryLanguage(border, u"Border", std::max(130, 4 + stoppedSize.width() + kGap), y);
    y += std::max(stoppedSize.height(), borderSize.height()) + 4;
    auto* label = new QLabel(UiText(u"AVI files"), this);
    y += FitEveryLanguage(label, u"AVI files", 4, y).height() + 2;
    m_files = new QComboBox(this);
    m_files->setObjectName(QString::number(kFiles));
    m_files->setEditable(true);
    m_files->setGeometry(4, y, 150, 22);
    // Stores an entry chosen from the list; text typed into the edit reaches the state through
    // TakeControls().
    connect(m_files, &QComboBox::currentIndexChanged, this, [this] {
        m_state.fileName = m_files->currentText().left(CVideoWin::kMaxFileName);
        SetModified();
    });
    auto* playButton = new QPushButton(UiText(u"Play"), this);
    playButton->setObjectName(QString::number(kPlay));
    playButton->setGeometry(158, y, std::max(46, WidestTextWidth(playButton, u"Play")), 22);
    connect(playButton, &QPushButton::clicked, this, &CVideoBlock::OnPlay);
    y += 26;
    auto* ini = new QRadioButton(UiText(u"From INI Directory"), this);
    ini->setObjectName(QString::number(kFromIni));
    y += FitEveryLanguage(ini, u"From INI Directory", 4, y).height();
    auto* project = new QRadioButton(UiText(u"From Project Directory"), this);
    project->setObjectName(QString::number(kFromProject));
    y += FitEveryLanguage(project, u"From Project Directory", 4, y).height() + 4;
    auto* folder = new QButtonGroup(this);
    for (QRadioButton* b : {ini, project}) {
        folder->addButton(b);
        // One handler serves both buttons, as the project button alone tells which is on. The flag
        // must be stored before FillFiles(), which takes the folder from it.
        connect(b, &QRadioButton::clicked, this, [this, project] {
            const uint16_t bit = project->isChecked() ? CVideoWin::kFromProjectDir : 0;
            m_state.flags = uint16_t((m_state.flags & ~CVideoWin::kFromProjectDir) | bit);
            FillFiles();
            SetModified();
        });
    }
    auto* preview = new QPushButton(UiText(u"Preview..."), this);
    preview->setObjectName(QString::number(kPreview));
    preview->setGeometry(4, y, std::max(90, WidestTextWidth(preview, u"Preview...")), 22);
    connect(preview, &QPushButton::clicked, this, &CVideoBlock::OnPreview);
    RefreshControls();
    ClearModified();
    return true;
}

void CVideoBlock::RefreshControls() {
    if (!m_files) return;
    // An exclusive group refuses to uncheck its checked button, so both buttons of a pair are set
    // below: the one that becomes checked clears the other.
    const auto set = [this](int id, bool on) {
        if (auto* b = qobject_cast<QAbstractButton*>(findChild<QWidget*>(QString::number(id)))) {
            const QSignalBlocker quiet(b);
            b->setChecked(on);
        }
    };
    const uint16_t f = m_state.flags;
    set(kOnce, !(f & CVideoWin::kContinuously));
    set(kContinuously, f & CVideoWin::kContinuously);
    set(kUseChannelValue, f & CVideoWin::kUseChannelValue);
    set(kShowIfStopped, f & CVideoWin::kShowIfStopped);
    set(kBorder, f & CVideoWin::kBorder);
    set(kFromIni, !(f & CVideoWin::kFromProjectDir));
    set(kFromProject, f & CVideoWin::kFromProjectDir);
    FillFiles();
}

void CVideoBlock::FillFiles() {
    if (!m_files) return;
    // Clearing and filling the list changes the current index, and the handler would then
    // overwrite the stored file name before it is looked up below.
    const QSignalBlocker quiet(m_files);
    m_files->clear();
    m_files->addItems(CVideoState::ClipFiles(m_state.Folder(Folders())));
    // This match ignores case. A name that is not in the folder stays as plain text in the edit,
    // so the choice survives a missing file or a change of folder.
    const int found = m_files->findText(m_state.fileName, Qt::MatchFixedString);
    if (found >= 0)
        m_files->setCurrentIndex(found);
    else
        m_files->setEditText(m_state.fileName);
}

void CVideoBlock::OnPlay() {
    // Playing the clip in a player changes nothing the block applies.
    if (m_hooks.stopPlayer) m_hooks.stopPlayer();
    // Plays what the edit shows now, even if it has not been taken into the state yet.
    const QString name = m_files ? m_files->currentText() : m_state.fileName;
    if (name.isEmpty() || !m_hooks.play) return;
    QString why;
    const std::optional<QString> path =
        ResolveClipPath(Folders(), name, !(m_state.flags & CVideoWin::kFromProjectDir), &why);
    if (!path) {
        Prompts().Message(why, UiText(u"Play AVI"), PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    // The callback can come after the block is gone, so it holds a guarded pointer that turns null
    // then, and its own copy of the name.
    QPointer<CVideoBlock> self(this);
    m_hooks.play(*path, [self, name] {
        if (!self) return;
        self->Prompts().Message(CToolStyleBar::String(kIdsNoPlayer).arg(name), UiText(u"Play AVI"),
                                PromptButtons::Ok, PromptIcon::Warning);
    });
}

void CVideoBlock::OnPreview() {
    CAviPreviewDlg dialog(m_state.Folder(Folders()), m_files ? m_files->currentText() : QString());
    // The file box is tested again after the dialog, since it may have gone away while the dialog
    // was open.
    if (!Prompts().RunModal(dialog) || !m_files) return;
    const int found = m_files->findText(dialog.Name(), Qt::MatchFixedString);
    if (found < 0) return;
    m_files->setCurrentIndex(found);
    // Stored here as well, because the handler does not run when the index stays the same, for
    // example when the edit held typed text and the entry chosen was already current.
    m_state.fileName = m_files->currentText();
    QCursor::setPos(m_files->mapToGlobal(QPoint(0, 0)));
    SetModified();
}
