/*
 * Runs the style bar's Object block in two modes: placing a new Object picked from the library
 * tree, and editing the selected form. Values travel from a form into CObjSelState, from there to
 * the widgets through RefreshControls, back through TakeControls, and into a form through
 * ApplyToItem. In new-object mode the block borrows the project view's tree and works with the
 * binding block, whose object becomes the source of the placed Object. The tree must be given back
 * before its placeholder is dropped. UpdateWindowOptions reads the widgets before it enables them,
 * so after a load RefreshControls has to come first.
 */
#include "blocks/objselblock.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeView>
#include <QVBoxLayout>

#include "blocks/bindingblock.h"
#include "blocks/objdlgs.h"
#include "blocks/toolstylebar.h"
#include "items/itemcontext.h"
#include "items/objectargs.h"
#include "platform/core/winstyle.h"
#include "platform/ui/stringtable.h"
#include "project/screen.h"
#include "project/screensettings.h"
#include "project/screensettingsdlg.h"

// ----- the values -----

uint16_t CObjSelState::Options(bool window, bool minButton, bool minAtStart) {
    uint16_t options = 0;
    if (window) options |= kOptionWindow;
    if (minButton) options |= kOptionMinButton;
    if (minAtStart) options |= kOptionMinAtStart;
    return options & ~kOptionReserved;
}

// Reads the channels of links.sourceId, so the source must be set before the call. The old list is
// dropped first: without a provider, or when the read fails, the list stays empty, which the
// callers treat as nothing to map.
void CObjSelState::LoadObjectChannels(IObjectChannels* channels) {
    links.channels.clear();
    if (!channels) return;
    if (std::optional<std::vector<ObjChannelRec>> list =
            ReadSourceChannels(*channels, links.sourceId))
        links.channels = std::move(*list);
}

// Gives each argument the index of a source channel. The map starts as the identity and is then
// matched by channel number: arguments with channels 5 and 9 against a source listing 9, 5 give
// links 1, 0. An argument without a match keeps its own index, and if a number occurs twice in the
// source the last one wins. New objects, and sources without a channel list, keep the identity.
// Arguments past kMaxLinks get no link.
void CObjSelState::BuildArgumentMap() {
    const size_t count = std::min(links.arguments.size(), ObjectLinks::kMaxLinks);
    links.links.resize(count);
    for (size_t i = 0; i < count; ++i) links.links[i] = uint16_t(i);
    if (newObject || links.channels.empty()) return;
    for (size_t i = 0; i < count; ++i)
        for (size_t j = 0; j < links.channels.size(); ++j)
            if (links.channels[j].channel == links.arguments[i].channel)
                links.links[i] = uint16_t(j);
}

void CObjSelState::LoadFromItem(const CObjectCtl& form, IObjectChannels* channels) {
    links.arguments = form.Arguments();
    links.sourceId = form.SourceId();
    // The source id set just above decides which channels are read, and the map needs both lists,
    // so these steps cannot change places.
    LoadObjectChannels(channels);
    BuildArgumentMap();
    show = (form.State() & CSkvItem::kStateShow) != 0;
    windowOptions = form.WindowOptions();
    margin = form.Margin();
    QString name;
    form.GetName(name);
    SetCaption(name);
    useNodeBackground = form.UsesNodeBackground();
    useOwnBackground = form.UsesOwnBackground();
    background = form.Background();
    backgroundColour = form.GetColorIndex(false);
    linksAllowed = form.ObjectKind() == 1;
    libraryName = form.LibraryFileName();
    objectName = form.PatternName();
}

void CObjSelState::ApplyToItem(CObjectCtl& form, IObjectChannels* channels,
                               std::optional<uint16_t> bindingSource, bool bindingShow) {
    // The list is read again because the source may have changed since the state was loaded, and
    // the links are indexes into this list.
    LoadObjectChannels(channels);
    if (!links.arguments.empty() && bindingSource && !links.channels.empty()) {
        // The map can be shorter than the argument list, as it is capped at kMaxLinks, so the span
        // covers only entries present in both.
        const size_t n = std::min(links.links.size(), links.arguments.size());
        form.RemapArguments(*bindingSource, std::span<const uint16_t>(links.links.data(), n),
                            links.channels);
        // The binding's show flag replaces the block's own only when the arguments were remapped;
        // otherwise the value loaded earlier is applied.
        show = bindingShow;
    }
    form.SetWindowOptions(windowOptions & ~kOptionReserved);
    form.SetMargin(margin);
    form.SetName(caption);
    // Only the show bit is changed; the form's other state bits pass through.
    form.SetState(show ? form.State() | CSkvItem::kStateShow
                       : form.State() & ~CSkvItem::kStateShow);
    form.SetUsesNodeBackground(useNodeBackground);
    form.SetUsesOwnBackground(useOwnBackground);
    form.SetBackground(background);
    form.SetColorIndex(false, backgroundColour, false);
    // A form with no width or no height gets its new values but no window is recreated for it.
    const CRect& r = form.ItemRect();
    if (r.right != r.left && r.bottom != r.top) form.RecreateWindow();
}

void CObjSelState::BackgroundTo(ScreenSettings& settings) const {
    settings.useNodeBackground = useNodeBackground;
    settings.useWallpaper = useOwnBackground;
    settings.background = backgroundColour;
    settings.wallpaper = background;
}

// Returns false when all four values are equal, so that confirming the dialog without a change
// does not mark the block as modified.
bool CObjSelState::TakeBackground(const ScreenSettings& settings) {
    if (settings.useNodeBackground == useNodeBackground &&
        settings.useWallpaper == useOwnBackground && settings.background == backgroundColour &&
        settings.wallpaper == background)
        return false;
    useNodeBackground = settings.useNodeBackground;
    useOwnBackground = settings.useWallpaper;
    backgroundColour = settings.background;
    background = settings.wallpaper;
    return true;
}

// The window bit governs the caption, margin, background and both minimization boxes, since these
// are used with a window. The window box itself can be changed only for a new object, while links
// depend on the object kind only for a selected form.
ObjSelEnables CObjSelState::Enables(bool selectedFormTemplate) const {
    ObjSelEnables e;
    const bool window = windowOptions & kOptionWindow;
    e.window = !selectedFormTemplate;
    e.minButton = e.minAtStart = e.caption = e.background = e.margin = window;
    e.links = selectedFormTemplate ? linksAllowed : true;
    return e;
}

// Computes the outer size of a placed Object. Without the window option the margin is ignored, so
// a 100 by 50 root stays 100 by 50. With it, a margin of 10 widens each side to give a client area
// of 120 by 70, and AdjustWindowRectEx then adds the frame and caption that the style asks for.
CSize NewObjectSize(const CRect& rootRect, uint16_t windowOptions, int32_t margin) {
    RECT r = rootRect.Normalized();
    if (windowOptions & CObjSelState::kOptionWindow) {
        r.left -= margin;
        r.top -= margin;
        r.right += margin;
        r.bottom += margin;
        uint32_t style = 0;
        uint32_t exStyle = 0;
        CObjectCtl::GetObjectWindowStyle(windowOptions, false, style, exStyle);
        AdjustWindowRectEx(r, style, false, exStyle);
    }
    return CSize(r.right - r.left, r.bottom - r.top);
}

// ----- the block -----

ObjSelChoiceEnables ChoiceEnables(int libraryKind, bool haveItem) {
    // With no library item, only links and preview are switched off here; the binding's channel
    // and attribute keep their defaults.
    ObjSelChoiceEnables e;
    if (!haveItem) {
        e.links = e.preview = false;
        return e;
    }
    // An object's forms bind to its arguments: only the source object is
    // chosen. A block binds to one channel, of which it shows the value.
    if (libraryKind == 1) e.channel = e.attribute = false;
    if (libraryKind == 2) e.attribute = e.links = false;
    return e;
}

CObjSelBlock::~CObjSelBlock() {
    // The tree belongs to the project view, never to this block.
    AttachLibraryTree(false);
}

// Gives the root of the pattern chosen in the library tree, or null unless the selected screen is
// of kind 1 or 2. The preview and the default size both depend on it.
const CObjectCtl* CObjSelBlock::NewObjectRoot() const {
    const CScreen* screen = m_hooks.selectedObject ? m_hooks.selectedObject() : nullptr;
    if (!screen || (screen->Kind() != 1 && screen->Kind() != 2)) return nullptr;
    return &screen->Root();
}

// Moves the library tree into the placeholder, or back to where it was. Both directions can be
// called repeatedly: attaching does nothing when the tree is already in the placeholder, and
// detaching does nothing when it is not there.
void CObjSelBlock::AttachLibraryTree(bool on) {
    if (on) {
        QTreeView* tree = m_hooks.tree ? m_hooks.tree() : nullptr;
        if (!tree || !m_placeholder || tree->parentWidget() == m_placeholder) return;
        // The view is told before the tree moves, so that it already leaves the tree alone while
        // the widget changes its parent.
        if (m_hooks.setLent) m_hooks.setLent(true);
        m_tree = tree;
        // Position, visibility, enabled state and current item are recorded before the move,
        // because the steps below overwrite them. The persistent index follows its row through
        // model changes and becomes invalid if the row is removed.
        m_savedItem = QPersistentModelIndex(tree->currentIndex());
        m_treeParent = tree->parentWidget();
        m_treeRect = tree->geometry();
        m_treeVisible = tree->isVisibleTo(m_treeParent);
        m_treeEnabled = tree->isEnabled();
        tree->setParent(m_placeholder);
        m_placeholder->layout()->addWidget(tree);
        tree->setEnabled(true);
        // Qt hides a widget when its parent changes, so it has to be shown again explicitly.
        tree->show();
        return;
    }
    QTreeView* tree = m_tree;
    if (!tree || !m_placeholder || tree->parentWidget() != m_placeholder) return;
    tree->hide();
    m_tree = nullptr;
    if (!m_treeParent) {
        // The project view went first: the tree has nowhere to go back to
        // and goes with this block.
        if (m_hooks.setLent) m_hooks.setLent(false);
        return;
    }
    // The parent comes first: geometry is relative to it, and changing it hides the widget, so the
    // saved visibility must be set afterwards.
    tree->setParent(m_treeParent);
    tree->setGeometry(m_treeRect);
    tree->setEnabled(m_treeEnabled);
    tree->setVisible(m_treeVisible);
    if (m_hooks.setLent) m_hooks.setLent(false);
    if (m_hooks.showActiveTree) m_hooks.showActiveTree();
    // Puts back the item that was current before the loan, undoing choices made while the block
    // held the tree. It is skipped if that row has gone meanwhile.
    if (m_savedItem.isValid()) tree->setCurrentIndex(m_savedItem);
}

// Queues the handler for the event loop, so it runs after the current call has finished, for
// instance once BuildControls is done. Because this block is the context object, the call is
// dropped if the block is destroyed first.
void CObjSelBlock::PostLibraryObjectChosen() {
    QMetaObject::invokeMethod(
        this, [this] { OnLibraryObjectChosen(); }, Qt::QueuedConnection);
}

void CObjSelBlock::OnLibraryObjectChosen() {
    // A queued call can arrive after the controls were reset or the mode changed, so both are
    // tested again here.
    if (!m_state.newObject || !HasControls()) return;
    CScreen* screen = m_hooks.selectedObject ? m_hooks.selectedObject() : nullptr;
    CBindBlock* bind = m_hooks.binding ? m_hooks.binding() : nullptr;
    const bool bindShown = bind && bind->HasControls();
    const int kind = screen ? screen->Kind() : 0;
    const ObjSelChoiceEnables e = ChoiceEnables(kind, screen != nullptr);
    if (screen && (kind == 1 || kind == 2)) {
        const CObjectCtl& root = screen->Root();
        m_state.LoadFromItem(root, root.Context().ObjectChannels());
        m_state.newObject = true;
        // The binding block's object becomes the source of the Object that
        // is placed, never of the library's pattern.
        if (kind == 1 && bindShown) {
            // The pattern's own source was loaded above, so its channel list has to be replaced by
            // that of the bound object. In this mode the rebuilt map is the identity.
            m_state.links.sourceId = bind->State().objectId;
            m_state.LoadObjectChannels(root.Context().ObjectChannels());
            m_state.BuildArgumentMap();
        }
        // The order matters: UpdateWindowOptions begins by reading the widgets into the state, so
        // without this refresh the old widget values would overwrite the pattern just loaded.
        RefreshControls();
        UpdateWindowOptions();
    }
    if (bindShown) {
        // The channel is tested first because kind 1 clears both flags; testing the attribute
        // first would give kObjectAndChannel where only the object may be chosen.
        bind->State().restriction = !e.channel     ? CBindState::kObjectOnly
                                    : !e.attribute ? CBindState::kObjectAndChannel
                                                   : uint8_t(0);
        const std::pair<int, bool> binds[] = {{CBindBlock::kChannelList, e.channel},
                                              {CBindBlock::kChannelTemplateButton, e.channel},
                                              {CBindBlock::kAttributeList, e.attribute}};
        for (const auto& [id, enabled] : binds)
            if (QWidget* w = bind->findChild<QWidget*>(QString::number(id))) w->setEnabled(enabled);
    }
    // Kept because UpdateWindowOptions runs again at each click on a window box and would
    // otherwise forget what the chosen item allows. The button is also set directly, as that
    // method has already run above with the previous value.
    m_choiceLinks = e.links;
    if (QAbstractButton* links = Button(kLinks)) links->setEnabled(e.links);
    if (QAbstractButton* preview = Button(kPreviewCheck)) preview->setEnabled(e.preview);
    if (QAbstractButton* preview = Button(kPreviewCheck); preview && preview->isChecked())
        ShowPreview();
}

// Any open auxiliary window is closed first, so choosing an item without a usable pattern leaves
// no preview of the previous one.
void CObjSelBlock::ShowPreview() {
    if (m_hooks.closeAuxWindow) m_hooks.closeAuxWindow();
    if (NewObjectRoot() && m_hooks.openPreview) m_hooks.openPreview();
}

// Builds the controls for one of the two templates and returns false for others. The template also
// decides the mode, which later calls read from m_state.newObject.
bool CObjSelBlock::BuildControls(uint16_t templateId) {
    if (templateId != kNewTemplate && templateId != kFormTemplate) return false;
    m_state.newObject = templateId == kNewTemplate;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setSpacing(2);
    const auto check = [this](int id, const QString& text) {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(QString::number(id));
        // The clicked signal comes from the user and not from setChecked, so filling the boxes
        // from the state does not mark the block as modified.
        connect(box, &QCheckBox::clicked, this, [this] {
            UpdateWindowOptions();
            SetModified();
        });
        return box;
    };
    const auto button = [this](int id, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        return b;
    };
    int row = 0;
    if (m_state.newObject) {
        // The project view's library tree is shown here while the block is.
        m_placeholder = new QWidget(this);
        m_placeholder->setObjectName(QString::number(kPlaceholder));
        auto* place = new QVBoxLayout(m_placeholder);
        place->setContentsMargins(0, 0, 0, 0);
        m_placeholder->setMinimumHeight(120);
        grid->addWidget(m_placeholder, row++, 0, 1, 2);
    }
    grid->addWidget(check(kWindow, UiText(u"Window")), row, 0);
    QPushButton* background =
        button(kBackground, m_state.newObject ? UiText(u"Background") : UiText(u"Bkgr"));
    grid->addWidget(background, row++, 1);
    grid->addWidget(new QLabel(m_state.newObject ? UiText(u"Caption:") : UiText(u"Title:"), this),
                    row, 0);
    m_caption = new QLineEdit(this);
    m_caption->setObjectName(QString::number(kCaption));
    m_caption->setMaxLength(CObjSelState::kMaxCaption);
    connect(m_caption, &QLineEdit::textEdited, this, [this] { SetModified(); });
    grid->addWidget(m_caption, row++, 1);
    grid->addWidget(new QLabel(UiText(u"Margins (Pixels):"), this), row, 0);
    m_margin = new QSpinBox(this);
    m_margin->setObjectName(QString::number(kMargin));
    m_margin->setRange(0, 32767);
    connect(m_margin, &QSpinBox::valueChanged, this, [this] { SetModified(); });
    grid->addWidget(m_margin, row++, 1);
    grid->addWidget(check(kMinButton, UiText(u"Minimization Button")), row++, 0, 1, 2);
    grid->addWidget(check(kMinAtStart, UiText(u"Minimization At Start")), row++, 0, 1, 2);
    QPushButton* links = button(kLinks, UiText(u"Links"));
    connect(links, &QPushButton::clicked, this, [this] { OnLinks(); });
    grid->addWidget(links, row, 0);
    if (m_state.newObject) {
        auto* preview = new QCheckBox(UiText(u"Preview"), this);
        preview->setObjectName(QString::number(kPreviewCheck));
        connect(preview, &QCheckBox::clicked, this, [this](bool on) {
            if (on)
                ShowPreview();
            else if (m_hooks.closeAuxWindow)
                m_hooks.closeAuxWindow();
        });
        grid->addWidget(preview, row++, 1);
        QPushButton* pictures = button(kPreviewButton, UiText(u"Preview"));
        connect(pictures, &QPushButton::clicked, this, [this] {
            if (m_hooks.previewCommand) m_hooks.previewCommand();
        });
        grid->addWidget(pictures, row++, 1);
    } else {
        QPushButton* compare = button(kCompare, UiText(u"Compare to Library"));
        connect(compare, &QPushButton::clicked, this, [this] {
            if (CObjectCtl* form = m_selected ? m_selected() : nullptr) CompareToLibrary(*form);
        });
        grid->addWidget(compare, row++, 1);
        QPushButton* inform = button(kInform, UiText(u"Inform..."));
        connect(inform, &QPushButton::clicked, this, [this] {
            CObjInfoDlg dialog(m_state.libraryName, m_state.objectName);
            if (Bar()) Bar()->Prompts().RunModal(dialog);
        });
        grid->addWidget(inform, row++, 0);
    }
    connect(background, &QPushButton::clicked, this, [this] { OnBackground(); });
    if (m_state.newObject) {
        AttachLibraryTree(true);
        // Posted rather than called, so the tree's present choice is loaded only after the
        // controls below are complete.
        PostLibraryObjectChosen();
    }
    // The widgets are filled before UpdateWindowOptions reads them back, and the modified mark is
    // cleared last so that a newly built block has nothing to apply.
    RefreshControls();
    UpdateWindowOptions();
    ClearModified();
    return true;
}

void CObjSelBlock::ResetContents() {
    // The preview goes with the block (a closing frame closes its windows
    // itself); the tree always goes back.
    if (m_hooks.closeAuxWindow) m_hooks.closeAuxWindow();
    // Must run while m_placeholder is still set: with a null placeholder AttachLibraryTree returns
    // at once and the tree would stay in this block.
    AttachLibraryTree(false);
    m_placeholder = nullptr;
    // A null caption is what RefreshControls and TakeControls test to see that there are no
    // controls; the caption and margin pointers are set and cleared together.
    m_caption = nullptr;
    m_margin = nullptr;
    // The map starts as the identity again.
    for (size_t i = 0; i < m_state.links.links.size(); ++i) m_state.links.links[i] = uint16_t(i);
}

void CObjSelBlock::RefreshControls() {
    if (!m_caption) return;
    const auto set = [this](int id, bool on) {
        if (QAbstractButton* b = Button(id)) {
            // Signals are held back while values are written. This matters most for the spin box,
            // whose valueChanged also fires for changes made in code and would mark the block as
            // modified.
            const QSignalBlocker quiet(b);
            b->setChecked(on);
        }
    };
    set(kWindow, m_state.windowOptions & CObjSelState::kOptionWindow);
    set(kMinButton, m_state.windowOptions & CObjSelState::kOptionMinButton);
    set(kMinAtStart, m_state.windowOptions & CObjSelState::kOptionMinAtStart);
    {
        const QSignalBlocker quiet(m_caption);
        m_caption->setText(m_state.caption);
    }
    const QSignalBlocker quiet(m_margin);
    // The value is limited to the spin box's range: -5 shows as 0 and 40000 as 32767. The next
    // TakeControls stores the limited value in the state.
    m_margin->setValue(std::clamp(m_state.margin, 0, 32767));
}

// Copies the widgets into the state and does nothing without controls. A box counts even while
// disabled, so switching the window option off keeps the minimization choices for when it is
// switched on again.
void CObjSelBlock::TakeControls() {
    if (!m_caption) return;
    const auto on = [this](int id) {
        const QAbstractButton* b = Button(id);
        return b && b->isChecked();
    };
    m_state.windowOptions = CObjSelState::Options(on(kWindow), on(kMinButton), on(kMinAtStart));
    m_state.SetCaption(m_caption->text());
    m_state.margin = m_margin->value();
}

void CObjSelBlock::UpdateWindowOptions() {
    TakeControls();
    ObjSelEnables e = m_state.Enables(!m_state.newObject);
    // For a new object the links button follows the item chosen in the library tree, not the rule
    // for selected forms.
    if (m_state.newObject) e.links = m_choiceLinks;
    const std::pair<int, bool> enables[] = {{kWindow, e.window},
                                            {kMinButton, e.minButton},
                                            {kMinAtStart, e.minAtStart},
                                            {kBackground, e.background},
                                            {kLinks, e.links}};
    for (const auto& [id, enabled] : enables)
        if (QAbstractButton* b = Button(id)) b->setEnabled(enabled);
    if (m_caption) m_caption->setEnabled(e.caption);
    if (m_margin) m_margin->setEnabled(e.margin);
}

void CObjSelBlock::LoadFromItem(const CObjectCtl& form) {
    // Set before loading, because BuildArgumentMap matches channels by number only when this flag
    // is off.
    m_state.newObject = false;
    m_state.LoadFromItem(form, form.Context().ObjectChannels());
    RefreshControls();
}

void CObjSelBlock::ApplyToItem(CObjectCtl& form) {
    TakeControls();
    if (m_state.newObject) {
        // A new Object is bound to the object chosen in the binding block.
        CBindBlock* bind = m_hooks.binding ? m_hooks.binding() : nullptr;
        if (bind && bind->HasControls()) {
            // The binding's object is also made the source of an Object, so that the state's
            // ApplyToItem reads the channels of that object before remapping the arguments.
            m_bindingSource = bind->State().objectId;
            m_bindingShow = bind->State().show;
            if (form.ObjectKind() == CObjectCtl::kObject) m_state.links.sourceId = *m_bindingSource;
        } else {
            // Without a visible binding block there is no source, and an empty value makes the
            // state's ApplyToItem leave the arguments as they are.
            m_bindingSource.reset();
        }
    }
    m_state.ApplyToItem(form, form.Context().ObjectChannels(), m_bindingSource, m_bindingShow);
}

// Offers a size only for a new object whose chosen pattern has a rectangle with width and height;
// otherwise it returns false and leaves the array untouched.
bool CObjSelBlock::GetDefaultSize(int size[2]) {
    const CObjectCtl* root = m_state.newObject && HasControls() ? NewObjectRoot() : nullptr;
    if (!root) return false;
    // The rectangle of the root's forms, as the placed Object will have it.
    RECT bounds;
    root->GetRect(bounds);
    const CRect r = CRect(bounds).Normalized();
    if (r.right == r.left || r.bottom == r.top) return false;
    // Window options or a margin just entered must count, so the widgets are read before the size
    // is computed.
    TakeControls();
    const CSize s = NewObjectSize(r, m_state.windowOptions, m_state.margin);
    size[0] = s.cx;
    size[1] = s.cy;
    return true;
}

void CObjSelBlock::OnLinks() {
    if (!Bar()) return;
    // The dialog edits a copy, so cancelling leaves the block's links unchanged and unmodified.
    ObjectLinks copy = m_state.links;
    CObjectCtl* form = m_selected ? m_selected() : nullptr;
    CLinksDlg dialog(copy, Bar()->Prompts(), nullptr,
                     form ? form->Context().ObjectChannels() : nullptr);
    if (!Bar()->Prompts().RunModal(dialog)) return;
    m_state.links = copy;
    SetModified();
}

void CObjSelBlock::OnBackground() {
    if (!Bar()) return;
    ScreenSettings settings;
    m_state.BackgroundTo(settings);
    CScreenSettingsDlg dialog(settings, CScreenSettingsDlg::kPasteBackgroundTemplate);
    SettingsDlgServices services;
    services.prompts = &Bar()->Prompts();
    services.palette = Palette();
    services.bitmaps = m_bitmaps;
    dialog.SetServices(std::move(services));
    if (!Bar()->Prompts().RunModal(dialog)) return;
    if (m_state.TakeBackground(dialog.State())) SetModified();
}

void CObjSelBlock::CompareToLibrary(CObjectCtl& form) {
    if (!Bar()) return;
    int result = form.UpdateFromLibrary();
    // Repeats until the pattern is found or the user gives up. Find with a row puts that library's
    // file name into the form and tries again; Close, Add to library, and Find without a row all
    // end the command, the last through its empty file name.
    while (result == CObjectCtl::kUpdateNoPattern) {
        CCompareErrorDlg dialog(
            m_libraries ? m_libraries() : std::vector<CCompareErrorDlg::Library>{}, &form,
            &Bar()->Prompts());
        const bool found = Bar()->Prompts().RunModal(dialog);
        // A library that got the form, or its objects' file names, shows
        // them.
        if (m_hooks.librariesChanged) m_hooks.librariesChanged();
        if (!found || dialog.chosenFileName.isEmpty()) return;
        form.SetLibraryFileName(dialog.chosenFileName);
        result = form.UpdateFromLibrary();
    }
    // Only a rebuilt form is reported as updated; one whose source's
    // channels the server cannot give is told so.
    if (result == CObjectCtl::kUpdateNotDone && !form.IsScreenRoot()) {
        Bar()->Prompts().Message(CToolStyleBar::String(kIdsNotUpdated), QString(),
                                 PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    if (result != 1) return;
    // The command changed the form itself (its node is marked): the blocks,
    // shown anew for it, have nothing left to apply.
    if (m_formRebuilt) m_formRebuilt();
    Bar()->Prompts().Message(CToolStyleBar::String(kIdsUpdated), QString(), PromptButtons::Ok,
                             PromptIcon::Information);
    // The links dialog is queued so that it opens from the event loop after this command has
    // returned, and it is dropped if the block is destroyed by then. Forms of kind 2 do not get
    // it.
    if (form.ObjectKind() != 2)
        QMetaObject::invokeMethod(
            this, [this] { OnLinks(); }, Qt::QueuedConnection);
}
