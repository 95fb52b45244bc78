/*
 * Keeps an ordered list of channel records with one current row, and shows that list as rows of a
 * Qt list widget. The list half owns the vector and the row number, which is either -1 or a valid
 * row after each edit. The widget half reads the records when it fills its rows and passes
 * selections, from code or from the user, back to the list. The list knows nothing of the widget,
 * so records edited directly in the list appear only after FillList.
 */
#include "shell/objchanlist.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstring>

// ----- the list -----

void CObjChanList::SetAnalogLimits(ObjChannelRec& record) {
    record.minimum = 0.0f;
    record.maximum = 100.0f;
}

// Identical bytes return early, and the size is compared first so that memcmp stays inside both
// buffers. After a real change the row number is kept if it still fits, even if another channel
// now sits there: row 5 stays 5 with 8 new records, but becomes 0 with 3.
void CObjChanList::SetChannels(std::span<const ObjChannelRec> records) {
    if (records.empty()) return;
    if (records.size() == m_records.size() &&
        std::memcmp(records.data(), m_records.data(), records.size() * sizeof(ObjChannelRec)) == 0)
        return;
    m_records.assign(records.begin(), records.end());
    ClampCurrent();
}

bool CObjChanList::GetChannels(std::vector<ObjChannelRec>& out) const {
    // Two empty lists have no storage to compare.
    const bool changed = out.size() != m_records.size() ||
                         (!out.empty() && std::memcmp(out.data(), m_records.data(),
                                                      out.size() * sizeof(ObjChannelRec)) != 0);
    if (changed) out = m_records;
    return changed;
}

bool CObjChanList::SelectChannel(int row) {
    if (row < 0 || row >= Count()) return false;
    m_current = row;
    return true;
}

// An unknown number leaves the current row as it was.
void CObjChanList::SelectChannelById(uint16_t channel) {
    for (int i = 0; i < Count(); ++i)
        if (m_records[size_t(i)].channel == channel) {
            SelectChannel(i);
            return;
        }
}

void CObjChanList::SelectChannelsById(uint16_t channel) {
    for (int i = 0; i < Count(); ++i)
        if (m_records[size_t(i)].channel == channel) SelectChannel(i);
}

// The pointer goes straight into the vector, so it must not be kept across a call that adds,
// deletes or replaces the records.
const ObjChannelRec* CObjChanList::GetCurrentChannel() const {
    if (m_current < 0 || m_current >= Count()) return nullptr;
    return &m_records[size_t(m_current)];
}

void CObjChanList::ClampCurrent() {
    if (m_records.empty())
        m_current = -1;
    else if (m_current < 0 || m_current >= Count())
        m_current = 0;
}

bool CObjChanList::InUse(uint16_t channel) const {
    return std::any_of(m_records.begin(), m_records.end(),
                       [channel](const ObjChannelRec& r) { return r.channel == channel; });
}

uint16_t CObjChanList::UnusedFrom(uint16_t start) const {
    // Fewer records than numbers: one is always free.
    uint16_t n = start;
    // Adding 1 to 0xFFFF wraps to 0, so the search covers numbers below start as well. The count
    // of tries ends the loop after one full round.
    for (int tries = 0; tries <= 0xFFFF && InUse(n); ++tries) n = uint16_t(n + 1);
    return n;
}

uint16_t CObjChanList::NextFreeChannelId(bool lowestFree) const {
    if (m_records.empty()) return 0;
    uint16_t largest = 0;
    for (const ObjChannelRec& r : m_records) largest = std::max(largest, r.channel);
    // With 0, 1 and 3 in use the search gives 2, which is below 3 and is returned. With 0, 1 and 2
    // it gives 3, not below the largest, so the code falls through to largest plus 1, also 3.
    if (lowestFree) {
        const uint16_t n = UnusedFrom(0);
        if (n < largest) return n;
    }
    // Past the largest number there is no room: the numbers stay unique.
    if (largest == 0xFFFF) return UnusedFrom(0);
    return uint16_t(largest + 1);
}

bool CObjChanList::AddChannel(const ObjChannelRec& record) {
    if (IsFull()) return false;
    // The copy is taken before the insert, which may move the vector's storage, so record may
    // refer to an entry of this same list.
    ObjChannelRec rec = record;
    rec.channel = NextFreeChannelId(true);
    // Without a current row, -1 + 1 gives row 0, the only valid place in an empty list.
    const int at = m_append ? Count() : std::clamp(m_current + 1, 0, Count());
    m_records.insert(m_records.begin() + at, rec);
    m_current = at;
    ReplaceCurrent(&rec);
    return true;
}

int CObjChanList::AddChannels(const QString& prefix, bool discrete, int n) {
    if (prefix.isEmpty() || n < 1) return 0;
    // Only the free room is used: with 1020 records and n = 10, 4 are added.
    const int added = std::min(n, kMaxChannels - Count());
    if (added <= 0) return 0;
    // The place is worked out once and each record goes to at + j - 1, which keeps the new block
    // in counting order. After current row 2, three records land in rows 3, 4 and 5.
    const int at = m_append || m_current < 0 ? Count() : std::min(m_current + 1, Count());
    uint16_t next = NextFreeChannelId(false);
    for (int j = 1; j <= added; ++j) {
        ObjChannelRec rec;
        // The cut takes characters from the right, so a long prefix costs digits of the counter
        // first.
        SetRecordText(rec.name, QStringLiteral("%1%2").arg(prefix).arg(j).left(kMaxNameLength));
        rec.flags = discrete ? kChannelDiscrete : 0;
        if (!discrete) SetAnalogLimits(rec);
        // Numbered on from the first; a number already taken (only after a
        // wrap past 0xFFFF) is skipped.
        next = UnusedFrom(next);
        rec.channel = next;
        m_records.insert(m_records.begin() + at + j - 1, rec);
        next = uint16_t(next + 1);
    }
    m_current = 0;
    ReplaceCurrent(GetCurrentChannel());
    return added;
}

void CObjChanList::ReplaceCurrent(const ObjChannelRec* record) {
    if (!record || m_current < 0 || m_current >= Count()) return;
    const ObjChannelRec copy = *record;  // record may point into the list
    m_records[size_t(m_current)] = copy;
}

// The first row becomes current after a deletion, not the neighbour of the deleted one.
void CObjChanList::DeleteCurrent() {
    if (m_current < 0 || m_current >= Count()) return;
    m_records.erase(m_records.begin() + m_current);
    m_current = m_records.empty() ? -1 : 0;
}

void CObjChanList::DeleteAll() {
    m_records.clear();
    m_current = -1;
}

// ----- the list view -----

namespace {

// A small wave (analog) or a step (discrete), on a yellow ground for the
// current row.
QIcon RowIcon(bool discrete, bool current) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (current) {
        p.setPen(QColor(128, 96, 0));
        p.setBrush(QColor(255, 224, 64));
        p.drawRect(0, 0, 15, 15);
    }
    p.setPen(QPen(discrete ? QColor(160, 0, 0) : QColor(0, 64, 160), 2));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    if (discrete) {
        path.moveTo(2, 12);
        path.lineTo(6, 12);
        path.lineTo(6, 4);
        path.lineTo(10, 4);
        path.lineTo(10, 12);
        path.lineTo(14, 12);
    } else {
        // Image y grows downwards, so the control points at 0 make the crest on the left and those
        // at 16 the trough on the right.
        path.moveTo(2, 8);
        path.cubicTo(5, 0, 7, 0, 8, 8);
        path.cubicTo(9, 16, 11, 16, 14, 8);
    }
    p.drawPath(path);
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

bool IsDiscrete(const ObjChannelRec& r) {
    return r.flags & kChannelDiscrete;
}

}  // namespace

// The rows stay empty here even when a filled model is given, until FillList or SetChannels runs.
CObjChanListCtrl::CObjChanListCtrl(CObjChanList* model, QWidget* parent)
    : QListWidget(parent), m_model(model) {
    if (!m_model) {
        m_own = std::make_unique<CObjChanList>();
        m_model = m_own.get();
    }
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    // Handles row changes made by the user. m_filling masks those the control causes itself, and a
    // row of -1, as when the widget is emptied, never reaches the model.
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling && row >= 0 && row != m_model->CurrentRow()) SelectChannel(row);
    });
}

CObjChanListCtrl::~CObjChanListCtrl() = default;

void CObjChanListCtrl::AttachImageList() {
    if (HasImageList()) return;
    // The order must match the kImage numbers, because SetRowImage uses the image number as the
    // index.
    m_images = {RowIcon(false, false), RowIcon(true, false), RowIcon(false, true),
                RowIcon(true, true)};
    for (int row = 0; row < count(); ++row) SetRowImage(row, row == m_model->CurrentRow());
}

int CObjChanListCtrl::RowImage(int row) const {
    const QListWidgetItem* it = item(row);
    return it ? it->data(Qt::UserRole).toInt() : -1;
}

// The image number is 1 for discrete plus 2 for current, so a current discrete row gets 3. A row
// of -1 has no item and is ignored, which lets callers pass an old row that never existed. The
// number is stored even without icons, so RowImage works before AttachImageList.
void CObjChanListCtrl::SetRowImage(int row, bool current) {
    QListWidgetItem* it = item(row);
    if (!it || row >= m_model->Count()) return;
    const int image =
        (IsDiscrete(m_model->Records()[size_t(row)]) ? kImageDiscrete : kImageAnalog) +
        (current ? kImageAnalogCurrent : 0);
    it->setData(Qt::UserRole, image);
    if (HasImageList()) it->setIcon(m_images[size_t(image)]);
}

void CObjChanListCtrl::SetChannels(std::span<const ObjChannelRec> records) {
    m_model->SetChannels(records);
    FillList();
}

void CObjChanListCtrl::FillList() {
    // Clearing and adding items can move the widget's own current row; the flag keeps those moves
    // from overwriting the model's row.
    m_filling = true;
    clear();
    for (const ObjChannelRec& r : m_model->Records()) addItem(RecordText(r.name));
    for (int row = 0; row < count(); ++row) SetRowImage(row, false);
    m_filling = false;
    m_model->ClampCurrent();
    // The model already holds this row, so CurrentChannelChanged goes out with the same old and
    // new row. An empty list sends no signal.
    if (m_model->CurrentRow() >= 0) SelectChannel(m_model->CurrentRow());
}

// Unmarks the old row, moves the model, then marks the new one and moves the widget. The signal
// comes last, so its receivers find model and view in agreement.
void CObjChanListCtrl::SelectChannel(int row) {
    if (row < 0 || row >= m_model->Count() || row >= count()) return;
    const int old = m_model->CurrentRow();
    if (old != row) SetRowImage(old, false);
    m_model->SelectChannel(row);
    SetRowImage(row, true);
    m_filling = true;
    setCurrentRow(row);
    m_filling = false;
    scrollToItem(item(row));
    setFocus();
    emit CurrentChannelChanged(old, row);
}

void CObjChanListCtrl::SelectChannelById(uint16_t channel) {
    const auto& records = m_model->Records();
    for (size_t row = 0; row < records.size(); ++row)
        if (records[row].channel == channel) {
            SelectChannel(int(row));
            return;
        }
}

// Each match is a full selection with its own signal. For records numbered 5, 7, 5 and channel 5,
// signals go out for rows 0 and 2, and row 2 stays current.
void CObjChanListCtrl::SelectChannelsById(uint16_t channel) {
    const auto& records = m_model->Records();
    for (size_t row = 0; row < records.size(); ++row)
        if (records[row].channel == channel) SelectChannel(int(row));
}
