/*
 * Lets the user pick a text, bitmap or metafile from the groups of a media set. CFilePickState
 * holds the choice as a group index, an item index and the rows last filled; CFilePickBlock and
 * its bitmap and metafile variants show it in combo boxes with a preview. A new group or source
 * changes the state first, then FillItems rebuilds the rows and the widgets follow. Rows hold
 * plain pointers to the set's items, so they must be refilled after the group or its contents
 * change.
 */
#include "blocks/filepickers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "blocks/bitmapview.h"
#include "blocks/resourcesourcesdlg.h"
#include "blocks/toolstylebar.h"
#include "platform/gdi/painterdc.h"
#include "platform/ui/stringtable.h"
#include "project/mediaset.h"

// Each copied line keeps its line feed. A final one is dropped only when the line limit was
// reached: with maxLines 2, "a\nb\nc" gives "a\nb", while "a\n" comes back unchanged. The
// character limit is applied last and can cut a line short.
QString FirstLinesOf(const QString& text, int maxLines, int maxChars) {
    QString out;
    int lines = 0;
    int start = 0;
    while (lines < maxLines && start < text.size()) {
        int end = text.indexOf(u'\n', start);
        if (end < 0)
            end = int(text.size());
        else
            ++end;
        out += text.mid(start, end - start);
        start = end;
        ++lines;
    }
    if (out.endsWith(u'\n') && lines == maxLines) out.chop(1);
    return out.left(maxChars);
}

// ----- the choice -----

CFilePickState::CFilePickState(MediaKind kind) : m_kind(kind) {
    if (kind == MediaKind::Metafile) groupIndex = 0;
}

namespace {
// The mark of an entry whose file or resource cannot be read.
const QString kUnreadable = QStringLiteral("(unreadable)");
}  // namespace

void CFilePickState::SetSet(CMediaSet* set) {
    // The same set keeps the rows and with them the current item. For another set the rows are
    // dropped, since their pointers belong to the old one, and CurrentItem gives null until
    // FillItems runs again.
    if (set == m_set) return;
    m_set = set;
    m_entries.clear();
}

QStringList CFilePickState::FillGroups() {
    QStringList names;
    if (m_set)
        for (const auto& g : m_set->Groups()) names << g->Name();
    // Clamps the remembered index: 5 with three groups becomes 2. With no groups the inner min
    // gives -1 and the outer max makes it 0, which CurrentGroup then rejects as out of range.
    groupIndex = std::max(0, std::min(groupIndex, int(names.size()) - 1));
    return names;
}

CMediaGroup* CFilePickState::CurrentGroup() const {
    if (!m_set || groupIndex < 0 || groupIndex >= int(m_set->Groups().size())) return nullptr;
    return m_set->Groups()[size_t(groupIndex)].get();
}

bool CFilePickState::IsLibraryGroup() const {
    const CMediaGroup* g = CurrentGroup();
    return g && g->IsLibrary();
}

// Entries follow the order of the group, and the combo adds its rows in the same order, so a combo
// row serves directly as itemIndex. The next call replaces the contents of the returned vector.
const std::vector<CFilePickState::Entry>& CFilePickState::FillItems() {
    m_entries.clear();
    CMediaGroup* group = CurrentGroup();
    if (!group) return m_entries;
    // A library's resources are listed when its group is first filled, and again only while the
    // group is still empty.
    if (group->IsLibrary() && group->Items().empty() && m_kind != MediaKind::Metafile)
        m_set->EnumDllResources(*group);
    const MediaSource& source = m_set->Source();
    for (CMediaItem* item : group->Items()) {
        switch (m_kind) {
            case MediaKind::Text:
                // A text file is listed by name without being read; TextPreview loads it once it
                // is the current item. A library string is listed by its first line and has to be
                // loaded for that.
                if (!group->IsLibrary()) {
                    m_entries.push_back({item->Name(), item});
                } else if (item->Load(source)) {
                    const auto* text = static_cast<const CTextMedia*>(item);
                    m_entries.push_back({text->Text().section(u'\n', 0, 0), item});
                } else {
                    // An entry that cannot be read keeps its row, so that the
                    // rows stay those of the group.
                    m_entries.push_back(
                        {QStringLiteral("# %1 %2").arg(item->ResourceId()).arg(kUnreadable), item});
                }
                break;
            case MediaKind::Bitmap: {
                // Loading here also serves the icon and the preview, which use loaded pictures
                // only. A readable resource 12 of 32 by 16 pixels gives the lines "# 12" and
                // "32x16", which the combo joins into "# 12 32x16".
                const bool loaded = item->Load(source);
                const CSize size = item->GetSize(nullptr);
                const QString head = item->ResourceId()
                                         ? QStringLiteral("# %1").arg(item->ResourceId())
                                         : item->Name();
                m_entries.push_back(
                    {loaded ? QStringLiteral("%1\n%2x%3").arg(head).arg(size.cx).arg(size.cy)
                            : QStringLiteral("%1\n%2").arg(head, kUnreadable),
                     item});
                break;
            }
            case MediaKind::Metafile:
                if (group->IsLibrary()) break;
                item->Load(source);
                m_entries.push_back({item->Name(), item});
                break;
        }
    }
    // The remembered row survives a refill and is only clamped: 7 with three entries becomes 2. An
    // empty bitmap or metafile list leaves the index alone, which CurrentItem allows for by
    // testing it against the row count.
    if (!m_entries.empty() || m_kind == MediaKind::Text)
        itemIndex = std::max(0, std::min(itemIndex, int(m_entries.size()) - 1));
    return m_entries;
}

CMediaItem* CFilePickState::CurrentItem() const {
    if (groupIndex < 0 || itemIndex < 0 || itemIndex >= int(m_entries.size())) return nullptr;
    const CMediaGroup* group = CurrentGroup();
    if (!group) return nullptr;
    // An entry the set has let go since the list was filled (a project
    // closed, a source removed) is no choice.
    CMediaItem* item = m_entries[size_t(itemIndex)].item;
    // Only addresses are compared, so a pointer to an item that is already deleted is not
    // followed.
    const auto& items = group->Items();
    return std::find(items.begin(), items.end(), item) != items.end() ? item : nullptr;
}

CMediaItem* CFilePickState::AcquireResourceEntry() {
    // Adds a use on behalf of the caller, unlike CurrentItem and Choice, which leave the count
    // alone.
    CMediaItem* item = CurrentItem();
    if (item) item->AddUse();
    return item;
}

bool CFilePickState::SelectEntry(const CMediaItem* item) {
    if (!m_set || !item) return false;
    for (size_t g = 0; g < m_set->Groups().size(); ++g) {
        const auto& items = m_set->Groups()[g]->Items();
        if (std::find(items.begin(), items.end(), item) == items.end()) continue;
        groupIndex = int(g);
        // The search below needs the rows of the new group. FillItems may also clamp itemIndex, so
        // the index is set after it.
        FillItems();
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].item == item) itemIndex = int(i);
        if (m_kind == MediaKind::Metafile) emf = g == 0;
        return true;
    }
    return false;
}

// A non-zero id means a resource: the library is matched by name regardless of case and the item
// by id. Id 0 means a file, looked up by name in the groups that are not libraries. The first item
// found is selected; without a match the choice stays as it was.
bool CFilePickState::SelectSource(const QString& name, uint32_t resourceId) {
    if (!m_set || name.isEmpty()) return false;
    for (const auto& g : m_set->Groups()) {
        if (resourceId != 0) {
            if (!g->IsLibrary() || g->Name().compare(name, Qt::CaseInsensitive) != 0) continue;
            if (g->Items().empty()) m_set->EnumDllResources(*g);
            if (CMediaItem* item = g->FindById(resourceId)) return SelectEntry(item);
        } else if (!g->IsLibrary()) {
            if (CMediaItem* item = g->FindByName(name)) return SelectEntry(item);
        }
    }
    return false;
}

std::optional<MediaChoice> CFilePickState::Choice() const {
    const CMediaItem* item = CurrentItem();
    if (!item) return std::nullopt;
    return MediaChoice{item->Name(), item->ResourceId()};
}

std::optional<QString> CFilePickState::TextPreview() const {
    CMediaItem* item = CurrentItem();
    if (!item || item->GetKind() != CMediaItem::Kind::Text || !m_set) return std::nullopt;
    if (!item->Load(m_set->Source())) return std::nullopt;
    const QString text = static_cast<const CTextMedia*>(item)->Text();
    // A library's string is shown whole; a file by its first lines.
    return IsLibraryGroup() ? text.left(2560) : FirstLinesOf(text);
}

QString CFilePickState::FilePattern() const {
    if (m_kind == MediaKind::Metafile)
        return emf ? QStringLiteral("*.EMF") : QStringLiteral("*.WMF");
    return m_set ? m_set->Pattern() : QString();
}

void CFilePickState::SetEmf(bool on) {
    emf = on;
    // The group follows the flag: 0 for EMF, 1 for WMF. Until FillItems runs the rows are still
    // those of the other group, so CurrentItem does not find them in this one and gives null.
    groupIndex = on ? 0 : 1;
}

// ----- the blocks -----

CFilePickBlock::CFilePickBlock(uint16_t templateId, MediaKind kind, CToolStyleBar* bar)
    : CStyleBlock(templateId, bar), m_state(kind) {}

CMediaItem* CFilePickBlock::AcquireResourceEntry() {
    return m_state.AcquireResourceEntry();
}

bool CFilePickBlock::BuildControls(uint16_t templateId) {
    if (templateId != TemplateId()) return false;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    auto* buttons = new QHBoxLayout;
    column->addLayout(buttons);
    if (m_state.Kind() != MediaKind::Metafile) {
        auto* libraries = new QPushButton(UiText(u"Libraries..."), this);
        libraries->setObjectName(QString::number(kLibraries));
        connect(libraries, &QPushButton::clicked, this, [this] { OnSources(true); });
        buttons->addWidget(libraries);
    }
    auto* files = new QPushButton(UiText(u"Files..."), this);
    files->setObjectName(QString::number(kFiles));
    connect(files, &QPushButton::clicked, this, [this] { OnSources(false); });
    buttons->addWidget(files);
    buttons->addStretch(1);
    if (m_state.Kind() != MediaKind::Metafile) {
        m_groups = new QComboBox(this);
        m_groups->setObjectName(QString::number(kGroupCombo));
        connect(m_groups, &QComboBox::activated, this, [this](int i) { OnGroupChosen(i); });
        column->addWidget(m_groups);
    }
    m_items = new QComboBox(this);
    m_items->setObjectName(QString::number(kItemCombo));
    connect(m_items, &QComboBox::activated, this, [this](int i) { OnItemChosen(i); });
    column->addWidget(m_items);
    // The layout must exist by now, because the variants add their widgets to it. Calling it at
    // this point puts them between the item combo and the preview label.
    BuildExtra();
    // Bitmaps get no label, since their BuildExtra has already made a view under the same kPreview
    // name.
    if (m_state.Kind() != MediaKind::Bitmap) {
        m_preview = new QLabel(this);
        m_preview->setObjectName(QString::number(kPreview));
        m_preview->setMinimumSize(140, 60);
        m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_preview->setFrameShape(QFrame::Panel);
        column->addWidget(m_preview);
    }
    // Filling ends in UpdatePreview, so it waits until the widgets exist. Metafiles have no group
    // combo; their group comes from the EMF flag.
    if (m_state.Kind() == MediaKind::Metafile)
        FillItemCombo();
    else
        FillGroupCombo();
    ClearModified();
    return true;
}

void CFilePickBlock::ResetContents() {
    m_groups = m_items = nullptr;
    m_preview = nullptr;
}

void CFilePickBlock::FillGroupCombo() {
    const QStringList names = m_state.FillGroups();
    if (m_groups) {
        const QSignalBlocker quiet(m_groups);
        m_groups->clear();
        m_groups->addItems(names);
        m_groups->setCurrentIndex(m_state.groupIndex);
    }
    FillItemCombo();
}

void CFilePickBlock::FillItemCombo() {
    const std::vector<CFilePickState::Entry>& entries = m_state.FillItems();
    if (QAbstractButton* files = Button(kFiles)) files->setEnabled(!m_state.IsLibraryGroup());
    if (m_items) {
        const QSignalBlocker quiet(m_items);
        m_items->clear();
        for (const CFilePickState::Entry& e : entries) {
            // A picture's entry shows its bitmap before its texts.
            QIcon icon;
            if (m_state.Kind() == MediaKind::Bitmap && e.item)
                if (const auto* bitmap = dynamic_cast<const CBitmapMedia*>(e.item);
                    bitmap && bitmap->IsLoaded())
                    icon = QIcon(QPixmap::fromImage(bitmap->Image().scaled(32, 32)));
            m_items->addItem(icon, QString(e.text).replace(u'\n', u' '));
        }
        m_items->setCurrentIndex(entries.empty() ? -1 : m_state.itemIndex);
    }
    UpdatePreview();
}

void CFilePickBlock::OnItemChosen(int index) {
    m_state.itemIndex = index;
    SetModified();
    UpdatePreview();
}

void CFilePickBlock::OnGroupChosen(int index) {
    // The item index is not reset: FillItems clamps it, so row 5 becomes row 2 in a group of
    // three.
    m_state.groupIndex = index;
    FillItemCombo();
    SetModified();
}

// Does not mark the block modified, unlike a choice made in the combos. Without controls only the
// state changes, and BuildControls shows it later.
void CFilePickBlock::SelectEntry(const CMediaItem* item) {
    if (!m_state.SelectEntry(item)) return;
    if (HasControls()) FillGroupCombo();
}

void CFilePickBlock::SelectSource(const QString& name, uint32_t resourceId) {
    if (!m_state.SelectSource(name, resourceId)) return;
    if (HasControls()) m_state.Kind() == MediaKind::Metafile ? FillItemCombo() : FillGroupCombo();
}

void CFilePickBlock::UpdatePreview() {
    if (!m_preview) return;
    if (const std::optional<QString> text = m_state.TextPreview()) m_preview->setText(*text);
}

void CFilePickBlock::OnSources(bool libraries) {
    CMediaSet* set = m_state.Set();
    if (!set || !Bar()) return;
    CMediaGroup* group = libraries ? nullptr : m_state.CurrentGroup();
    if (!libraries && (!group || group->IsLibrary())) return;
    const QString pattern = libraries ? QStringLiteral("*.DLL") : m_state.FilePattern();
    // For metafiles group 1 holds the WMF files, so the flag is kept off for them.
    const bool ini = !libraries && m_state.groupIndex == 1 && m_state.Kind() != MediaKind::Metafile;
    CResSourcesState sources(*set, group, pattern, ini);
    sources.Init();
    CResSourcesDlg dialog(sources, Bar()->Prompts());
    // Apply runs only for an accepted dialog; a cancelled one leaves here without it and without a
    // refill.
    if (!Bar()->Prompts().RunModal(dialog)) return;
    sources.Apply();
    // A change of libraries can add or remove groups, so the group combo is filled again too. A
    // change of files concerns the rows of the current group alone.
    if (libraries || m_state.Kind() == MediaKind::Metafile)
        m_state.Kind() == MediaKind::Metafile ? FillItemCombo() : FillGroupCombo();
    else
        FillItemCombo();
}

// ----- bitmaps -----

void CBitmapFileBlock::BuildExtra() {
    m_view = new CBmpView(this);
    m_view->setObjectName(QString::number(kPreview));
    m_view->setFixedSize(140, 90);
    layout()->addWidget(m_view);
}

void CBitmapFileBlock::ResetContents() {
    CFilePickBlock::ResetContents();
    m_view = nullptr;
}

void CBitmapFileBlock::UpdatePreview() {
    if (!m_view) return;
    // The view keeps a shared copy of the picture; the entry's use count
    // is not touched.
    const auto* bitmap = dynamic_cast<const CBitmapMedia*>(m_state.CurrentItem());
    m_view->ShowBitmap(bitmap && bitmap->IsLoaded() ? bitmap->Image() : QImage());
}

bool CBitmapFileBlock::GetDefaultSize(int size[2]) {
    const CMediaItem* item = m_state.CurrentItem();
    if (!m_view || !m_items || m_items->count() == 0 || !item) return false;
    const CSize s = item->GetSize(nullptr);
    size[0] = s.cx;
    size[1] = s.cy;
    return true;
}

// ----- metafiles -----

CMetafileBlock::CMetafileBlock(CToolStyleBar* bar)
    : CFilePickBlock(kTemplate, MediaKind::Metafile, bar) {
    m_state.SetEmf(true);
}

void CMetafileBlock::BuildExtra() {
    auto* row = new QHBoxLayout;
    auto* emf = new QRadioButton(UiText(u"EMF"), this);
    emf->setObjectName(QString::number(kEmf));
    auto* wmf = new QRadioButton(UiText(u"WMF"), this);
    wmf->setObjectName(QString::number(kWmf));
    row->addWidget(emf);
    row->addWidget(wmf);
    static_cast<QBoxLayout*>(layout())->addLayout(row);
    auto* align = new QCheckBox(UiText(u"Align to screen size"), this);
    align->setObjectName(QString::number(kAlign));
    auto* show = new QCheckBox(UiText(u"Show preview"), this);
    show->setObjectName(QString::number(kShowPreview));
    layout()->addWidget(align);
    layout()->addWidget(show);
    m_state.groupIndex = m_state.emf ? 0 : 1;
    // The states are set before the signals are connected: setChecked emits toggled on a change,
    // which would otherwise mark the block modified while it is being built.
    emf->setChecked(m_state.emf);
    wmf->setChecked(!m_state.emf);
    align->setChecked(m_state.alignToScreenSize);
    show->setChecked(m_state.showPreview);
    connect(emf, &QRadioButton::clicked, this, [this] {
        m_state.SetEmf(true);
        SetModified();
        FillItemCombo();
    });
    connect(wmf, &QRadioButton::clicked, this, [this] {
        m_state.SetEmf(false);
        SetModified();
        FillItemCombo();
    });
    connect(align, &QCheckBox::toggled, this, [this](bool on) {
        m_state.alignToScreenSize = on;
        SetModified();
    });
    connect(show, &QCheckBox::toggled, this, [this](bool on) {
        // Only the display changes here, so the block is not marked modified, unlike with the
        // alignment.
        m_state.showPreview = on;
        if (m_preview) m_preview->setVisible(on);
        if (on) UpdatePreview();
    });
}

void CMetafileBlock::UpdatePreview() {
    if (!m_preview) return;
    m_preview->setVisible(m_state.showPreview);
    const auto* item = dynamic_cast<const CMetafileMedia*>(m_state.CurrentItem());
    if (!m_state.showPreview || !item || !item->IsLoaded()) return;
    // An image without width or height would be null and could not be painted, so each side is at
    // least one pixel.
    QImage image(m_preview->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painting before the image is turned into a pixmap.
        PainterDC dc(&image);
        item->Play(dc, CRect(0, 0, image.width(), image.height()));
    }
    m_preview->setPixmap(QPixmap::fromImage(image));
}
