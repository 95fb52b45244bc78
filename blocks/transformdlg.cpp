/*
 * Edits the binding and options of one moving, scaling or rotating dynamic in a modeless dialog.
 * The state class owns the dynamic and fills three dependent lists, objects, then channels, then
 * attributes, so a change at one level refills those below it. The dynamic has to be set before
 * Create, which picks the controls by its kind and fills them from the state. OK copies the
 * controls back into the state, and Accept writes them to the dynamic; centre presets and path
 * vertex changes reach the dynamic at once. The outcome goes to the owner through the finished
 * hook.
 */
#include "blocks/transformdlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "blocks/toolstylebar.h"
#include "forms/movectl.h"
#include "forms/rotatectl.h"
#include "forms/scalectl.h"
#include "platform/io/cnumbers.h"
#include "shell/servedclasses.h"
#include "suite/channelserver.h"
#include "platform/ui/stringtable.h"

namespace {

// Stops at the first zero or after max units, so a name that fills its whole field without a
// terminator is still read within bounds.
QString Utf16(const char16_t* text, size_t max) {
    size_t n = 0;
    while (n < max && text[n]) ++n;
    return QString::fromUtf16(text, qsizetype(n));
}

// %g keeps six significant digits and drops trailing zeros: a float 0.1, widened to about
// 0.100000001, shows as 0.1.
QString G(double v) {
    return FormatC("%g", v);
}

// An empty result stands for text that is not a number; the callers then keep the value they
// already had.
std::optional<double> ScanG(const QString& text) {
    return ParseDoubleC(QStringView(text).trimmed());
}

// An index kept across a refill must lie in the new list.
int KeepIndex(int index, size_t size) {
    // With three entries, index 2 stays 2, while 5 or -1 becomes 0.
    return index < 0 || size_t(index) >= size ? 0 : index;
}

// The position in this table is the preset number. The first nine run row by row from the top
// left, and PresetCentre takes the column from p % 3 and the row from p / 3, so reordering the
// names would put them on the wrong points.
const char* const kPresetNames[CTransDlgState::kPresetCount] = {
    "Left/Top", "Top",         "Right/Top", "Left",       "Middle",
    "Right",    "Left/Bottom", "Bottom",    "Right/Bott", "Manual"};

}  // namespace

// ----- CTransDlgState -----

CTransDlgState::CTransDlgState() = default;
CTransDlgState::~CTransDlgState() = default;

// Takes ownership. The lists and options still describe the former dynamic until Load runs.
void CTransDlgState::SetDynamic(std::unique_ptr<CTransCtl> dynamic) {
    m_dynamic = std::move(dynamic);
}

// Zero means there is nothing to edit, and Create then refuses to build the dialog.
uint16_t CTransDlgState::TemplateId() const {
    if (!m_dynamic) return 0;
    switch (m_dynamic->GetKind()) {
        case kKindMoving:
            return kTemplateMoving;
        case kKindScaling:
            return kTemplateScaling;
        case kKindRotating:
            return kTemplateRotating;
        default:
            return 0;
    }
}

void CTransDlgState::SetObjectChannels(ComPtr<IGrChBrowser> browser) {
    m_browser = std::move(browser);
}

// Mode 0 asks the channel base and mode 1 the object's browser, but mode 1 needs a base as well.
// In another mode the lists stay empty.
bool CTransDlgState::CanAsk(IChannelBase* base) const {
    return base && (m_sourceMode == 0 || (m_sourceMode == 1 && m_browser));
}

// Starts the refill of all three lists. When the source fails or has no objects the list stays
// empty, and the lower lists are emptied in turn.
void CTransDlgState::FillObjects(IChannelBase* base) {
    m_objects.clear();
    std::vector<ObjectRec> objects;
    if (CanAsk(base) &&
        ServerSucceeded(m_sourceMode == 0 ? base->GetObjects(&objects)
                                          : m_browser->GetObjects(&objects)) &&
        !objects.empty()) {
        m_objects = std::move(objects);
        // The former index is only the fallback: if the dynamic's source id is in the new list,
        // the loop below selects that object instead.
        m_objectIndex = KeepIndex(m_objectIndex, m_objects.size());
        if (m_dynamic)
            for (size_t i = 0; i < m_objects.size(); ++i)
                if (m_objects[i].number == m_dynamic->SourceId()) {
                    m_objectIndex = int(i);
                    break;
                }
    }
    // Runs after a failure too, so that no channels of an earlier object remain.
    FillChannels(base);
}

// Lists the channels of the selected object. The base is asked with the whole object record, the
// browser with the object's name alone.
void CTransDlgState::FillChannels(IChannelBase* base) {
    m_channels.clear();
    // Accept writes nothing while this is false, so a dynamic keeps its old binding when no
    // channels could be read.
    m_hasChannels = false;
    std::vector<ObjChannelRec> channels;
    // The index is checked again here because it is not reset when the object list comes back
    // empty.
    if (CanAsk(base) && m_objectIndex >= 0 && size_t(m_objectIndex) < m_objects.size() &&
        ServerSucceeded(m_sourceMode == 0
                            ? base->GetObjectChannels(m_objects[size_t(m_objectIndex)], &channels)
                            : m_browser->GetObjectChannels(
                                  RecordText(m_objects[size_t(m_objectIndex)].name), &channels)) &&
        !channels.empty()) {
        m_channels = std::move(channels);
        m_hasChannels = true;
        m_channelIndex = KeepIndex(m_channelIndex, m_channels.size());
        // The dynamic's own channel wins over the kept index. With channels 1, 2 and 3 and a
        // dynamic on channel 3, index 2 is selected whatever was chosen before, also after a
        // change of object.
        if (m_dynamic)
            for (size_t i = 0; i < m_channels.size(); ++i)
                if (m_channels[i].channel == m_dynamic->Channel()) {
                    m_channelIndex = int(i);
                    break;
                }
    }
    FillAttributes(base);
}

// The last step of the refill. Unlike missing channels, an empty attribute list does not stop
// Accept; the dynamic then keeps its attribute.
void CTransDlgState::FillAttributes(IChannelBase* base) {
    m_attributes.clear();
    std::vector<AttributeRec> attributes;
    if (CanAsk(base) && m_hasChannels && m_channelIndex >= 0 &&
        size_t(m_channelIndex) < m_channels.size() &&
        ServerSucceeded(
            m_sourceMode == 0
                ? base->GetAttributes(0, m_channels[size_t(m_channelIndex)], &attributes)
                : m_browser->GetAttributes(0, m_channels[size_t(m_channelIndex)], &attributes)) &&
        !attributes.empty()) {
        m_attributes = std::move(attributes);
        m_attributeIndex = KeepIndex(m_attributeIndex, m_attributes.size());
        if (m_dynamic)
            for (size_t i = 0; i < m_attributes.size(); ++i)
                if (m_attributes[i].code == m_dynamic->Attribute()) {
                    m_attributeIndex = int(i);
                    break;
                }
    }
}

// Refills from the channels down only. Going through FillObjects would move the selection back to
// the object stored in the dynamic, which does not change before Accept.
void CTransDlgState::SelectObject(int index, IChannelBase* base) {
    m_objectIndex = index < 0 ? 0 : index;
    FillChannels(base);
}

void CTransDlgState::SelectChannel(int index, IChannelBase* base) {
    m_channelIndex = index < 0 ? 0 : index;
    FillAttributes(base);
}

// Brings the state in line with the dynamic. The lists and the saved centre come first, as they
// apply to all kinds; the options after them depend on the class.
void CTransDlgState::Load(IChannelBase* base) {
    FillObjects(base);
    SaveCentre();
    if (!m_dynamic) return;
    if (auto* m = dynamic_cast<CMoveCtl*>(m_dynamic.get())) {
        smooth = m->PathFlags() & CMoveCtl::kPathSmooth;
        keepValues = m->PathFlags() & CMoveCtl::kPathKeepValues;
        return;
    }
    // There is no return here, unlike for moving: a scaling dynamic can also be a CRotateCtl, and
    // its start, end and range are then read below.
    if (auto* s = dynamic_cast<CScaleCtl*>(m_dynamic.get())) {
        horizontal = s->Directions() & CScaleCtl::kHorizontal;
        vertical = s->Directions() & CScaleCtl::kVertical;
    }
    if (auto* r = dynamic_cast<CRotateCtl*>(m_dynamic.get())) {
        start = r->StartAngle();
        end = r->EndAngle();
        minimumText = G(r->Minimum());
        maximumText = G(r->Maximum());
        // The stored centre is not compared with the nine preset points, so the dialog opens on
        // the manual choice.
        preset = kPresetManual;
    }
}

// Keeps the left and top of the dynamic's rectangle as a point, which CopyPointTo can later give
// to another dynamic as its centre.
void CTransDlgState::SaveCentre() {
    if (m_dynamic) m_savedCentre = {m_dynamic->ItemRect().left, m_dynamic->ItemRect().top};
}

// Gives the preset's point in the form's coordinates, or nothing without a form or for the manual
// preset. For left 10, right 31, top 40 and bottom 5, preset 7 (Bottom) takes column 1 and row 2,
// which is the point 20, 5.
std::optional<CPoint> CTransDlgState::PresetCentre(int p) const {
    if (!m_form || p < 0 || p >= kPresetManual) return std::nullopt;
    const CRect& r = m_form->ItemRect();
    const int x0 = std::min(r.left, r.right), x1 = std::max(r.left, r.right);
    const int y0 = std::min(r.top, r.bottom), y1 = std::max(r.top, r.bottom);
    // The middles truncate toward zero, from the raw edges.
    const int mx = int((double(r.left) + r.right) * 0.5);
    // Adding as doubles cannot overflow an integer. Edges -4 and 1 give -1.5, which becomes -1.
    const int my = int((double(r.top) + r.bottom) * 0.5);
    const int xs[3] = {x0, mx, x1};
    const int ys[3] = {y1, my, y0};  // y grows upward: the top is the larger y
    return CPoint{xs[p % 3], ys[p / 3]};
}

// The preset is remembered even when false is returned. Moving dynamics are refused, since they
// follow a path and have no centre to place.
bool CTransDlgState::ApplyPreset(int p, const std::function<void(CPoint)>& dragTo) {
    preset = p;
    const std::optional<CPoint> centre = PresetCentre(p);
    if (!centre || !m_dynamic || dynamic_cast<CMoveCtl*>(m_dynamic.get())) return false;
    m_dynamic->SetDynamicTarget(m_form);
    // With a hook the owner moves the centre and gets the point in the form's coordinates; the
    // centre is set directly only when there is no hook.
    if (dragTo) {
        dragTo(*centre);
    } else if (auto* r = dynamic_cast<CRotateCtl*>(m_dynamic.get())) {
        const CRect& fr = m_form->ItemRect();
        // SetCentre is given an offset from the form's left and top edges. For left 10 and top 40,
        // the point 20, 5 becomes 10, -35.
        r->SetCentre({centre->x - fr.left, centre->y - fr.top});
    }
    return true;
}

void CTransDlgState::CalculateVertexes() {
    if (auto* m = dynamic_cast<CMoveCtl*>(m_dynamic.get())) m->DistributePathValues();
}

// Changes the value of the current vertex by editing a copy of the path and setting the whole path
// again. Text that is no number, or a current vertex outside the path, leaves the path as it was.
void CTransDlgState::SetVertexValue() {
    auto* m = dynamic_cast<CMoveCtl*>(m_dynamic.get());
    if (!m) return;
    const std::optional<double> v = ScanG(vertexText.left(63));
    std::vector<CPathPoint> path = m->Path();
    const int current = m->CurrentVertex();
    if (!v || current < 0 || size_t(current) >= path.size()) return;
    path[size_t(current)].value = float(*v);
    m->SetPath(std::move(path));
}

// Writes the state into the dynamic, or nothing at all when no channels were loaded. TakeFields
// must have run before, or the values from Load are written back.
void CTransDlgState::Accept() {
    if (!m_dynamic || !m_hasChannels) return;
    if (auto* m = dynamic_cast<CMoveCtl*>(m_dynamic.get())) {
        m->SetPathFlags(uint16_t((smooth ? CMoveCtl::kPathSmooth : 0) |
                                 (keepValues ? CMoveCtl::kPathKeepValues : 0)));
    } else if (auto* r = dynamic_cast<CRotateCtl*>(m_dynamic.get())) {
        // Angles are stored in 16 bits; clamping first turns 40000 into 32767, where a bare cast
        // would wrap it to a negative number.
        int16_t s = int16_t(std::clamp(start, -32768, 32767));
        int16_t e = int16_t(std::clamp(end, -32768, 32767));
        auto* scale = dynamic_cast<CScaleCtl*>(r);
        // For scaling these two numbers are percents, so negative ones are raised to 0.
        if (scale) {
            s = std::max<int16_t>(s, 0);
            e = std::max<int16_t>(e, 0);
        }
        r->SetAngles(s, e);
        const std::optional<double> lo = ScanG(minimumText), hi = ScanG(maximumText);
        // Each limit is judged alone: if only the minimum fails to parse, the old minimum stays
        // and the new maximum is stored.
        r->SetRange(lo ? float(*lo) : r->Minimum(), hi ? float(*hi) : r->Maximum());
        if (scale)
            scale->SetDirections(uint16_t((vertical ? CScaleCtl::kVertical : 0) |
                                          (horizontal ? CScaleCtl::kHorizontal : 0)));
    }
    if (m_objectIndex >= 0 && size_t(m_objectIndex) < m_objects.size())
        m_dynamic->SetSourceId(m_objects[size_t(m_objectIndex)].number);
    if (m_channelIndex >= 0 && size_t(m_channelIndex) < m_channels.size()) {
        m_dynamic->SetChannel(m_channels[size_t(m_channelIndex)].channel);
        // The flags come from the same channel record as the number, so the two are always set
        // together.
        m_dynamic->SetValueFlags(m_channels[size_t(m_channelIndex)].flags);
    }
    if (m_attributeIndex >= 0 && size_t(m_attributeIndex) < m_attributes.size())
        m_dynamic->SetAttribute(uint8_t(m_attributes[size_t(m_attributeIndex)].code & 0xFF));
}

// Acts on rotating dynamics, and on scaling ones that are also a CRotateCtl; others are left
// alone.
void CTransDlgState::CopyPointTo(CTransCtl* dynamic) const {
    if (!dynamic) return;
    if (auto* r = dynamic_cast<CRotateCtl*>(dynamic)) r->SetCentre(m_savedCentre);
}

// ----- CTransDlg -----

CTransDlg::CTransDlg(QWidget* parent) : QDialog(parent) {
    // The dialog is not modal, so the drawing stays usable while it is open, and the result comes
    // through the finished hook.
    setObjectName(QStringLiteral("CTransDlg"));
    setModal(false);
    setWindowFlag(Qt::Tool, true);
}

CTransDlg::~CTransDlg() = default;

// Returns false before making any control when there is no dynamic of a known kind. The base is
// kept for the combo boxes' later queries, so it must outlive their use. Call it once, as it
// builds the layout on the dialog itself.
bool CTransDlg::Create(IChannelBase* base) {
    m_base = base;
    const uint16_t id = m_state.TemplateId();
    if (!id) return false;
    m_state.Load(base);
    // The control number becomes the object name, by which TakeFields, SetManualCentre and
    // ShowVertexValue find the controls again. A number changed here has to change there too.
    const auto named = [](QWidget* w, int controlId) {
        w->setObjectName(QString::number(controlId));
        return w;
    };
    auto* column = new QVBoxLayout(this);
    const bool moving = id == CTransDlgState::kTemplateMoving;
    setWindowTitle(moving                                   ? UiText(u"Moving")
                   : id == CTransDlgState::kTemplateScaling ? UiText(u"Scaling")
                                                            : UiText(u"Rotating"));
    if (!moving) {
        const bool rotating = id == CTransDlgState::kTemplateRotating;
        const int top = rotating ? 360 : 10000;
        auto* ranges = new QGridLayout;
        const QString angle = rotating ? UiText(u"Angle:") : QStringLiteral("%:");
        const auto spin = [&](int controlId, int value) {
            auto* s = new QSpinBox(this);
            named(s, controlId);
            // The range must be set before the value: a new spin box ends at 99, so an angle of
            // 270 would be cut to 99.
            s->setRange(0, top);
            s->setValue(value);
            return s;
        };
        const auto edit = [&](int controlId, const QString& text) {
            auto* e = new QLineEdit(text, this);
            named(e, controlId);
            return e;
        };
        ranges->addWidget(new QLabel(UiText(u"Beginning"), this), 0, 0);
        ranges->addWidget(new QLabel(angle, this), 0, 1);
        ranges->addWidget(spin(2229, m_state.start), 0, 2);
        ranges->addWidget(new QLabel(UiText(u"Value:"), this), 0, 3);
        ranges->addWidget(edit(2230, m_state.minimumText), 0, 4);
        ranges->addWidget(new QLabel(UiText(u"End"), this), 1, 0);
        ranges->addWidget(new QLabel(angle, this), 1, 1);
        ranges->addWidget(spin(2232, m_state.end), 1, 2);
        ranges->addWidget(new QLabel(UiText(u"Value:"), this), 1, 3);
        ranges->addWidget(edit(2233, m_state.maximumText), 1, 4);
        column->addLayout(ranges);
    }
    auto* bind = new QGroupBox(UiText(u"Bind to"), this);
    auto* bindGrid = new QGridLayout(bind);
    m_objects = new QComboBox(bind);
    m_channels = new QComboBox(bind);
    m_attributes = new QComboBox(bind);
    named(m_objects, 1006);
    named(m_channels, 2244);
    named(m_attributes, 2245);
    bindGrid->addWidget(new QLabel(UiText(u"Object:"), bind), 0, 0);
    bindGrid->addWidget(m_objects, 0, 1);
    bindGrid->addWidget(new QLabel(UiText(u"Channel:"), bind), 1, 0);
    bindGrid->addWidget(m_channels, 1, 1);
    bindGrid->addWidget(new QLabel(UiText(u"Attribute:"), bind), 2, 0);
    bindGrid->addWidget(m_attributes, 2, 1);
    column->addWidget(bind);
    FillCombos();
    // The activated signal comes only from the user's choice, so the refill in FillCombos cannot
    // set off another one.
    connect(m_objects, &QComboBox::activated, this, [this](int i) {
        m_state.SelectObject(i, m_base);
        FillCombos();
    });
    connect(m_channels, &QComboBox::activated, this, [this](int i) {
        m_state.SelectChannel(i, m_base);
        FillCombos();
    });
    connect(m_attributes, &QComboBox::activated, this,
            [this](int i) { m_state.SelectAttribute(i); });
    if (!moving) {
        auto* presets = new QGroupBox(UiText(u"Center preset"), this);
        auto* grid = new QGridLayout(presets);
        // Three to a row, so the nine positions lie as they do on the form, and the manual choice,
        // number 9, starts a fourth row.
        for (int i = 0; i < CTransDlgState::kPresetCount; ++i) {
            auto* radio = new QRadioButton(UiText(QString::fromLatin1(kPresetNames[i])), presets);
            named(radio, 2246 + i);
            radio->setChecked(i == m_state.preset);
            grid->addWidget(radio, i / 3, i % 3);
            // Clicked is used rather than toggled, so that checking a button from code, as
            // SetManualCentre does, does not move the centre. The hook is read at the click and
            // may be set after Create.
            connect(radio, &QRadioButton::clicked, this,
                    [this, i] { m_state.ApplyPreset(i, m_hooks.dragTo); });
        }
        column->addWidget(presets);
        if (id == CTransDlgState::kTemplateScaling) {
            auto* dirs = new QGroupBox(UiText(u"Directions"), this);
            auto* row = new QHBoxLayout(dirs);
            auto* h = new QCheckBox(UiText(u"Horizontally"), dirs);
            auto* v = new QCheckBox(UiText(u"Vertically"), dirs);
            named(h, 2086);
            named(v, 2085);
            h->setChecked(m_state.horizontal);
            v->setChecked(m_state.vertical);
            row->addWidget(h);
            row->addWidget(v);
            column->addWidget(dirs);
        }
    } else {
        auto* smooth = new QCheckBox(UiText(u"Move smoothly"), this);
        auto* keep = new QCheckBox(UiText(u"Use intermediate vertexes values"), this);
        named(smooth, 2256);
        named(keep, 2257);
        smooth->setChecked(m_state.smooth);
        keep->setChecked(m_state.keepValues);
        column->addWidget(smooth);
        column->addWidget(keep);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(UiText(u"Current vertex value"), this));
        auto* value = new QLineEdit(this);
        named(value, 2258);
        row->addWidget(value);
        auto* set = new QPushButton(UiText(u"Set"), this);
        named(set, 2260);
        row->addWidget(set);
        column->addLayout(row);
        auto* calc = new QPushButton(UiText(u"Calculate vertexes"), this);
        named(calc, 2259);
        // Set by hand once, because toggled reports only later changes of the check box.
        calc->setEnabled(m_state.keepValues);
        column->addWidget(calc);
        connect(keep, &QCheckBox::toggled, calc, &QPushButton::setEnabled);
        connect(calc, &QPushButton::clicked, this, [this] { m_state.CalculateVertexes(); });
        connect(set, &QPushButton::clicked, this, [this, value] {
            m_state.vertexText = value->text();
            m_state.SetVertexValue();
        });
    }
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(UiText(u"OK"), this);
    auto* cancel = new QPushButton(UiText(u"Cancel"), this);
    named(ok, 1);
    named(cancel, 2);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CTransDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CTransDlg::OnCancel);
    return true;
}

// Shows the state's lists and indexes in the three boxes. The state decides the selection; the
// boxes never keep their own across a refill.
void CTransDlg::FillCombos() {
    const auto fill = [](QComboBox* box, const QStringList& names, int index) {
        const QSignalBlocker quiet(box);
        box->clear();
        box->addItems(names);
        // An empty list is skipped because the clamp would get an upper bound of -1 below its
        // lower bound of 0, which std::clamp does not allow.
        if (!names.isEmpty()) box->setCurrentIndex(std::clamp(index, 0, int(names.size()) - 1));
    };
    QStringList objects, channels, attributes;
    for (const ObjectRec& o : m_state.Objects()) objects << Utf16(o.name, 20);
    for (const ObjChannelRec& c : m_state.Channels()) channels << Utf16(c.name, 14);
    for (const AttributeRec& a : m_state.Attributes()) attributes << Utf16(a.name, 20);
    fill(m_objects, objects, m_state.ObjectIndex());
    fill(m_channels, channels, m_state.ChannelIndex());
    fill(m_attributes, attributes, m_state.AttributeIndex());
}

// Marks the centre as placed by hand without moving it. In a moving dialog there is no such
// button, and only the state changes.
void CTransDlg::SetManualCentre() {
    m_state.preset = CTransDlgState::kPresetManual;
    if (auto* manual =
            findChild<QRadioButton*>(QString::number(2246 + CTransDlgState::kPresetManual)))
        manual->setChecked(true);
}

// Only a moving dialog has this field. The path is untouched until Set is pressed.
void CTransDlg::ShowVertexValue(float value) {
    if (auto* edit = findChild<QLineEdit*>(QStringLiteral("2258"))) edit->setText(G(value));
}

// Reads whatever controls this kind of dialog has. Those of the other kinds are not found, and
// their state keeps its value.
void CTransDlg::TakeFields() {
    if (auto* s = findChild<QSpinBox*>(QStringLiteral("2229"))) m_state.start = s->value();
    if (auto* s = findChild<QSpinBox*>(QStringLiteral("2232"))) m_state.end = s->value();
    if (auto* e = findChild<QLineEdit*>(QStringLiteral("2230"))) m_state.minimumText = e->text();
    if (auto* e = findChild<QLineEdit*>(QStringLiteral("2233"))) m_state.maximumText = e->text();
    if (auto* c = findChild<QCheckBox*>(QStringLiteral("2086")))
        m_state.horizontal = c->isChecked();
    if (auto* c = findChild<QCheckBox*>(QStringLiteral("2085"))) m_state.vertical = c->isChecked();
    if (auto* c = findChild<QCheckBox*>(QStringLiteral("2256"))) m_state.smooth = c->isChecked();
    if (auto* c = findChild<QCheckBox*>(QStringLiteral("2257")))
        m_state.keepValues = c->isChecked();
}

// The flag is raised before the hook is called, so a second click or a close coming from within
// the hook cannot report the outcome twice.
void CTransDlg::OnOK() {
    if (m_finished) return;
    m_finished = true;
    TakeFields();
    m_state.Accept();
    if (m_hooks.finished) m_hooks.finished(true);
}

void CTransDlg::OnCancel() {
    if (m_finished) return;
    m_finished = true;
    if (m_hooks.finished) m_hooks.finished(false);
}

// The close is refused and reported as a cancel; hiding or deleting the dialog is left to whoever
// set the finished hook.
void CTransDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    OnCancel();
}

// QDialog would answer Escape by hiding the dialog itself, and the owner would not hear of it
// through the hook.
void CTransDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        OnCancel();
        return;
    }
    QDialog::keyPressEvent(event);
}
