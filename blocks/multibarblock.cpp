/*
 * Edits the layers of a multi-bar form with its background, direction, visibility and
 * transparency. The state loads a working copy of the form, the block's commands and the layer
 * dialog change that copy, and ApplyToItem carries it back. Each layer binds an object, channel
 * and attribute from a channel server to a colour and a fill style; the server also supplies the
 * names for the list. Vert and Show live in their buttons until TakeSwitches reads them, so that
 * call has to come before the state is written to a form.
 */
#include "blocks/multibarblock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

#include "blocks/colorbutton.h"
#include "blocks/lineblocks.h"
#include "blocks/toolstylebar.h"
#include "platform/ui/stringtable.h"
#include "suite/channelserver.h"

// ----- CMultiBarState -----

void CMultiBarState::LoadFromItem(const CMultiBarCtl& form) {
    // The layers are edited inside a whole working form, while the background and the switches are
    // also kept as separate fields. Those fields win when ApplyToItem writes them after its own
    // CopyFrom.
    work.CopyFrom(form);
    background = form.GetColorIndex(false);
    vertical = form.IsVertical();
    show = form.State() & CSkvItem::kStateShow;
    transparent = form.IsTransparent();
    current = work.Layers().empty() ? -1 : 0;
}

void CMultiBarState::ApplyToItem(CMultiBarCtl& form) const {
    // Read before CopyFrom and set again after it, so the target form keeps its own rectangle
    // whatever the working copy holds.
    const CRect rect = form.ItemRect();
    form.CopyFrom(work);
    form.SetItemRect(rect);
    form.SetColorIndex(false, background, false);
    // Only the direction bit is set or cleared; the other flags stay as CopyFrom left them. The
    // show bit of the state word is handled the same way.
    form.SetFlags(vertical ? uint16_t(form.Flags() | CMultiBarCtl::kFlagVertical)
                           : uint16_t(form.Flags() & ~CMultiBarCtl::kFlagVertical));
    form.SetState(show ? uint16_t(form.State() | CSkvItem::kStateShow)
                       : uint16_t(form.State() & ~CSkvItem::kStateShow));
    if (transparent)
        form.SetTransparent();
    else
        form.ClearTransparent();
}

bool CMultiBarState::RemoveCurrent() {
    auto& layers = work.Layers();
    if (current < 0 || current >= int(layers.size())) return false;
    layers.erase(layers.begin() + current);
    // After a removal in the middle the index stands for the next layer. Removing layer 2 of three
    // leaves 1 current, and removing the only layer leaves -1.
    if (current >= int(layers.size())) current = int(layers.size()) - 1;
    return true;
}

bool CMultiBarState::MoveCurrent(bool up) {
    auto& layers = work.Layers();
    if (current < 0 || current >= int(layers.size())) return false;
    const int other = up ? current - 1 : current + 1;
    if (other < 0 || other >= int(layers.size())) return false;
    std::swap(layers[size_t(current)], layers[size_t(other)]);
    // The index follows the moved layer, so repeated clicks carry the same layer further until it
    // reaches an end, where the call returns false.
    current = other;
    return true;
}

QImage LayerSample(const PaletteRef& palette, const CMultiBarLayer& layer, uint16_t background,
                   bool transparent, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // A transparent bar has no background colour of its own to show, so the sample uses black
    // behind the layer.
    image.fill(transparent ? QColor(Qt::black) : QColor(PaletteColor(palette, background)));
    // The fill styles of the style bar: solid, then the hatches.
    static const Qt::BrushStyle kStyles[] = {
        Qt::SolidPattern, Qt::HorPattern,   Qt::VerPattern,       Qt::FDiagPattern,
        Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern, Qt::SolidPattern};
    // Styles 0 to 7 index the table, and a larger number falls back to solid, which also keeps the
    // read inside the array.
    const Qt::BrushStyle style = layer.fillStyle < 8 ? kStyles[layer.fillStyle] : Qt::SolidPattern;
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    // A hatch brush paints only its lines, so the background filled in above shows between them; a
    // solid brush covers it completely.
    p.setBrush(QBrush(QColor(PaletteColor(palette, layer.colour)), style));
    p.drawRect(image.rect());
    return image;
}

// ----- CLayerDlgState -----

bool CLayerDlgState::Accept(uint16_t colour, uint16_t fillStyle) {
    // The colour is stored even when the choice below turns out incomplete. RunLayerDialog copies
    // the layer out only after an accepted run, so this does not reach the form.
    layer.colour = colour;
    // Object, channel and attribute each need a valid index. With an empty list no index passes,
    // so a layer cannot be accepted without all three.
    if (object < 0 || object >= int(objects.size()) || channel < 0 ||
        channel >= int(channels.size()) || attribute < 0 || attribute >= int(attributes.size()))
        return false;
    // The layer stores the server's numbers and codes, not list positions, and FillList uses them
    // to look the names up again.
    layer.source = objects[size_t(object)].number;
    layer.channel = channels[size_t(channel)].channel;
    layer.integerFlag = channels[size_t(channel)].flags;
    layer.attribute = uint8_t(attributes[size_t(attribute)].code);
    layer.fillStyle = fillStyle;
    return true;
}

bool CLayerDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(UiText(u"Layer parameters"));
    auto* form = new QFormLayout(&dialog);
    auto* objects = new QComboBox(&dialog);
    objects->setObjectName(QStringLiteral("1006"));
    auto* channels = new QComboBox(&dialog);
    channels->setObjectName(QStringLiteral("2244"));
    auto* attributes = new QComboBox(&dialog);
    attributes->setObjectName(QStringLiteral("2245"));
    auto* colour = new CStyleColorButton(1024, &dialog);
    colour->setObjectName(QStringLiteral("1024"));
    SetButtonBitmap(&dialog, 1024, 509);
    colour->SetColor(m_state.layer.colour);
    colour->PaintSwatch(m_palette);
    form->addRow(UiText(u"Object:"), objects);
    form->addRow(UiText(u"Channel:"), channels);
    form->addRow(UiText(u"Attribute:"), attributes);
    form->addRow(UiText(u"Background"), colour);
    const auto showAttributes = [&] {
        // Clearing and filling a combo box changes its current index. Unblocked, the handler
        // connected below would store these passing values as the user's choice.
        const QSignalBlocker quiet(attributes);
        attributes->clear();
        for (const AttributeRec& a : m_state.attributes) attributes->addItem(RecordText(a.name));
        attributes->setCurrentIndex(m_state.attribute);
    };
    const auto showChannels = [&] {
        const QSignalBlocker quiet(channels);
        channels->clear();
        for (const ObjChannelRec& c : m_state.channels)
            channels->addItem(RecordText(c.name).left(64));
        channels->setCurrentIndex(m_state.channel);
        // The attribute box is refilled along with the channels, since a changed channel list can
        // leave its old lines out of date.
        showAttributes();
    };
    {
        // The boxes are filled from the state first and connected afterwards, so showing the
        // stored choice does not count as a new one.
        const QSignalBlocker quiet(objects);
        for (const ObjectRec& o : m_state.objects) objects->addItem(RecordText(o.name));
        objects->setCurrentIndex(m_state.object);
    }
    showChannels();
    // A change runs downwards: choosing an object refills channels and attributes, choosing a
    // channel refills the attributes only. The state is updated first because the boxes are filled
    // from it.
    QObject::connect(objects, &QComboBox::currentIndexChanged, &dialog, [&](int i) {
        m_state.ChooseObject(i);
        showChannels();
    });
    QObject::connect(channels, &QComboBox::currentIndexChanged, &dialog, [&](int i) {
        m_state.ChooseChannel(i);
        showAttributes();
    });
    QObject::connect(attributes, &QComboBox::currentIndexChanged, &dialog,
                     [&](int i) { m_state.ChooseAttribute(i); });
    QObject::connect(colour, &QPushButton::clicked, &dialog, [&] {
        if (m_palette) colour->ChooseColor(m_palette, m_prompts);
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    bool accepted = false;
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // OK closes the dialog in either case, and an incomplete choice ends it with the same
        // result as Cancel. The fill style has no control here and is passed in from m_fillStyle.
        accepted = m_state.Accept(colour->Color(), m_fillStyle);
        dialog.done(accepted ? QDialog::Accepted : QDialog::Rejected);
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.exec();
    return accepted;
}

// ----- CMultiBarBlock -----

CMultiBarBlock::CMultiBarBlock(CToolStyleBar* bar) : CStyleBlock(kTemplate, bar) {}

void CMultiBarBlock::LoadFromItem(const CMultiBarCtl& form) {
    m_state.LoadFromItem(form);
    if (HasControls()) RefreshControls();
}

// Copies the buttons' positions into the state. Hor needs no reading, as it is the opposite of
// Vert. Before the controls are built nothing is read, and the loaded values remain.
void CMultiBarBlock::TakeSwitches() {
    if (!m_list) return;
    if (QAbstractButton* b = Button(kVertical)) m_state.vertical = b->isChecked();
    if (QAbstractButton* b = Button(kShow)) m_state.show = b->isChecked();
    if (QAbstractButton* b = Button(kTransparent)) m_state.transparent = b->isChecked();
}

void CMultiBarBlock::ApplyToItem(CMultiBarCtl& form) {
    TakeSwitches();
    m_state.ApplyToItem(form);
}

// Shared by OnAdd and OnEdit. The caller's layer is written only after an accepted run, so on
// false the caller can drop it without undoing anything.
bool CMultiBarBlock::RunLayerDialog(CMultiBarLayer& layer) {
    CToolStyleBar* bar = Bar();
    if (!bar) return false;
    // The dialog starts from the layer's fill style as the bar's choice.
    bar->Choices().SetFillStyle(uint8_t(layer.fillStyle));
    // The source is asked for its server on each run, and without a source the dialog gets a null
    // one.
    CLayerDlg dialog(m_source ? m_source() : nullptr, Palette(), bar->Prompts(), layer.fillStyle);
    dialog.State().layer = layer;
    dialog.State().LoadObjects(dialog.Base());
    if (!bar->Prompts().RunModal(dialog)) return false;
    layer = dialog.State().layer;
    return true;
}

void CMultiBarBlock::OnAdd() {
    CMultiBarLayer layer;
    if (!RunLayerDialog(layer)) return;
    m_state.work.Layers().push_back(layer);
    // Set before FillList, which makes the layer at this index the current line.
    m_state.current = int(m_state.work.Layers().size()) - 1;
    SetModified();
    FillList();
}

void CMultiBarBlock::OnEdit() {
    auto& layers = m_state.work.Layers();
    if (m_state.current < 0 || m_state.current >= int(layers.size())) return;
    // A copy is edited, and the listed layer changes only after the dialog was accepted.
    CMultiBarLayer layer = layers[size_t(m_state.current)];
    if (!RunLayerDialog(layer)) return;
    layers[size_t(m_state.current)].CopyFrom(layer);
    SetModified();
    FillList();
}

void CMultiBarBlock::OnDelete() {
    if (!m_state.RemoveCurrent()) return;
    SetModified();
    FillList();
}

void CMultiBarBlock::OnMove(bool up) {
    if (!m_state.MoveCurrent(up)) return;
    SetModified();
    FillList();
}

bool CMultiBarBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate) return false;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    auto* list = new QTreeWidget(this);
    list->setObjectName(QString::number(kList));
    list->setRootIsDecorated(false);
    list->setHeaderLabels(
        {CToolStyleBar::String(1138), CToolStyleBar::String(1107), CToolStyleBar::String(1105)});
    list->setIconSize(QSize(32, 16));
    list->setMinimumHeight(90);
    // Lets eventFilter see the list's key presses before the tree widget handles them.
    list->installEventFilter(this);
    column->addWidget(list);
    m_list = list;
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(UiText(u"BkGr:"), this));
    row->addWidget(AddColorButton(*this, kBackground, UiText(u"BkGr:")));
    // Both radio buttons have the block as parent, which makes Qt treat them as one exclusive
    // pair.
    auto* vertical = new QRadioButton(UiText(u"Vert"), this);
    vertical->setObjectName(QString::number(kVertical));
    auto* horizontal = new QRadioButton(UiText(u"Hor"), this);
    horizontal->setObjectName(QString::number(kHorizontal));
    row->addWidget(vertical);
    row->addWidget(horizontal);
    column->addLayout(row);
    auto* checks = new QHBoxLayout;
    auto* transparent = new QCheckBox(UiText(u"Transparent"), this);
    transparent->setObjectName(QString::number(kTransparent));
    auto* show = new QCheckBox(UiText(u"Show"), this);
    show->setObjectName(QString::number(kShow));
    checks->addWidget(transparent);
    checks->addWidget(show);
    column->addLayout(checks);
    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](int id, const QString& text, auto action) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, action);
    };
    button(kAdd, QStringLiteral("+"), [this] { OnAdd(); });
    button(kEdit, QStringLiteral("..."), [this] { OnEdit(); });
    button(kDelete, QStringLiteral("X"), [this] { OnDelete(); });
    button(kUp, UiText(u"Up"), [this] { OnMove(true); });
    button(kDown, UiText(u"Dn"), [this] { OnMove(false); });
    buttons->addStretch(1);
    column->addLayout(buttons);
    FitListButtons(this, {kAdd, kEdit, kDelete, kUp, kDown}, kUp, kDown);
    // These clicks only mark the block modified; the new positions stay in the buttons until
    // TakeSwitches reads them.
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(vertical), static_cast<QAbstractButton*>(horizontal),
          static_cast<QAbstractButton*>(show)})
        connect(b, &QAbstractButton::clicked, this, [this] { SetModified(); });
    // Stored at once, unlike the other switches, because the layer samples are drawn from this
    // value and have to be repainted.
    connect(transparent, &QCheckBox::clicked, this, [this](bool on) {
        m_state.transparent = on;
        SetModified();
        FillList();
    });
    connect(list, &QTreeWidget::currentItemChanged, this, [this, list](QTreeWidgetItem* item) {
        // Clearing the current item gives a null item and hence -1, the index that RemoveCurrent,
        // MoveCurrent and OnEdit turn away.
        m_state.current = item ? list->indexOfTopLevelItem(item) : -1;
    });
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    RefreshControls();
    // The refresh above only shows values already held, so the block starts out unmodified.
    ClearModified();
    return true;
}

bool CMultiBarBlock::eventFilter(QObject* watched, QEvent* event) {
    // The type first: while the list is being destroyed it is no list.
    if (event->type() == QEvent::KeyPress && watched == m_list) {
        // A handled key returns true and goes no further, so the tree does not also act on it.
        // Other keys and events pass to the base class.
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Insert:
                OnAdd();
                return true;
            case Qt::Key_Delete:
                OnDelete();
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                OnEdit();
                return true;
            default:
                break;
        }
    }
    return CStyleBlock::eventFilter(watched, event);
}

void CMultiBarBlock::FillList() {
    if (!m_list) return;
    // Without this, clear() would report that no item is current, and the handler would set
    // m_state.current to -1 before the selection is restored below.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    IChannelBase* base = m_source ? m_source() : nullptr;
    for (const CMultiBarLayer& layer : m_state.work.Layers()) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setIcon(0, QIcon(QPixmap::fromImage(LayerSample(Palette(), layer, m_state.background,
                                                              m_state.transparent))));
        // Without a server the line keeps its colour sample but gets no text.
        if (!base) continue;
        ObjChannelRec channel;
        // For each lookup the record carries the number in and brings the name back. A failed call
        // leaves just that column empty, and the other two are still tried.
        channel.channel = layer.channel;
        if (SUCCEEDED(base->GetChannelById(&channel))) item->setText(0, RecordText(channel.name));
        AttributeRec attribute;
        attribute.code = layer.attribute;
        if (SUCCEEDED(base->GetAttributeName(&attribute)))
            item->setText(1, RecordText(attribute.name));
        ObjectRec object;
        object.number = layer.source;
        if (SUCCEEDED(base->GetObjectName(&object))) item->setText(2, RecordText(object.name));
    }
    const int count = int(m_state.work.Layers().size());
    // Brings the index into range: with three layers, 5 becomes 2 and -1 becomes 0. With no layers
    // it ends at -1 and no line is made current.
    if (m_state.current >= count) m_state.current = count - 1;
    if (m_state.current < 0 && count > 0) m_state.current = 0;
    if (m_state.current >= 0) m_list->setCurrentItem(m_list->topLevelItem(m_state.current));
}

void CMultiBarBlock::RefreshControls() {
    if (!m_list) return;
    FillList();
    SetButtonBitmap(this, kBackground, 509);
    if (auto* b = qobject_cast<CStyleColorButton*>(Button(kBackground))) {
        b->SetColor(m_state.background);
        b->PaintSwatch(Palette());
    }
    // Writes the state over the buttons, so clicks on Vert, Hor or Show not yet read by
    // TakeSwitches are lost here; the list commands call FillList, which leaves the buttons alone.
    // Both directions are listed because Qt ignores unchecking the checked button of an exclusive
    // pair: checking the other one does it.
    for (const auto& [id, on] : {std::pair<int, bool>{kVertical, m_state.vertical},
                                 {kHorizontal, !m_state.vertical},
                                 {kShow, m_state.show},
                                 {kTransparent, m_state.transparent}})
        if (QAbstractButton* b = Button(id)) {
            const QSignalBlocker quiet(b);
            b->setChecked(on);
        }
}

bool CMultiBarBlock::OnColorChanged(uint16_t controlId, uint16_t colour) {
    if (controlId != kBackground) return false;
    m_state.background = colour;
    SetModified();
    // The samples are drawn over the background colour, so a new one means repainting every line.
    FillList();
    return true;
}
