/*
 * Edits the curves of a trend: a list of curve copies, the dialog for one curve and the page that
 * shows them. LoadFromTrend copies the trend's curves into the list, the page's buttons and keys
 * change the copies, and ApplyToTrend hands them back. For an added or edited curve RunDialog
 * gives the dialog's state another copy, which comes back only after OK. No two curves get the
 * same channel and attribute through Add or Edit. The page's current index and its list widget are
 * kept in step, with FillList rebuilding the widget after each change.
 */
#include "blocks/trends/trendcurvesblock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "blocks/colorbutton.h"
#include "blocks/condblocks.h"
#include "blocks/stylechoices.h"
#include "blocks/toolstylebar.h"
#include "forms/trends/trendctl.h"
#include "platform/core/colorref.h"
#include "platform/gdi/painterdc.h"
#include "platform/ui/stringtable.h"
#include "shell/popupgrid.h"
#include "suite/channelserver.h"

// Scans by hand for the end of the number, then converts just that part, so trailing text does no
// harm: "12.5abc" gives 12.5. Text that does not begin with a number gives nullopt, and the caller
// picks the default.
std::optional<double> ParseCurveLimit(const QString& text) {
    // The longest number the text begins with, as scanf's "%f" reads it.
    const QString t = text.trimmed();
    qsizetype n = 0;
    // Steps over ASCII digits and returns how many there were; isDigit alone would also take the
    // digits of other scripts.
    const auto digits = [&] {
        const qsizetype from = n;
        while (n < t.size() && t[n].isDigit() && t[n].unicode() < 128) ++n;
        return n - from;
    };
    if (n < t.size() && (t[n] == u'+' || t[n] == u'-')) ++n;
    qsizetype mantissa = digits();
    if (n < t.size() && t[n] == u'.') {
        ++n;
        mantissa += digits();
    }
    // One digit on either side of the point is enough: ".5" and "5." pass, while "-." and an empty
    // text do not.
    if (mantissa == 0) return std::nullopt;
    // The end moves past an exponent only if that has digits. For "3e+" it stays after the 3, and
    // the result is 3.
    qsizetype end = n;
    if (n < t.size() && (t[n] == u'e' || t[n] == u'E')) {
        ++n;
        if (n < t.size() && (t[n] == u'+' || t[n] == u'-')) ++n;
        if (digits() > 0) end = n;
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(t.left(end), &ok);
    // A number too large for a double, such as 1e999, is refused here.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// ----- CTrendCurveList -----

int CTrendCurveList::FindCurve(uint16_t channel, uint16_t attribute) const {
    // Channel and attribute together identify a curve; the source id is not compared. The result
    // is -1 when no curve has the pair.
    for (size_t i = 0; i < m_curves.size(); ++i)
        if (m_curves[i]->channel == channel && m_curves[i]->attribute == attribute) return int(i);
    return -1;
}

void CTrendCurveList::LoadCurves(const CTrendCtl& trend) {
    // The list holds curve objects of its own, so changes on the page leave the trend alone until
    // ApplyToTrend.
    m_curves.clear();
    for (const auto& c : trend.Curves()) {
        auto copy = std::make_unique<CTrendCurve>();
        copy->CopyFrom(*c, false);
        m_curves.push_back(std::move(copy));
    }
}

void CTrendCurveList::ApplyToTrend(CTrendCtl& trend, bool withBuffers) const {
    // The list is passed as const and keeps its curves, so it can be applied to several trends in
    // turn.
    trend.SetCurves(m_curves, withBuffers);
}

bool CTrendCurveList::Add(const CTrendCurve& curve) {
    // A duplicate leaves the list unchanged, and false lets the page tell the user.
    if (FindCurve(curve.channel, curve.attribute) >= 0) return false;
    auto copy = std::make_unique<CTrendCurve>();
    copy->CopyFrom(curve, false);
    m_curves.push_back(std::move(copy));
    return true;
}

bool CTrendCurveList::Edit(int index, CTrendCurve curve) {
    if (index < 0 || index >= int(m_curves.size())) return false;
    CTrendCurve& old = *m_curves[size_t(index)];
    // An edit never makes two curves share a channel attribute.
    if (FindCurve(curve.channel, curve.attribute) >= 0) {
        // The search also finds the edited curve itself when its binding is unchanged. In both
        // cases the old binding stays and the other edits are taken: a curve on channel 5 moved to
        // channel 7, which another curve already has with that attribute, stays on 5 but gets its
        // new colour and limits.
        curve.channel = old.channel;
        curve.attribute = old.attribute;
        curve.sourceId = old.sourceId;
        curve.valueFlags = old.valueFlags;
    }
    old.CopyFrom(curve, true);
    return true;
}

bool CTrendCurveList::Remove(int index) {
    // The check also covers -1, the page's index for no current curve.
    if (index < 0 || index >= int(m_curves.size())) return false;
    m_curves.erase(m_curves.begin() + index);
    return true;
}

void CTrendCurveList::RefreshBindingTexts(const BindingNames& names) {
    // Without a name source the texts are emptied, so no old names stay behind.
    for (const auto& c : m_curves) c->bindingText = names ? names(*c) : CurveBindingText();
}

// ----- CTrendCurveDlgState -----

void CTrendCurveDlgState::TakeChoice() {
    // Each part is written only if something is chosen for it; otherwise the curve keeps its
    // former id. The trace test comes last and switches the trace off when the chosen channel does
    // not allow it.
    if (const ObjectRec* o = ChosenObject()) curve.sourceId = o->number;
    if (const ObjChannelRec* c = ChosenChannel()) curve.channel = c->channel;
    if (const AttributeRec* a = ChosenAttribute()) curve.attribute = uint16_t(a->code);
    if (!TraceAllowed()) trace = false;
}

bool CTrendCurveDlgState::LoadObjects(IChannelBase* base) {
    // The curve's own ids go into the pick, and TakeChoice then writes the resulting choice back,
    // so the curve and the chosen indexes agree from the start.
    const bool loaded = LoadPick(base, curve.sourceId, curve.channel, curve.attribute);
    TakeChoice();
    return loaded;
}

void CTrendCurveDlgState::ChooseObject(int index) {
    // A new object changes the lists below it, so the channel and attribute are taken over again
    // as well, not just the object.
    PickObject(index, curve.channel, curve.attribute);
    TakeChoice();
}

void CTrendCurveDlgState::ChooseChannel(int index) {
    PickChannel(index, curve.attribute);
    TakeChoice();
}

void CTrendCurveDlgState::ChooseAttribute(int index) {
    // An index outside the list, such as the -1 of an empty combo box, changes nothing.
    if (index < 0 || index >= int(attributes.size())) return;
    attribute = index;
    TakeChoice();
}

bool CTrendCurveDlgState::TraceAllowed() const {
    // Needs a chosen channel whose flags are all clear.
    return channel >= 0 && channel < int(channels.size()) && channels[size_t(channel)].flags == 0;
}

void CTrendCurveDlgState::SetTrace(bool on) {
    // Switching on is ignored for a channel that does not allow it. Switching off returns below
    // without touching the limits, so the channel's range stays in the fields.
    trace = on && TraceAllowed();
    if (!trace || discrete) return;
    const ObjChannelRec& c = channels[size_t(channel)];
    if (c.flags & 1) return;
    // Accept reads these texts back as the curve's limits. "%g" writes six significant digits, so
    // a float 0.1 appears as 0.1 without its binary tail.
    yMax = QString::asprintf("%g", double(c.maximum));
    yMin = QString::asprintf("%g", double(c.minimum));
}

// Must run after LoadObjects and after the discrete flag is set: the trace test needs the chosen
// channel, and the flag decides whether the name or the trace is loaded.
void CTrendCurveDlgState::LoadStyle() {
    colour = curve.colour;
    CStyleChoices::MarkIndexToCommand(curve.mark, &markCommand);
    CStyleChoices choices;
    choices.SetPenStyle(curve.penStyle, &styleCommand);
    choices.LineWidthToCommand(curve.penWidth, &widthCommand);
    // A command of 0 means that no choice was found for the curve's value; the button then shows a
    // default one.
    if (!styleCommand) styleCommand = 501;
    if (!widthCommand) widthCommand = 505;
    // Remembers the width as first shown. A pen width without a choice of its own appears as 505,
    // and Accept leaves it alone unless the user picks another.
    shownWidthCommand = widthCommand;
    if (!markCommand) markCommand = 2059;
    // A discrete trend's limits are shown, not edited: OK keeps them.
    yMax = FloatText(curve.high);
    yMin = FloatText(curve.low);
    if (discrete)
        name = curve.Name();
    else
        trace = curve.traceScale && TraceAllowed();
}

bool CTrendCurveDlgState::Accept() {
    // Tells refused limits apart from a missing object or channel, which also give false.
    m_refusedLimits = false;
    if (object < 0 || object >= int(objects.size())) return false;
    curve.sourceId = objects[size_t(object)].number;
    if (channel < 0 || channel >= int(channels.size())) return false;
    curve.channel = channels[size_t(channel)].channel;
    curve.valueFlags = channels[size_t(channel)].flags;
    // Unlike the object and the channel, the attribute may be unchosen; the curve then keeps the
    // one it had.
    if (attribute >= 0 && attribute < int(attributes.size()))
        curve.attribute = uint16_t(attributes[size_t(attribute)].code);
    // Unreadable text falls back to a default: an unreadable Ymin is 0, an unreadable Ymax is 100
    // above Ymin. With "20" and an empty Ymax the range is 20 to 120.
    const double low = ParseCurveLimit(yMin).value_or(0.0);
    const double high = ParseCurveLimit(yMax).value_or(low + 100.0);
    // Limits outside the floats' range would not come back as numbers.
    if (!(high > low) || std::fabs(low) > 3.0e38 || std::fabs(high) > 3.0e38) {
        // Equal or reversed limits, such as 50 and 50, end here too. The curve already carries the
        // new binding by now, so after false it must be dropped, as RunDialog does.
        m_refusedLimits = true;
        return false;
    }
    curve.low = float(low);
    curve.high = float(high);
    curve.colour = colour;
    const CStyleChoices choices;
    // The low four bits are the style part of a GDI pen.
    curve.penStyle = choices.GetPenStyle(styleCommand) & 0x0F;
    // Compared with the command shown at the start, so a width that the choices cannot express
    // survives an OK.
    if (widthCommand != shownWidthCommand) curve.penWidth = choices.GetLineWidth(widthCommand);
    curve.mark = CStyleChoices::MarkCommandToIndex(markCommand);
    // Just one of the two is written, by the kind of trend; the other keeps what the curve had.
    if (discrete)
        curve.SetName(name.left(CTrendCurve::kMaxDialogName));
    else
        curve.traceScale = trace;
    return true;
}

// ----- the dialog -----

bool CTrendCurveDlg::ExecWidget(QWidget* parent) {
    // The dialog lives on the stack and owns its controls. The handlers below capture locals by
    // reference, which holds because exec returns before those locals go.
    QDialog dialog(parent);
    dialog.setWindowTitle(CToolStyleBar::String(kIdsCaption));
    auto* grid = new QGridLayout(&dialog);
    const auto label = [&](const QString& text, int row, int column) {
        grid->addWidget(new QLabel(text, &dialog), row, column);
    };
    const auto combo = [&](int id, int row) {
        auto* box = new QComboBox(&dialog);
        box->setObjectName(QString::number(id));
        box->setMinimumWidth(140);
        grid->addWidget(box, row, 1, 1, 3);
        return box;
    };
    label(CToolStyleBar::String(kIdsObject), 0, 0);
    QComboBox* objects = combo(kObject, 0);
    label(CToolStyleBar::String(kIdsChannel), 1, 0);
    QComboBox* channels = combo(kChannel, 1);
    label(CToolStyleBar::String(kIdsAttribute), 2, 0);
    QComboBox* attributes = combo(kAttribute, 2);
    const auto edit = [&](int id, const QString& text, int column) {
        label(text, 3, column);
        auto* line = new QLineEdit(&dialog);
        line->setObjectName(QString::number(id));
        line->setMaximumWidth(70);
        grid->addWidget(line, 3, column + 1);
        return line;
    };
    QLineEdit* yMax = edit(kYMax, UiText(u"Ymax:"), 0);
    QLineEdit* yMin = edit(kYMin, UiText(u"Ymin:"), 2);
    auto* nameLabel = new QLabel(CToolStyleBar::String(kIdsName), &dialog);
    nameLabel->setObjectName(QString::number(kNameLabel));
    auto* name = new QLineEdit(&dialog);
    name->setObjectName(QString::number(kName));
    name->setMaxLength(CTrendCurve::kMaxDialogName);
    auto* trace = new QPushButton(CToolStyleBar::String(kIdsTrace), &dialog);
    trace->setObjectName(QString::number(kTrace));
    trace->setCheckable(true);
    grid->addWidget(nameLabel, 4, 0);
    grid->addWidget(name, 4, 1, 1, 3);
    grid->addWidget(trace, 5, 1, 1, 3);

    auto* buttons = new QVBoxLayout;
    auto* colour = new CStyleColorButton(kColour, &dialog);
    colour->setObjectName(QString::number(kColour));
    SetButtonBitmap(&dialog, kColour, 509);
    colour->SetColor(m_state.colour);
    colour->PaintSwatch(m_palette);
    buttons->addWidget(colour);
    auto* popup = new CPopupGrid(&dialog);
    popup->setObjectName(QStringLiteral("CurveStylePopup"));
    popup->SetImageProvider([](uint16_t id) {
        const QImage picture = ButtonPicture(StyleBitmap(id));
        return picture.isNull() ? picture : picture.scaled(picture.size() * 2);
    });
    for (const int id : {kStyle, kWidth, kMark}) {
        auto* b = new QPushButton(&dialog);
        // The id as object name is how the button is found again, by findChild further down.
        b->setObjectName(QString::number(id));
        buttons->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, &dialog, [b, id, popup] {
            // The three buttons share one popup. It is opened with the button's id, which comes
            // back in Chosen and tells which setting the cell is for.
            const std::optional<StylePopupCells> cells = PopupCellsOf(uint16_t(id));
            if (!cells || popup->IsOpen()) return;
            popup->Open(uint16_t(id), cells->cells, cells->rows,
                        b->mapToGlobal(QPoint(0, b->height())));
        });
    }
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 4, 6, 1);
    QObject::connect(popup, &CPopupGrid::Chosen, &dialog, [&](uint16_t id, uint16_t cell) {
        SetButtonBitmap(&dialog, id, cell);
        if (id == kStyle) m_state.styleCommand = cell;
        if (id == kWidth) m_state.widthCommand = cell;
        if (id == kMark) m_state.markCommand = cell;
    });

    const auto showTrace = [&] {
        // Without the blocker, setting the controls would look like a choice by the user. Clearing
        // and refilling a combo box changes its index on the way, which would overwrite the state
        // being shown.
        const QSignalBlocker quiet(trace);
        trace->setEnabled(m_state.TraceAllowed());
        trace->setChecked(m_state.trace);
    };
    const auto showAttributes = [&] {
        const QSignalBlocker quiet(attributes);
        attributes->clear();
        for (const AttributeRec& a : m_state.attributes) attributes->addItem(RecordText(a.name));
        attributes->setCurrentIndex(m_state.attribute);
        showTrace();
    };
    // Refilling goes downwards: the channels refresh the attributes, and these refresh the trace
    // button, so one call brings all that hangs on the channel up to date.
    const auto showChannels = [&] {
        const QSignalBlocker quiet(channels);
        channels->clear();
        for (const ObjChannelRec& c : m_state.channels)
            channels->addItem(RecordText(c.name).left(64));
        channels->setCurrentIndex(m_state.channel);
        showAttributes();
    };
    {
        const QSignalBlocker quiet(objects);
        for (const ObjectRec& o : m_state.objects) objects->addItem(RecordText(o.name));
        objects->setCurrentIndex(m_state.object);
    }
    showChannels();
    SetButtonBitmap(&dialog, kStyle, m_state.styleCommand);
    SetButtonBitmap(&dialog, kWidth, m_state.widthCommand);
    SetButtonBitmap(&dialog, kMark, m_state.markCommand);
    const bool discrete = m_state.discrete;
    // findChild gives null for an unknown name and the loop uses the pointers unchecked, so the
    // three names must be ids of buttons created above.
    for (QWidget* w : std::initializer_list<QWidget*>{
             yMax, yMin, dialog.findChild<QPushButton*>("402"),
             dialog.findChild<QPushButton*>("403"), dialog.findChild<QPushButton*>("404")})
        w->setEnabled(!discrete);
    nameLabel->setVisible(discrete);
    name->setVisible(discrete);
    trace->setVisible(!discrete);
    yMax->setText(m_state.yMax);
    yMin->setText(m_state.yMin);
    if (discrete)
        name->setText(m_state.name);
    else
        showTrace();

    // Connected after the first filling, so from here on the handlers see changes made by the
    // user.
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
    QObject::connect(trace, &QPushButton::clicked, &dialog, [&](bool on) {
        // The typed limits go into the state first. SetTrace may leave them alone, and writing the
        // state back would otherwise lose what was typed.
        m_state.yMax = yMax->text();
        m_state.yMin = yMin->text();
        m_state.SetTrace(on);
        yMax->setText(m_state.yMax);
        yMin->setText(m_state.yMin);
        showTrace();
    });
    QObject::connect(colour, &QPushButton::clicked, &dialog, [&] {
        if (m_palette) colour->ChooseColor(m_palette, m_prompts);
    });
    QObject::connect(colour, &CStyleColorButton::ColorChosen, &dialog,
                     [&](int, uint16_t c) { m_state.colour = c; });

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    grid->addWidget(box, 6, 0, 1, 5);
    bool accepted = false;
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, [&] {
        // The edit fields have no handlers of their own, so their text must be fetched before
        // Accept reads it. A refusal closes the dialog as rejected, with a beep only for the
        // limits.
        m_state.yMax = yMax->text();
        m_state.yMin = yMin->text();
        m_state.name = name->text();
        m_state.colour = colour->Color();
        accepted = m_state.Accept();
        if (!accepted && m_state.RefusedLimits()) m_prompts.Beep();
        dialog.done(accepted ? QDialog::Accepted : QDialog::Rejected);
    });
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.exec();
    // Stays false after Cancel or Escape, since only the OK handler sets it.
    return accepted;
}

// ----- the list's entries -----

QImage CurveSample(const PaletteRef& palette, const CTrendCurve& curve, uint16_t background,
                   QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(PaletteColor(palette, background)));
    PainterDC dc(&image);
    dc.SelectPalette(palette);
    // A 24 by 16 sample has its line at height 8 from x 2 to 22, with the mark at x 12.
    const int middle = size.height() / 2;
    // A solid pen of width 0 or 1 becomes a plain one-pixel pen; other pens keep their own style
    // and width.
    dc.SelectPen(
        curve.penStyle != PS_SOLID || curve.penWidth > 1
            ? CPen{curve.penStyle & PS_STYLE_MASK, curve.penWidth, PALETTEINDEX(curve.colour)}
            : CPen{PS_SOLID, 1, PALETTEINDEX(curve.colour)});
    dc.MoveTo(2, middle);
    dc.LineTo(size.width() - 2, middle);
    if (curve.mark != CTrendCurve::kMarkNone)
        DrawCurveMark(dc, size.width() / 2, middle, curve.colour, curve.mark, curve.penWidth);
    return image;
}

QString CurveEntryText(const CTrendCurve& curve, bool discrete) {
    // A name of its own replaces the whole text. Otherwise channel "Temp" with limits 0 and 100
    // and attribute "Value" reads "Temp  0...100:  Value", and without the limits for a discrete
    // trend. The binding texts must have been refreshed before, as FillList does.
    if (curve.HasName()) return curve.Name();
    QString text = curve.bindingText.channel + QStringLiteral("  ");
    if (!discrete) text += QString::asprintf("%g...%g:  ", double(curve.low), double(curve.high));
    return text + curve.bindingText.attribute;
}

// ----- CTrendCurvesBlock -----

CTrendCurvesBlock::CTrendCurvesBlock(CToolStyleBar* bar) : CStyleBlock(kTemplate, bar) {}

void CTrendCurvesBlock::SetCurrent(int index) {
    // The index is kept even when there is no widget yet or no such row; FillList brings it into
    // range later.
    m_current = index;
    if (m_widget && index >= 0 && index < m_widget->count()) m_widget->setCurrentRow(index);
}

void CTrendCurvesBlock::LoadFromTrend(const CTrendCtl& trend) {
    m_list.LoadCurves(trend);
    // The first curve becomes current. Before the controls exist only the list is loaded, and
    // BuildControls fills the widget from it.
    m_current = m_list.Items().empty() ? -1 : 0;
    if (HasControls()) FillList();
}

void CTrendCurvesBlock::SetBackground(uint16_t colour) {
    m_list.background = colour;
    if (HasControls()) FillList();
}

bool CTrendCurvesBlock::RunDialog(CTrendCurve& curve) {
    CToolStyleBar* bar = Bar();
    if (!bar) return false;
    CTrendCurveDlg dialog(m_source ? m_source() : nullptr, Palette(), bar->Prompts());
    // The dialog works on a copy, so Cancel or a refused OK leaves the caller's curve untouched.
    // The steps up to LoadStyle must keep their order, since each uses what the one before has
    // set.
    dialog.State().curve.CopyFrom(curve, false);
    dialog.State().discrete = m_discrete;
    dialog.State().LoadObjects(dialog.Base());
    dialog.State().LoadStyle();
    if (!bar->Prompts().RunModal(dialog)) return false;
    curve.CopyFrom(dialog.State().curve, false);
    return true;
}

void CTrendCurvesBlock::OnAdd() {
    CTrendCurve curve;
    if (!RunDialog(curve)) return;
    // The duplicate test comes after the dialog, as the binding is known only then. The refused
    // curve is dropped.
    if (!m_list.Add(curve)) {
        if (CToolStyleBar* bar = Bar())
            bar->Prompts().Message(CToolStyleBar::String(kIdsDuplicate), QString(),
                                   PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    // The new curve is the last one and becomes current; this is set before FillList, which
    // selects the row.
    m_current = int(m_list.Items().size()) - 1;
    SetModified();
    FillList();
}

void CTrendCurvesBlock::OnEdit() {
    if (m_current < 0 || m_current >= int(m_list.Items().size())) return;
    CTrendCurve curve;
    curve.CopyFrom(*m_list.Items()[size_t(m_current)], true);
    if (!RunDialog(curve)) return;
    // A binding that another curve already has is not reported here as in OnAdd: Edit keeps the
    // old binding and takes the rest.
    m_list.Edit(m_current, std::move(curve));
    SetModified();
    FillList();
}

void CTrendCurvesBlock::OnDelete() {
    if (!m_list.Remove(m_current)) return;
    // The index now means the following curve. After deleting the last of three it goes from 2 to
    // 1, and after deleting the only one to -1.
    if (m_current >= int(m_list.Items().size())) m_current = int(m_list.Items().size()) - 1;
    SetModified();
    FillList();
}

void CTrendCurvesBlock::ResetContents() {
    // Empties the page without marking it as modified.
    m_list.Clear();
    m_current = -1;
    if (m_widget) m_widget->clear();
}

bool CTrendCurvesBlock::BuildControls(uint16_t templateId) {
    if (templateId != kTemplate) return false;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    auto* list = new QListWidget(this);
    list->setObjectName(QString::number(kList));
    list->setIconSize(QSize(24, 16));
    list->setMinimumHeight(80);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets eventFilter see the list's keys before the list does.
    list->installEventFilter(this);
    column->addWidget(list);
    // Must be set before FillList, which otherwise returns without adding rows.
    m_widget = list;
    auto* row = new QHBoxLayout;
    const auto button = [this, row](int id, uint32_t text, auto action) {
        auto* b = new QPushButton(CToolStyleBar::String(text), this);
        b->setObjectName(QString::number(id));
        row->addWidget(b);
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };
    button(kAdd, kIdsAdd, [this] { OnAdd(); })->setFocus();
    button(kEdit, kIdsEdit, [this] { OnEdit(); });
    button(kDelete, kIdsDelete, [this] { OnDelete(); });
    column->addLayout(row);
    // Follows the user's selection, so that Edit and Delete work on the highlighted row.
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) { m_current = row; });
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    FillList();
    // Filling a new page is no change by the user.
    ClearModified();
    return true;
}

bool CTrendCurvesBlock::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == m_widget) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Insert:
                OnAdd();
                // True stops the key here, so the list does not handle it as well.
                return true;
            case Qt::Key_Delete:
                OnDelete();
                return true;
            default:
                break;
        }
    }
    return CStyleBlock::eventFilter(watched, event);
}

void CTrendCurvesBlock::FillList() {
    // The names are looked up on each filling, even without a widget, so the curves carry current
    // texts.
    m_list.RefreshBindingTexts(m_names);
    if (!m_widget) return;
    // Clearing and adding rows can change the current row; its signal would overwrite m_current,
    // which is needed below to restore the selection.
    const QSignalBlocker quiet(m_widget);
    m_widget->clear();
    for (const auto& curve : m_list.Items()) {
        // Giving the widget to the item's constructor appends the item and makes the list its
        // owner.
        auto* item = new QListWidgetItem(CurveEntryText(*curve, m_discrete), m_widget);
        item->setIcon(QIcon(QPixmap::fromImage(CurveSample(Palette(), *curve, m_list.background))));
    }
    const int count = int(m_list.Items().size());
    // Brings the index into range: with curves present some row is always selected, and with none
    // a former 0 becomes -1.
    if (m_current >= count) m_current = count - 1;
    if (m_current < 0 && count > 0) m_current = 0;
    if (m_current >= 0) m_widget->setCurrentRow(m_current);
}

void CTrendCurvesBlock::RefreshControls() {
    FillList();
}
