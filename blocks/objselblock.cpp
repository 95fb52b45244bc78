#include "blocks/objselblock.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "blocks/objdlgs.h"
#include "blocks/toolstylebar.h"
#include "items/itemcontext.h"
#include "items/objectargs.h"
#include "platform/core/winstyle.h"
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

void CObjSelState::LoadObjectChannels(IObjectChannels* channels) {
    links.channels.clear();
    if (!channels) return;
    if (std::optional<std::vector<ObjChannelRec>> list =
            ReadSourceChannels(*channels, links.sourceId))
        links.channels = std::move(*list);
}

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
    LoadObjectChannels(channels);
    if (!links.arguments.empty() && bindingSource && !links.channels.empty()) {
        const size_t n = std::min(links.links.size(), links.arguments.size());
        form.RemapArguments(*bindingSource, std::span<const uint16_t>(links.links.data(), n),
                            links.channels);
        show = bindingShow;
    }
    form.SetWindowOptions(windowOptions & ~kOptionReserved);
    form.SetMargin(margin);
    form.SetName(caption);
    form.SetState(show ? form.State() | CSkvItem::kStateShow
                       : form.State() & ~CSkvItem::kStateShow);
    form.SetUsesNodeBackground(useNodeBackground);
    form.SetUsesOwnBackground(useOwnBackground);
    form.SetBackground(background);
    form.SetColorIndex(false, backgroundColour, false);
    const CRect& r = form.ItemRect();
    if (r.right != r.left && r.bottom != r.top) form.RecreateWindow();
}

void CObjSelState::BackgroundTo(ScreenSettings& settings) const {
    settings.useNodeBackground = useNodeBackground;
    settings.useWallpaper = useOwnBackground;
    settings.background = backgroundColour;
    settings.wallpaper = background;
}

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

ObjSelEnables CObjSelState::Enables(bool selectedFormTemplate) const {
    ObjSelEnables e;
    const bool window = windowOptions & kOptionWindow;
    e.window = !selectedFormTemplate;
    e.minButton = e.minAtStart = e.caption = e.background = e.margin = window;
    e.links = selectedFormTemplate ? linksAllowed : true;
    return e;
}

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

IObjectChannels* CObjSelBlock::Channels() const {
    return m_newRoot ? m_newRoot->Context().ObjectChannels() : nullptr;
}

void CObjSelBlock::ClearModified() {
    CStyleBlock::ClearModified();
    m_state.updated = false;
}

bool CObjSelBlock::BuildControls(uint16_t templateId) {
    if (templateId != kNewTemplate && templateId != kFormTemplate) return false;
    m_state.newObject = templateId == kNewTemplate;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setSpacing(2);
    const auto check = [this](int id, const QString& text) {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(QString::number(id));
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
    grid->addWidget(check(kWindow, QStringLiteral("Window")), row, 0);
    QPushButton* background = button(
        kBackground, m_state.newObject ? QStringLiteral("Background") : QStringLiteral("Bkgr"));
    grid->addWidget(background, row++, 1);
    grid->addWidget(
        new QLabel(m_state.newObject ? QStringLiteral("Caption:") : QStringLiteral("Title:"), this),
        row, 0);
    m_caption = new QLineEdit(this);
    m_caption->setObjectName(QString::number(kCaption));
    m_caption->setMaxLength(CObjSelState::kMaxCaption);
    connect(m_caption, &QLineEdit::textEdited, this, [this] { SetModified(); });
    grid->addWidget(m_caption, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Margins (Pixels):"), this), row, 0);
    m_margin = new QSpinBox(this);
    m_margin->setObjectName(QString::number(kMargin));
    m_margin->setRange(0, 32767);
    connect(m_margin, &QSpinBox::valueChanged, this, [this] { SetModified(); });
    grid->addWidget(m_margin, row++, 1);
    grid->addWidget(check(kMinButton, QStringLiteral("Minimization Button")), row++, 0, 1, 2);
    grid->addWidget(check(kMinAtStart, QStringLiteral("Minimization At Start")), row++, 0, 1, 2);
    QPushButton* links = button(kLinks, QStringLiteral("Links"));
    connect(links, &QPushButton::clicked, this, [this] { OnLinks(); });
    grid->addWidget(links, row, 0);
    if (m_state.newObject) {
        auto* preview = new QCheckBox(QStringLiteral("Preview"), this);
        preview->setObjectName(QString::number(kPreviewCheck));
        grid->addWidget(preview, row++, 1);
    } else {
        QPushButton* compare = button(kCompare, QStringLiteral("Compare to Library"));
        connect(compare, &QPushButton::clicked, this, [this] {
            if (CObjectCtl* form = m_selected ? m_selected() : nullptr) CompareToLibrary(*form);
        });
        grid->addWidget(compare, row++, 1);
        QPushButton* inform = button(kInform, QStringLiteral("Inform..."));
        connect(inform, &QPushButton::clicked, this, [this] {
            CObjInfoDlg dialog(m_state.libraryName, m_state.objectName);
            if (Bar()) Bar()->Prompts().RunModal(dialog);
        });
        grid->addWidget(inform, row++, 0);
    }
    connect(background, &QPushButton::clicked, this, [this] { OnBackground(); });
    RefreshControls();
    UpdateWindowOptions();
    ClearModified();
    return true;
}

void CObjSelBlock::ResetContents() {
    m_caption = nullptr;
    m_margin = nullptr;
    // The map starts as the identity again.
    for (size_t i = 0; i < m_state.links.links.size(); ++i) m_state.links.links[i] = uint16_t(i);
}

void CObjSelBlock::RefreshControls() {
    if (!m_caption) return;
    const auto set = [this](int id, bool on) {
        if (QAbstractButton* b = Button(id)) {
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
    m_margin->setValue(std::clamp(m_state.margin, 0, 32767));
}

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
    const ObjSelEnables e = m_state.Enables(!m_state.newObject);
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
    m_state.newObject = false;
    m_state.LoadFromItem(form, form.Context().ObjectChannels());
    RefreshControls();
}

void CObjSelBlock::ApplyToItem(CObjectCtl& form) {
    TakeControls();
    m_state.ApplyToItem(form, form.Context().ObjectChannels(), m_bindingSource, m_bindingShow);
}

bool CObjSelBlock::GetDefaultSize(int size[2]) {
    if (!m_state.newObject || !m_newRoot || !HasControls()) return false;
    const CRect r = m_newRoot->ItemRect().Normalized();
    if (r.right == r.left || r.bottom == r.top) return false;
    TakeControls();
    const CSize s = NewObjectSize(r, m_state.windowOptions, m_state.margin);
    size[0] = s.cx;
    size[1] = s.cy;
    return true;
}

void CObjSelBlock::OnLinks() {
    if (!Bar()) return;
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
    while (result == CObjectCtl::kUpdateNoPattern) {
        CCompareErrorDlg dialog(m_libraries ? m_libraries()
                                            : std::vector<CCompareErrorDlg::Library>{});
        if (!Bar()->Prompts().RunModal(dialog) || dialog.chosenFileName.isEmpty()) return;
        form.SetLibraryFileName(dialog.chosenFileName);
        result = form.UpdateFromLibrary();
    }
    // Only a rebuilt form is reported as updated.
    if (result != 1) return;
    Bar()->Prompts().Message(CToolStyleBar::String(kIdsUpdated), QString(), PromptButtons::Ok,
                             PromptIcon::Information);
    m_state.updated = true;
    if (form.ObjectKind() != 2)
        QMetaObject::invokeMethod(
            this, [this] { OnLinks(); }, Qt::QueuedConnection);
}
