#include "items/objectctl.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "items/isolatedread.h"
#include "items/itemfactory.h"
#include "items/itempainter.h"
#include "items/rawitem.h"
#include "items/screenrefs.h"
#include "items/xmlhelpers.h"
#include "items/xmlout.h"
#include "platform/core/winstyle.h"
#include "platform/io/binarywriter.h"
#include "platform/io/recordstrings.h"

namespace {

constexpr qint64 kArgumentRecordSize = 44;
// A framed child: its u32 length and its u16 kind at least.
constexpr qint64 kMinFramedChild = 4 + 2;
// A child without a length: kind code and the common part without name or
// dynamics.
constexpr qint64 kMinChildRecord = 2 + 2 + 2 + 24;

constexpr int kLibraryNameField = 256;
constexpr int kPatternNameField = 16;

// Files from this version on frame every child with its length.
constexpr uint16_t kVersionChildLengths = 0x5005;
constexpr uint16_t kVersionObjectFields = 0x5000;

thread_local int t_nesting = 0;

struct NestingGuard {
    NestingGuard() { ++t_nesting; }
    ~NestingGuard() { --t_nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

void WriteArgumentRecord(BinaryWriter& w, const ObjChannelRec& rec) {
    for (char16_t c : rec.name) w.U16(c);
    w.U16(rec.channel);
    w.U16(rec.flags);
    w.U32(rec.reserved);
    w.F32(rec.minimum);
    w.F32(rec.maximum);
}

ObjChannelRec ReadArgumentRecord(BinaryReader& r) {
    ObjChannelRec rec;
    for (char16_t& c : rec.name) c = r.U16();
    rec.channel = r.U16();
    rec.flags = r.U16();
    rec.reserved = r.U32();
    rec.minimum = r.F32();
    rec.maximum = r.F32();
    return rec;
}

// Moves a form by a 64-bit amount: shifting an edge at INT_MIN to 0 takes
// 2^31, which an int cannot hold. Two steps of the same sign saturate as one
// step by the whole amount would.
void OffsetWide(CSkvItem& form, int64_t dx, int64_t dy) {
    const int32_t x = SatClamp(dx);
    const int32_t y = SatClamp(dy);
    form.Offset(x, y);
    if (dx != x || dy != y) form.Offset(int32_t(dx - x), int32_t(dy - y));
}

int32_t Extent(int32_t a, int32_t b) {
    // |b - a| in 64 bits, wrapped into the 32-bit field as the file holds it.
    return int32_t(uint32_t(std::llabs(int64_t(b) - a)));
}

}  // namespace

constinit const CObjectCtl::Rare CObjectCtl::kNoRare{};

CObjectCtl::CObjectCtl(IItemContext* ctx) : CCtl(ctx) {}

CObjectCtl::~CObjectCtl() {
    DeleteChildren();
    if (m_localWindow)
        if (ILocalWindows* windows = Windows()) windows->DestroyLocalWindow(m_localWindow);
}

// ----- children -----

CSkvItem* CObjectCtl::AddChild(std::unique_ptr<CSkvItem> form, bool toStatic,
                               IItemScreen* newIdFrom) {
    if (!form) return nullptr;
    if (!toStatic && newIdFrom)
        if (auto* ctl = dynamic_cast<CCtl*>(form.get())) ctl->SetItemId(newIdFrom->NewItemId());
    CSkvItem* added = form.get();
    (toStatic ? m_staticChildren : m_dynamicChildren).push_back(std::move(form));
    m_lastAdded = added;
    return added;
}

std::unique_ptr<CSkvItem> CObjectCtl::RemoveChild(CSkvItem* child) {
    for (ChildList* list : {&m_staticChildren, &m_dynamicChildren}) {
        const auto it = std::find_if(list->begin(), list->end(),
                                     [child](const auto& c) { return c.get() == child; });
        if (it == list->end()) continue;
        std::unique_ptr<CSkvItem> out = std::move(*it);
        list->erase(it);
        if (m_lastAdded == child) m_lastAdded = nullptr;
        // It must not keep showing the value of an Object it has left.
        if (auto* ctl = dynamic_cast<CCtl*>(out.get()); ctl && ctl->BufferOwner() == this)
            ctl->SetBufferOwner(nullptr);
        return out;
    }
    return nullptr;
}

CObjectCtl::ChildList CObjectCtl::TakeChildren(bool fromStatic) {
    ChildList out = std::exchange(fromStatic ? m_staticChildren : m_dynamicChildren, {});
    for (const auto& child : out) {
        if (m_lastAdded == child.get()) m_lastAdded = nullptr;
        if (auto* ctl = dynamic_cast<CCtl*>(child.get()); ctl && ctl->BufferOwner() == this)
            ctl->SetBufferOwner(nullptr);
    }
    return out;
}

void CObjectCtl::DeleteChildren() {
    for (const auto& child : m_dynamicChildren) child->DetachWnd();
    m_lastAdded = nullptr;
    m_dynamicChildren.clear();
    m_staticChildren.clear();
}

void CObjectCtl::CopyChildrenTo(CObjectCtl& target, bool shift, bool keepIds) const {
    if (&target == this) return;
    CRect bounds;
    GetRect(bounds);
    const int64_t dx = shift ? -int64_t(bounds.left) : 0;
    const int64_t dy = shift ? -int64_t(bounds.top) : 0;
    ChildList statics;
    for (const auto& child : m_staticChildren) {
        std::unique_ptr<CSkvItem> copy = child->Clone();
        if (!copy) continue;
        if (shift) OffsetWide(*copy, dx, dy);
        statics.push_back(std::move(copy));
    }
    ChildList dynamics;
    for (const auto& child : m_dynamicChildren) {
        std::unique_ptr<CSkvItem> copy = child->Clone();
        if (!copy) continue;
        if (shift) OffsetWide(*copy, dx, dy);
        if (keepIds) {
            const auto* from = dynamic_cast<const CCtl*>(child.get());
            auto* to = dynamic_cast<CCtl*>(copy.get());
            if (from && to) to->SetItemId(from->ItemId());
        }
        dynamics.push_back(std::move(copy));
    }
    // The target is meant to be empty; children it had are not left behind
    // unowned.
    target.DeleteChildren();
    target.m_staticChildren = std::move(statics);
    target.m_dynamicChildren = std::move(dynamics);
    for (const auto& child : target.m_dynamicChildren)
        if (auto* ctl = dynamic_cast<CCtl*>(child.get())) ctl->RemapBetweenObjects(this, &target);
    target.LinkChildWindows();
}

int CObjectCtl::CountItems() const {
    int count = int(m_staticChildren.size() + m_dynamicChildren.size());
    for (const auto& child : m_dynamicChildren)
        if (const auto* object = dynamic_cast<const CObjectCtl*>(child.get()))
            count += object->CountItems();
    return count;
}

void CObjectCtl::LinkChildWindows() {
    if (m_objectKind != kBlock) return;
    for (const auto& child : m_dynamicChildren)
        if (auto* ctl = dynamic_cast<CCtl*>(child.get()))
            ctl->SetBufferOwner(ctl->UsesBuffer() ? this : nullptr);
}

void CObjectCtl::GetRect(RECT& out) const {
    CRect bounds;
    for (const ChildList* list : {&m_staticChildren, &m_dynamicChildren}) {
        for (const auto& child : *list) {
            RECT r;
            child->GetRect(r);
            bounds.UnionRect(bounds, CRect(r).Normalized());
        }
    }
    out = bounds;
}

// ----- fields -----

void CObjectCtl::SetNames(const QString* libraryFileName, const QString* patternName) {
    if (libraryFileName) SetLibraryFileName(*libraryFileName);
    if (patternName) SetPatternName(*patternName);
}

void CObjectCtl::SetArguments(std::vector<ObjChannelRec> arguments) {
    m_arguments = std::move(arguments);
    if (!m_arguments.empty()) SetArgumentRecordsFlag();
}

void CObjectCtl::SetBackground(std::optional<ObjectBackground> background) {
    if (background && background->name.isEmpty()) background.reset();
    SetRare(&Rare::background, std::move(background));
}

int32_t CObjectCtl::ClampMargin() {
    if (!HasWindow()) return 0;
    if (m_margin < 0) m_margin = 0;
    const CRect& r = ItemRect();
    const int64_t w = std::llabs(int64_t(r.right) - r.left);
    const int64_t h = std::llabs(int64_t(r.bottom) - r.top);
    const int64_t half = std::max(w, h) / 2;
    if (m_margin >= half) m_margin = int32_t(half / 2);
    return m_margin;
}

QString CObjectCtl::Describe() const {
    QString what;
    switch (m_objectKind) {
        case kScreenRoot:
            what = QStringLiteral("screen");
            break;
        case kObject:
            what = QStringLiteral("object");
            break;
        case kBlock:
            what = QStringLiteral("block");
            break;
        default:
            what = QStringLiteral("Object");
            break;
    }
    return m_patternName.isEmpty() ? what : QStringLiteral("%1 \"%2\"").arg(what, m_patternName);
}

// ----- copying -----

void CObjectCtl::CopyFrom(const CSkvItem& source) {
    if (&source == this) return;
    CCtl::CopyFrom(source);
    const auto* other = dynamic_cast<const CObjectCtl*>(&source);
    if (!other) return;
    CopyRareFrom(*other);
    m_patternName = other->m_patternName;
    m_objectKind = other->m_objectKind;
    if (!other->m_arguments.empty()) {
        m_arguments = other->m_arguments;
        m_options = other->m_options;
    } else {
        m_arguments.clear();
    }
    m_valueChanged = false;
    m_margin = other->m_margin;
    m_windowStyle = other->m_windowStyle;
    m_windowExStyle = other->m_windowExStyle;
    m_useOwnBackground = other->m_useOwnBackground;
    m_useNodeBackground = other->m_useNodeBackground;
    m_windowOptions = other->m_windowOptions;
    m_size = other->m_size;
    LinkChildWindows();
}

std::unique_ptr<CSkvItem> CObjectCtl::Clone() const {
    auto copy = std::make_unique<CObjectCtl>(&Context());
    copy->CopyFrom(*this);
    CopyChildrenTo(*copy, false, false);
    return copy;
}

std::unique_ptr<CObjectCtl> CObjectCtl::Duplicate() const {
    auto copy = std::make_unique<CObjectCtl>(&Context());
    copy->CopyFrom(*this);
    CopyChildrenTo(*copy, true, true);
    return copy;
}

void CObjectCtl::CopyBodyFieldsFrom(const CObjectCtl& other) {
    m_useNodeBackground = other.m_useNodeBackground;
    m_useOwnBackground = other.m_useOwnBackground;
    CopyRareFrom(other);
    m_margin = other.m_margin;
    m_windowStyle = other.m_windowStyle;
    m_windowExStyle = other.m_windowExStyle;
    m_windowOptions = other.m_windowOptions;
    m_size = other.m_size;
    m_patternName = other.m_patternName;
}

void CObjectCtl::TakeBodyFrom(CObjectCtl& other) {
    std::swap(m_objectKind, other.m_objectKind);
    std::swap(m_options, other.m_options);
    std::swap(m_useNodeBackground, other.m_useNodeBackground);
    std::swap(m_useOwnBackground, other.m_useOwnBackground);
    std::swap(m_rare, other.m_rare);
    std::swap(m_margin, other.m_margin);
    std::swap(m_windowStyle, other.m_windowStyle);
    std::swap(m_windowExStyle, other.m_windowExStyle);
    std::swap(m_windowOptions, other.m_windowOptions);
    std::swap(m_size, other.m_size);
    std::swap(m_arguments, other.m_arguments);
    std::swap(m_patternName, other.m_patternName);
    // The previous children go with other, which deletes them.
    std::swap(m_staticChildren, other.m_staticChildren);
    std::swap(m_dynamicChildren, other.m_dynamicChildren);
    other.m_lastAdded = nullptr;
}

void CObjectCtl::AfterBodyRead() {
    LinkChildWindows();
    m_lastAdded = nullptr;
}

// ----- binary record -----

void CObjectCtl::Save(BinaryWriter& w, ItemKind) const {
    CCtl::Save(w, kKindObject);
    WriteBody(w, false);
}

void CObjectCtl::Load(BinaryReader& r) {
    // The record goes into a fresh Object first: a record that fails half
    // way leaves nothing half read behind that could be saved.
    CObjectCtl read(&Context());
    read.CopyBodyFieldsFrom(*this);
    read.CCtl::Load(r);
    read.ReadBodyFields(r);
    CCtl::CopyFrom(read);
    SetItemId(read.ItemId());
    SetCommands(read.TakeCommands());
    TakeBodyFrom(read);
    AfterBodyRead();
}

void CObjectCtl::LoadNew(BinaryReader& r) {
    // As Load, without the Object it reads into first (nothing is left to
    // keep whole): the identifiers that Object and the copies of its
    // dynamics took are taken the same, so the forms number as before.
    SkipId();
    CCtl::Load(r);
    ReadBodyFields(r);
    RenewDynamics();
    AfterBodyRead();
}

void CObjectCtl::ReadBody(BinaryReader& r) {
    ReadBody(r, false);
}

bool CObjectCtl::ReadBody(BinaryReader& r, bool wholeOnly) {
    CObjectCtl read(&Context());
    read.CopyBodyFieldsFrom(*this);
    read.SetColorIndex(false, GetColorIndex(false), false);
    read.ReadBodyFields(r);
    if (wholeOnly && !r.AtEnd()) return false;
    SetColorIndex(false, read.GetColorIndex(false), false);
    TakeBodyFrom(read);
    AfterBodyRead();
    return true;
}

void CObjectCtl::ReadBodyNew(BinaryReader& r) {
    // The identifier of the Object ReadBody reads into first.
    SkipId();
    ReadBodyFields(r);
    AfterBodyRead();
}

CSize CObjectCtl::WrittenSize(bool standalone) const {
    if (m_objectKind != kScreenRoot) {
        // A windowed Object keeps the size its window last had.
        if (HasWindow()) {
            if (ILocalWindows* windows = Windows(); windows && HasLiveWindow())
                if (const auto client = windows->LocalWindowClientSize(m_localWindow))
                    return *client;
            return m_size;
        }
        const CRect& r = ItemRect();
        return {Extent(r.left, r.right), Extent(r.top, r.bottom)};
    }
    if (standalone && !HasOwnSize() && m_owningScreen) return m_owningScreen->GetScreenSize();
    return m_size;
}

void CObjectCtl::WriteArguments(BinaryWriter& w) const {
    if (m_arguments.empty()) return;
    w.U32(uint32_t(m_arguments.size()));
    for (const ObjChannelRec& rec : m_arguments) WriteArgumentRecord(w, rec);
}

void CObjectCtl::WriteBody(BinaryWriter& w, bool standalone) const {
    w.U8(m_objectKind);
    std::array<uint8_t, 8> options = m_options;
    if (standalone) options[0] |= kOptionOwnSize;
    // Argument records are only ever written as records; the flag must say
    // so, or a reader would skip them as the older layout.
    if (!m_arguments.empty()) options[0] |= kOptionArgumentRecords;
    w.Write(options.data(), qint64(options.size()));

    w.U16(GetColorIndex(false));
    w.U8(standalone ? 0 : m_useNodeBackground);
    w.U8(m_useOwnBackground);
    if (const auto& background = Background()) {
        WriteCountedString(w, background->name, true, false);
        w.U32(background->key);
    } else {
        w.U32(0);
    }
    w.I32(m_margin);
    w.U32(m_windowStyle);
    w.U32(m_windowExStyle);
    WriteCountedString(w, Caption(), true, false);
    w.U16(m_windowOptions);
    const CSize size = WrittenSize(standalone);
    w.I32(size.cx);
    w.I32(size.cy);

    w.U32(uint32_t(m_arguments.size()));
    WriteArguments(w);

    WriteFixedString(w, LibraryFileName(), kLibraryNameField);
    WriteFixedString(w, m_patternName, kPatternNameField);

    for (const ChildList* list : {&m_staticChildren, &m_dynamicChildren}) {
        // Each child is framed by the length of its whole entry, this length
        // field included. A form that writes no record (an external text that
        // has lost its source) is left out: an empty frame could not be read
        // back.
        const qint64 countAt = w.Pos();
        w.U32(0);
        uint32_t count = 0;
        for (const auto& child : *list) {
            const qint64 frameAt = w.Pos();
            w.U32(0);
            child->Save(w, child->GetKind());
            if (w.Pos() == frameAt + 4) {
                w.Truncate(frameAt);
                continue;
            }
            w.PatchU32(frameAt, uint32_t(w.Pos() - frameAt));
            ++count;
        }
        w.PatchU32(countAt, count);
    }
}

void CObjectCtl::ReadArguments(BinaryReader& r, uint32_t count) {
    const qint64 at = r.Pos();
    const uint32_t tableCount = r.U32();
    if (tableCount != count)
        r.FailAt(at, QStringLiteral("argument table of %1 records under an argument count of %2")
                         .arg(tableCount)
                         .arg(count));
    const uint32_t n = r.CheckCount(tableCount, kArgumentRecordSize, "argument");
    std::vector<ObjChannelRec> table;
    table.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        ObjChannelRec rec = ReadArgumentRecord(r);
        if (!(rec.flags & 0x1)) {
            rec.minimum = 0.0f;
            rec.maximum = 100.0f;
        }
        table.push_back(rec);
    }
    m_arguments = std::move(table);
    SetArgumentRecordsFlag();
}

void CObjectCtl::ReadBodyFields(BinaryReader& r) {
    if (t_nesting >= kMaxNesting)
        r.Fail(QStringLiteral("Objects nested deeper than %1 levels").arg(kMaxNesting));
    NestingGuard nesting;

    m_objectKind = r.U8();
    r.Read(m_options.data(), qint64(m_options.size()));
    const bool objectFields = r.Format().AtLeast(kVersionObjectFields);
    if (objectFields) {
        SetColorIndex(false, r.U16(), false);
        m_useNodeBackground = r.U8();
        m_useOwnBackground = r.U8();
        QString name;
        ReadCountedString(r, name, 0, false, false);
        if (name.isEmpty()) {
            SetRare(&Rare::background, std::optional<ObjectBackground>());
        } else {
            const uint32_t key = r.U32();
            SetRare(&Rare::background, std::optional(ObjectBackground{name, key}));
        }
        m_margin = r.I32();
        m_windowStyle = r.U32();
        m_windowExStyle = r.U32();
        QString caption;
        ReadCountedString(r, caption, 0, false, false);
        SetRare(&Rare::caption, caption.left(kMaxCaptionLength));
        m_windowOptions = r.U16();
        m_size.cx = r.I32();
        m_size.cy = r.I32();
    }

    const uint32_t count = r.U32();
    m_arguments.clear();
    if (count != 0) {
        if (HasArgumentRecords()) {
            ReadArguments(r, count);
        } else {
            // The older layout's two bytes per argument carry no records; the
            // Object has no arguments afterwards, so its count and table agree.
            r.Skip(qint64(count) * 2);
        }
    }

    if (objectFields) {
        SetRare(&Rare::libraryFileName,
                ReadFixedString(r, kLibraryNameField).left(kMaxLibraryNameLength));
        m_patternName = ReadFixedString(r, kPatternNameField).left(kMaxPatternNameLength);
    }

    try {
        ReadChildren(r, m_staticChildren, true);
        ReadChildren(r, m_dynamicChildren, false);
    } catch (const ReadError& e) {
        throw ReadError(e.File(), e.Position(), Describe() + QStringLiteral(": ") + e.What());
    }
}

bool CObjectCtl::StepOverBody(BinaryReader& r) {
    const RecordFormat& f = r.Format();
    if (!f.IsUtf16() || !f.AtLeast(kVersionChildLengths)) return false;
    try {
        // As ReadBodyFields: kind and options.
        r.Skip(1);
        std::array<uint8_t, 8> options;
        r.Read(options.data(), qint64(options.size()));
        // Colour, the two background bytes, the background name and key.
        r.Skip(4);
        const qint64 nameUnits = r.U32() & 0xFFFF;
        if (nameUnits > 0) {
            // A name whose first unit ends it is no name, and no key follows.
            const QByteArrayView name = r.View(nameUnits * 2);
            if (name[0] == 0 && name[1] == 0) return false;
            r.Skip(4);
        }
        // Margin, the two window styles, the caption, window options, size.
        r.Skip(12);
        r.Skip(qint64(r.U32() & 0xFFFF) * 2);
        r.Skip(2 + 8);
        if (r.U32() != 0) return false;
        r.Skip(qint64(kLibraryNameField + kPatternNameField) * 2);
        for (int list = 0; list < 2; ++list) {
            const uint32_t count = r.U32();
            if (count > uint64_t(r.Remaining() / kMinFramedChild)) return false;
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t length = r.U32();
                if (length < kMinFramedChild || qint64(length) - 4 > r.Remaining()) return false;
                r.Skip(qint64(length) - 4);
            }
        }
        return true;
    } catch (const ReadError&) {
        return false;
    }
}

void CObjectCtl::ReadChildren(BinaryReader& r, ChildList& list, bool toStatic) {
    const bool framed = r.Format().AtLeast(kVersionChildLengths);
    const uint32_t count = r.CheckCount(r.U32(), framed ? kMinFramedChild : kMinChildRecord,
                                        toStatic ? "static form" : "dynamic form");
    // Room for all at once, without the slack of growing; a count that a
    // hostile file inflates grows as its records are actually read.
    list.reserve(list.size() + std::min<uint32_t>(count, 65536));
    for (uint32_t i = 0; i < count; ++i) {
        if (framed) {
            list.push_back(ReadFramedChild(r, toStatic));
            continue;
        }
        // Without lengths a record can only be read whole: one that cannot
        // be read ends the load, as there is no way to step over it.
        IsolatedRead::Decline();
        const qint64 at = r.Pos();
        const ItemKind kind = r.U16();
        std::unique_ptr<CSkvItem> form = CreateItemByKind(kind, &Context());
        if (!form)
            r.FailAt(at, QStringLiteral("form kind %1 cannot be read, and records of version %2 "
                                        "carry no length to keep it by")
                             .arg(kind)
                             .arg(QString::number(r.Format().MaskedVersion(), 16)));
        form->LoadNew(r);
        list.push_back(std::move(form));
    }
}

std::unique_ptr<CSkvItem> CObjectCtl::ReadFramedChild(BinaryReader& r, bool toStatic) {
    const qint64 at = r.Pos();
    const uint32_t length = r.U32();
    if (length < kMinFramedChild)
        r.FailAt(at, QStringLiteral("form record length %1 is too short").arg(length));
    if (qint64(length) - 4 > r.Remaining())
        r.FailAt(at, QStringLiteral("form record length %1 runs past the end of the data (%2 "
                                    "bytes left)")
                         .arg(length)
                         .arg(r.Remaining() + 4));
    // The record alone, read in place.
    const BinaryReader::Window record(r, qint64(length) - 4);
    const qint64 recordAt = r.Pos();
    const ItemKind kind = r.U16();
    std::unique_ptr<CSkvItem> form = CreateItemByKind(kind, &Context());
    if (!form) return KeptAsStored(r, at, recordAt, kind, toStatic, nullptr);
    // What a record that cannot be read needs is made only then, so that
    // a form read whole holds nothing more to undo.
    try {
        form->LoadNew(r);
    } catch (const ReadError& e) {
        form.reset();
        const QString reason = e.Message();
        return KeptAsStored(r, at, recordAt, kind, toStatic, &reason);
    } catch (const std::exception& e) {
        form.reset();
        const QString reason = QString::fromStdString(e.what());
        return KeptAsStored(r, at, recordAt, kind, toStatic, &reason);
    }
    if (r.AtEnd()) [[likely]]
        return form;
    form.reset();
    const QString reason = QStringLiteral("%1 bytes of its record were left unread at offset %2")
                               .arg(r.Remaining())
                               .arg(r.Pos());
    return KeptAsStored(r, at, recordAt, kind, toStatic, &reason);
}

std::unique_ptr<CSkvItem> CObjectCtl::KeptAsStored(BinaryReader& r, qint64 at, qint64 recordAt,
                                                   ItemKind kind, bool toStatic,
                                                   const QString* failure) {
    IsolatedRead::Decline();
    QString reason;
    if (failure) {
        // The warning and the stored form are the ordinary reading's.
        reason = *failure;
        Context().Warn(QStringLiteral("%1: the form of kind %2 at offset %3 is kept as it is "
                                      "stored, as it could not be read: %4")
                           .arg(r.Name())
                           .arg(kind)
                           .arg(at)
                           .arg(reason));
    } else {
        reason = QStringLiteral("no form class for kind %1").arg(kind);
    }
    r.Seek(recordAt);
    return std::make_unique<CRawItem>(r.Bytes(r.Remaining()), r.Format(), toStatic, reason,
                                      &Context());
}

// ----- children: placing and geometry -----

namespace {

bool IsWindowedObject(const CSkvItem& form) {
    const auto* object = dynamic_cast<const CObjectCtl*>(&form);
    return object && object->HasWindow();
}

}  // namespace

void CObjectCtl::GetObjectWindowStyle(uint16_t options, bool emulating, uint32_t& style,
                                      uint32_t& exStyle) {
    style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    exStyle = WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW;
    if (options & kWindowMinimizeBox) {
        exStyle &= ~WS_EX_TOOLWINDOW;
        if ((options & kWindowMinimizedAtStart) && emulating)
            style |= WS_MINIMIZE;
        else
            style &= ~WS_MINIMIZE;
    } else {
        style &= ~WS_MINIMIZEBOX;
    }
    style &= ~WS_THICKFRAME;
    style |= WS_MAXIMIZEBOX;
}

void CObjectCtl::AdjustForMargin(RECT& rect) const {
    if (!HasWindow()) return;
    rect.left = SatAdd(rect.left, m_margin);
    rect.right = SatAdd(rect.right, m_margin);
    rect.top = SatSub(rect.top, m_margin);
    rect.bottom = SatSub(rect.bottom, m_margin);
}

void CObjectCtl::OffsetChildren(bool toScreen) {
    const CRect& r = ItemRect();
    const int64_t dx = toScreen ? int64_t(r.left) : -int64_t(r.left);
    const int64_t dy = toScreen ? int64_t(r.top) : -int64_t(r.top);
    for (const ChildList* list : {&m_staticChildren, &m_dynamicChildren})
        for (const auto& child : *list) OffsetWide(*child, dx, dy);
}

void CObjectCtl::Offset(int dx, int dy) {
    CCtl::Offset(dx, dy);
    if (HasWindow()) {
        // The children stay in the window's coordinates; the window follows.
        if (ILocalWindows* windows = Windows(); windows && HasLiveWindow())
            windows->MoveLocalWindow(m_localWindow, ItemRect());
        return;
    }
    for (const ChildList* list : {&m_staticChildren, &m_dynamicChildren})
        for (const auto& child : *list) child->Offset(dx, dy);
}

void CObjectCtl::StoreRelativePos(const CRect& parent, int mode) {
    CCtl::StoreRelativePos(parent, mode);
    for (const ChildList* list : {&m_staticChildren, &m_dynamicChildren})
        for (const auto& child : *list) child->StoreRelativePos(parent, mode);
}

void CObjectCtl::ApplyRelativePos(const CRect& parent) {
    CCtl::ApplyRelativePos(parent);
    // A windowed Object's children keep their window's coordinates.
    if (HasWindow()) return;
    for (const ChildList* list : {&m_staticChildren, &m_dynamicChildren})
        for (const auto& child : *list) child->ApplyRelativePos(parent);
}

void CObjectCtl::FitToRect(const CRect& parent) {
    // The base fit, without passing ApplyRelativePos on: each child fits
    // itself below, as a child with its own fitting rule would.
    CCtl::ApplyRelativePos(parent);
    SetEditStateSilently(kEditSelected);
    RecalcRects();
    if (HasWindow()) {
        // Its local window follows; the children stay where they are.
        if (ILocalWindows* windows = Windows(); windows && HasLiveWindow()) {
            windows->MoveLocalWindow(m_localWindow, ItemRect());
            Context().InvalidateWindow(m_localWindow);
        }
        InvalidateRect(nullptr);
        return;
    }
    for (const ChildList* list : {&m_staticChildren, &m_dynamicChildren})
        for (const auto& child : *list) child->FitToRect(parent);
}

// ----- local window -----

bool CObjectCtl::HasLiveWindow() const {
    return m_localWindow && Context().WindowKindOf(m_localWindow) == WindowKind::LocalWindow;
}

WindowId CObjectCtl::GetChildHwnd() const {
    return HasWindow() && HasLiveWindow() ? m_localWindow : 0;
}

void CObjectCtl::PrepareObjWndDC(CDC& dc, CSize client) const {
    dc.SetMapMode(MM_ANISOTROPIC);
    if (client.cx > 0 && client.cy > 0) {
        dc.SetWindowExt(client.cx, client.cy);
        dc.SetViewportOrg(m_margin, client.cy - m_margin);
        dc.SetViewportExt(client.cx, -client.cy);
    }
    dc.SetBkMode(TRANSPARENT);
    dc.SetROP2(R2_COPYPEN);
}

void CObjectCtl::ShowForEmulation(bool emulating) {
    ILocalWindows* windows = Windows();
    if (!windows || !m_localWindow) return;
    if (!emulating) {
        windows->ShowLocalWindow(m_localWindow, LocalWindowShow::Normal);
        return;
    }
    if (!IsVisible()) {
        windows->ShowLocalWindow(m_localWindow, LocalWindowShow::Hide);
        return;
    }
    const bool atStart = m_windowOptions & kWindowMinimizedAtStart;
    if (atStart || m_lastSysCommand == SC_MINIMIZE)
        windows->ShowLocalWindow(m_localWindow, LocalWindowShow::Minimized);
    if (!atStart || m_lastSysCommand == SC_RESTORE)
        windows->ShowLocalWindow(m_localWindow, LocalWindowShow::Normal);
}

int CObjectCtl::SetOwnerWnd(WindowId window) {
    // A screen root's children get their window from the screen.
    if (IsScreenRoot()) return 0;
    ILocalWindows* windows = Windows();
    const bool emulating = Context().IsEmulating();
    WindowId childWindow = window;
    if (HasWindow()) {
        if (!window) return 0;
        if (windows && HasLiveWindow()) {
            windows->MoveLocalWindow(m_localWindow, ItemRect());
            return 2;
        }
        SetOwner(window);
        if (!windows || Context().WindowKindOf(window) != WindowKind::ScreenView) return 0;
        GetObjectWindowStyle(m_windowOptions, emulating, m_windowStyle, m_windowExStyle);
        // A window that has gone with its view leaves only its name behind.
        if (m_localWindow) windows->DestroyLocalWindow(m_localWindow);
        m_localWindow = windows->CreateLocalWindow(window, *this);
        if (!m_localWindow) return 0;
        constexpr uint16_t kStartsMinimized = kWindowMinimizeBox | kWindowMinimizedAtStart;
        if (emulating && (m_windowOptions & kStartsMinimized) == kStartsMinimized) {
            windows->ShowLocalWindow(m_localWindow, LocalWindowShow::MinimizedNoActivate);
            Context().InvalidateScreenRect(window, ItemRect());
        }
        windows->UpdateLocalWindow(m_localWindow);
        windows->EnableLocalWindow(m_localWindow, emulating);
        if (IsVisible()) windows->RaiseLocalWindow(m_localWindow);
        childWindow = m_localWindow;
    }
    for (const auto& child : m_dynamicChildren) {
        if (Context().WindowKindOf(childWindow) == WindowKind::None) break;
        child->SetOwnerWnd(childWindow);
    }
    for (const auto& child : m_staticChildren) child->SetOwnerWnd(childWindow);
    if (!HasWindow()) {
        CCtl::SetOwnerWnd(window);
        return 1;
    }
    if (IsVisible()) windows->UpdateLocalWindow(m_localWindow);
    ShowForEmulation(emulating);
    windows->EnableLocalWindow(m_localWindow, emulating);
    return 1;
}

void CObjectCtl::DetachWnd() {
    for (const auto& child : m_dynamicChildren) child->DetachWnd();
    // Also when the window option was cleared meanwhile: no window is left
    // behind.
    if (m_localWindow) {
        if (ILocalWindows* windows = Windows()) windows->DestroyLocalWindow(m_localWindow);
        m_localWindow = 0;
    }
}

int CObjectCtl::BeginCreate(int x, int y, WindowId view) {
    SetEditStateSilently(kEditIdle);
    const bool windowed = HasWindow();
    // A windowed Object's children stay in its window's coordinates.
    if (!windowed)
        for (const ChildList* list : {&m_staticChildren, &m_dynamicChildren})
            for (const auto& child : *list) OffsetWide(*child, x, y);
    CRect bounds;
    GetRect(bounds);
    CRect rect(x, y, SatAdd(x, bounds.Width()), SatAdd(y, bounds.Height()));
    if (windowed) {
        SetItemRect(rect);
        const int32_t margin = ClampMargin();
        GetObjectWindowStyle(m_windowOptions, Context().IsEmulating(), m_windowStyle,
                             m_windowExStyle);
        RECT outer{0, 0, SatAdd(bounds.Width(), SatAdd(margin, margin)),
                   SatAdd(bounds.Height(), SatAdd(margin, margin))};
        AdjustWindowRectEx(outer, m_windowStyle & ~(WS_HSCROLL | WS_VSCROLL), false,
                           m_windowExStyle);
        rect.right = SatAdd(x, CRect(outer).Width());
        rect.bottom = SatAdd(y, CRect(outer).Height());
    }
    SetItemRect(rect);
    RecalcRects();
    SetOwnerWnd(view);
    return 1;
}

void CObjectCtl::RecreateWindow() {
    ILocalWindows* windows = Windows();
    const WindowId view = Context().ActiveViewId();
    if (!windows || !HasLiveWindow()) {
        SetOwnerWnd(view);
        return;
    }
    CRect noted = ItemRect().Normalized();
    const uint16_t state = State();
    const uint16_t editState = EditState();
    DetachWnd();
    SetState(state);
    const CRect at = ItemRect().Normalized();
    BeginCreate(at.left, at.top, view);
    SetEditStateSilently(editState);
    noted.InflateRect(3, 3);
    if (view) Context().InvalidateScreenRect(view, noted);
}

void CObjectCtl::DrawWindowChildren(CDC* dc, bool fullRepaint) {
    CItemPainter* painter = Context().Painter();
    if (!painter) return;
    const WindowId previous = painter->ObjectWindow();
    painter->SetObjectWindow(m_localWindow);
    for (const auto& child : m_staticChildren)
        if (fullRepaint || child->HasDynamics()) child->Draw(dc, nullptr);
    for (const auto& child : m_dynamicChildren) child->Draw(dc, nullptr);
    painter->SetObjectWindow(previous);
}

void CObjectCtl::PrintWindowed(CDC& dc) {
    CItemPainter* painter = Context().Painter();
    if (!painter) return;
    const WindowFrameLook look =
        DescribeWindowFrame(m_windowStyle & ~(WS_HSCROLL | WS_VSCROLL), m_windowExStyle);
    // Screen coordinates, y up: low and high are the lower and upper edges.
    const CRect outer = ItemRect().Normalized();
    const int32_t low = outer.top, high = outer.bottom;
    const int saved = dc.SaveDC();
    dc.FillRect(outer, CBrush::Solid(GetSysColor(COLOR_BTNFACE)));
    const CRect client(SatAdd(outer.left, look.Left()), SatSub(high, look.Top()),
                       SatSub(outer.right, look.Right()), SatAdd(low, look.Bottom()));
    if (look.captionHeight > 0) {
        const CRect band(SatAdd(outer.left, look.frame), SatSub(high, look.frame),
                         SatSub(outer.right, look.frame),
                         SatSub(high, look.frame + look.captionHeight));
        dc.FillRect(band, CBrush::Solid(GetSysColor(COLOR_INACTIVECAPTION)));
        LOGFONT font;
        font.lfHeight = -(look.captionHeight - 6);
        font.lfWeight = look.toolWindow ? 400 : 700;
        font.SetFaceName(QStringLiteral("DejaVu Sans"));
        dc.SelectFont(font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(GetSysColor(COLOR_CAPTIONTEXT));
        const CRect text(SatAdd(band.left, 3), band.top, band.right, band.bottom);
        dc.DrawText(Caption(), text,
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
    }
    dc.FillRect(client, CBrush::Solid(PALETTEINDEX(GetColorIndex(false))));
    // The children in their window's coordinates: their origin is the
    // margin away from the client area's lower left corner.
    dc.IntersectClipRect(client);
    const CPoint org = dc.GetWindowOrg();
    dc.SetWindowOrg(SatSub(org.x, SatAdd(client.left, m_margin)),
                    SatSub(org.y, SatAdd(client.bottom, m_margin)));
    {
        CItemPainter::DCScope scope(*painter, &dc);
        DrawWindowChildren(&dc, true);
    }
    dc.RestoreDC(saved);
}

void CObjectCtl::SetEditState(uint16_t state) {
    CCtl::SetEditState(state);
    for (const ChildList* list : {&m_dynamicChildren, &m_staticChildren})
        for (const auto& child : *list) child->SetEditState(state);
}

void CObjectCtl::AssignNewId(IItemScreen& screen) {
    if (HasWindow()) {
        SetOwnerWnd(OwnerWnd());
        return;
    }
    for (const ChildList* list : {&m_staticChildren, &m_dynamicChildren})
        for (const auto& child : *list) child->AssignNewId(screen);
}

void CObjectCtl::InvalidateRect(const CRect* rect) {
    CRect r = ItemRect();
    if (!HasWindow()) {
        CCtl::InvalidateRect(rect);
        GetRect(r);
    }
    if (const WindowId view = Context().ActiveViewId()) Context().InvalidateScreenRect(view, r);
}

CPoint CObjectCtl::GetExtent() const {
    CPoint extent{0, 0};
    for (const ChildList* list : {&m_staticChildren, &m_dynamicChildren}) {
        for (const auto& child : *list) {
            const CPoint p = child->GetExtent();
            extent.x = std::max(extent.x, p.x);
            extent.y = std::max(extent.y, p.y);
        }
    }
    return extent;
}

uint16_t CObjectCtl::CanRotate() const {
    if (HasWindow()) return 0;
    uint16_t least = 2;
    for (const ChildList* list : {&m_dynamicChildren, &m_staticChildren})
        for (const auto& child : *list) least = std::min(least, child->CanRotate());
    return least;
}

bool CObjectCtl::CanMove() const {
    if (HasWindow()) return true;
    for (const ChildList* list : {&m_dynamicChildren, &m_staticChildren})
        for (const auto& child : *list)
            if (!child->CanMove()) return false;
    return true;
}

bool CObjectCtl::CanResize(bool flag) const {
    if (HasWindow()) return false;
    for (const ChildList* list : {&m_dynamicChildren, &m_staticChildren})
        for (const auto& child : *list)
            if (!child->CanResize(flag)) return false;
    return true;
}

void CObjectCtl::CopyChildStates(const CObjectCtl& other) {
    const std::pair<ChildList*, const ChildList*> pairs[] = {
        {&m_staticChildren, &other.m_staticChildren},
        {&m_dynamicChildren, &other.m_dynamicChildren}};
    for (const auto& [mine, theirs] : pairs) {
        const size_t n = std::min(mine->size(), theirs->size());
        for (size_t i = 0; i < n; ++i) {
            CSkvItem& to = *(*mine)[i];
            const CSkvItem& from = *(*theirs)[i];
            if (&to != &from && to.GetKind() == from.GetKind()) to.CopyFrom(from);
        }
    }
}

void CObjectCtl::CopyChildIds(const CObjectCtl& other) {
    const size_t n = std::min(m_dynamicChildren.size(), other.m_dynamicChildren.size());
    for (size_t i = 0; i < n; ++i) {
        auto* to = dynamic_cast<CCtl*>(m_dynamicChildren[i].get());
        const auto* from = dynamic_cast<const CCtl*>(other.m_dynamicChildren[i].get());
        if (to && from) to->SetItemId(from->ItemId());
    }
}

CCtl* CObjectCtl::FindChildById(int32_t id) const {
    for (const auto& child : m_dynamicChildren)
        if (auto* ctl = dynamic_cast<CCtl*>(child.get()); ctl && ctl->ItemId() == id) return ctl;
    return nullptr;
}

void CObjectCtl::RepaintAll() {
    RepaintChanged(false);
    for (const ChildList* list : {&m_staticChildren, &m_dynamicChildren})
        for (const auto& child : *list) child->RepaintChanged(false);
}

// ----- drawing -----

void CObjectCtl::Draw(CDC* dc, const CCtlGeometry* transform) {
    if (State() & kStateHidden) return;
    CItemPainter* painter = Context().Painter();
    if (HasWindow()) {
        if (!painter || !dc) return;
        // On paper the Object draws its window itself, so it needs none.
        if (dc->IsPrinting()) {
            PrintWindowed(*dc);
            return;
        }
        // Its children live in the local window; nothing without one.
        if (!HasLiveWindow()) return;
        const bool fullRepaint = painter->DrawingMode() == kDrawingModeFullRepaint;
        if (!fullRepaint && (State() & kStateRepaint)) {
            if (ILocalWindows* windows = Windows();
                windows && windows->IsLocalWindowVisible(m_localWindow))
                windows->MoveLocalWindow(m_localWindow, ItemRect());
            SetState(State() & ~kStateRepaint);
        }
        if (fullRepaint) {
            // The local window paints itself into dc.
            CItemPainter::DCScope scope(*painter, dc);
            DrawWindowChildren(dc, true);
        } else {
            // A partial redraw: the window draws its picture again.
            Context().InvalidateWindow(m_localWindow);
        }
        return;
    }
    if (!painter || !dc) return;
    CItemPainter::DCScope scope(*painter, dc);

    CCtlGeometry* own = Geometry();
    const CCtlGeometry* pass = own ? own : transform;
    const bool fullRepaint = painter->DrawingMode() == kDrawingModeFullRepaint;
    const bool pending = !fullRepaint && (State() & kStateRepaint);
    const bool redrawAll = own && (State() & kStateRepaint);

    // Marks the geometry as one whose children draw again.
    if (pending && own) own->m_marker = 1;

    for (const auto& child : m_staticChildren) {
        // A channel-bound form that a file keeps among the static ones
        // draws its changes like those of the dynamic list.
        if (!fullRepaint && !redrawAll && child->IsStatic() &&
            !(child->HasDynamics() && (child->State() & kStateRepaint)))
            continue;
        if (redrawAll && !IsScreenRoot()) child->SetState(child->State() | kStateRepaint);
        child->Draw(dc, pass);
    }
    for (const auto& child : m_dynamicChildren) {
        // Its local window paints a windowed Object itself; on paper the
        // Object draws its window.
        if (fullRepaint && !dc->IsPrinting() && IsWindowedObject(*child)) continue;
        if (redrawAll) child->SetState(child->State() | kStateRepaint);
        child->Draw(dc, pass);
    }

    if (pending) RepaintChanged(false);
    if (EditState() == kEditSelected) DrawBoundsFrame(dc);
}

void CObjectCtl::DrawTrackingOutline(CDC* dc, const CCtlGeometry* tracking) {
    for (const ChildList* list : {&m_staticChildren, &m_dynamicChildren})
        for (const auto& child : *list) child->DrawTrackingOutline(dc, tracking);
}

// ----- hit tests -----

CSkvItem* CObjectCtl::HitTest(int x, int y, bool precise, const CCtlGeometry* transform) {
    const bool emulating = Context().IsEmulating();
    if (!emulating && !IsScreenRoot()) {
        if (CSkvItem* hit = CSkvItem::HitTest(x, y, precise, transform)) return hit;
        // A local window covers the whole Object: a click on it selects the
        // Object, as one on any form's child window does.
        return GetChildHwnd() && CSkvItem::HitTestPoint(x, y, transform) ? this : nullptr;
    }
    CItemPainter* painter = Context().Painter();
    if (!painter || painter->GetTargetWnd() == 0) return nullptr;
    // A windowed Object's children answer only in its local window, in that
    // window's coordinates.
    if (HasWindow() && painter->GetTargetWnd() != m_localWindow) return nullptr;
    const CCtlGeometry* pass = HasWindow() ? nullptr : Geometry() ? Geometry() : transform;
    if (!emulating)
        for (const auto& child : m_staticChildren)
            if (CSkvItem* hit = child->HitTest(x, y, precise, pass)) return hit;
    for (const auto& child : m_dynamicChildren)
        if (CSkvItem* hit = child->HitTest(x, y, precise, pass)) return hit;
    return nullptr;
}

bool CObjectCtl::HitTestPoint(int x, int y, const CCtlGeometry* transform) const {
    const CCtlGeometry* pass = Geometry() ? Geometry() : transform;
    for (const ChildList* list : {&m_staticChildren, &m_dynamicChildren})
        for (const auto& child : *list)
            if (child->HitTestPoint(x, y, pass)) return true;
    return false;
}

bool CObjectCtl::OnLButtonDown(WindowId window, int x, int y, const CCtlGeometry* transform,
                               uint32_t flags) {
    return PassMouse(true, window, x, y, transform, flags);
}

bool CObjectCtl::OnLButtonUp(WindowId window, int x, int y, const CCtlGeometry* transform,
                             uint32_t flags) {
    return PassMouse(false, window, x, y, transform, flags);
}

bool CObjectCtl::PassMouse(bool down, WindowId window, int x, int y, const CCtlGeometry* transform,
                           uint32_t flags) {
    if (m_dynamicChildren.empty()) return false;
    const bool windowed = !IsScreenRoot() && HasWindow();
    if (windowed && !window) return true;
    // Clicks of the view are in screen coordinates, which are not those of
    // the children in the local window.
    if (windowed && (window != m_localWindow || !HasLiveWindow())) return false;
    CItemPainter* painter = Context().Painter();
    const WindowId previous = painter ? painter->ObjectWindow() : 0;
    const CCtlGeometry* pass = Geometry() ? Geometry() : transform;
    if (windowed) {
        if (painter) painter->SetObjectWindow(m_localWindow);
        pass = nullptr;
    }
    bool taken = false;
    for (const auto& child : m_dynamicChildren) {
        const bool answered = down ? child->OnLButtonDown(window, x, y, pass, flags)
                                   : child->OnLButtonUp(window, x, y, pass, flags);
        if (!answered) continue;
        taken = true;
        if (flags) break;
    }
    if (painter) painter->SetObjectWindow(previous);
    return taken;
}

CPoint* CObjectCtl::HitVertex(int x, int y) {
    if (!IsScreenRoot()) return nullptr;
    if (!Context().IsEmulating())
        for (const auto& child : m_staticChildren)
            if (CPoint* p = child->HitVertex(x, y)) return p;
    for (const auto& child : m_dynamicChildren)
        if (CPoint* p = child->HitVertex(x, y)) return p;
    return nullptr;
}

// ----- emulation -----

void CObjectCtl::SetHidden(WindowId window, bool hide) {
    if (HasWindow() && m_localWindow) {
        ILocalWindows* windows = Windows();
        if (hide) {
            SetState(State() | kStateHidden);
            if (windows && HasLiveWindow() && windows->IsLocalWindowVisible(m_localWindow))
                windows->ShowLocalWindow(m_localWindow, LocalWindowShow::Hide);
            return;
        }
        SetState(State() & ~kStateHidden);
        if (!windows || !HasLiveWindow()) {
            SetOwnerWnd(window);
            return;
        }
        if (windows->IsLocalWindowVisible(m_localWindow)) return;
        const bool atStart = m_windowOptions & kWindowMinimizedAtStart;
        if (atStart || m_lastSysCommand == SC_MINIMIZE)
            windows->ShowLocalWindow(m_localWindow, LocalWindowShow::Minimized);
        if (!atStart || m_lastSysCommand == SC_RESTORE)
            windows->ShowLocalWindow(m_localWindow, LocalWindowShow::Normal);
        return;
    }
    for (const auto& child : m_staticChildren) {
        child->SetHidden(window, hide);
        if (!hide) child->SetState(child->State() | kStateRepaint);
    }
    if (!hide && !m_staticChildren.empty()) RepaintAll();
    for (const auto& child : m_dynamicChildren) child->SetHidden(window, hide);
    if (IsScreenRoot()) return;
    if (CCtlGeometry* own = Geometry()) {
        RECT r = ItemRect();
        TransformRect(r, nullptr);
        const CRect shown = CRect(r).Normalized();
        own->m_firstRect = shown;
        SetDrawnRect(shown);
        SetDisplayRect(shown);
        SetState(State() | kStateRepaint);
    }
    CSkvItem::SetHidden(window, hide);
}

void CObjectCtl::EnterEmulation(bool on, WindowId view) {
    if (!IsScreenRoot()) CSkvItem::EnterEmulation(on, view);
    if (HasWindow()) {
        // Its children are in the local window.
        if (!HasLiveWindow()) return;
        view = m_localWindow;
    }
    for (const auto& child : m_dynamicChildren) child->EnterEmulation(on, view);
}

void CObjectCtl::SetEmulation(bool on, WindowId view, bool recalculate) {
    RecalcRects();
    for (const auto& d : Dynamics()) d->SetEmulation(on, view, recalculate);

    // The children of a windowed Object are in its local window.
    const bool live = HasWindow() && HasLiveWindow();
    CItemPainter* painter = Context().Painter();
    const WindowId previousObjectWindow = painter ? painter->ObjectWindow() : 0;
    if (live && painter) painter->SetObjectWindow(m_localWindow);
    const WindowId childView = live ? m_localWindow : view;

    if (!IsScreenRoot()) {
        m_valueChanged = false;
        if (m_objectKind == kBlock && recalculate) ReadArgumentValue();
    }
    if (on) {
        const bool hide =
            (State() & kStateEmulation) ? (State() & kStateHidden) : !(State() & kStateShow);
        if (hide) SetHidden(view, true);
    } else {
        SetHidden(view, false);
        SetState(State() & ~kStateEmulation);
    }

    const bool resetChildren = on && !IsScreenRoot() && !HasWindow();
    for (const auto& child : m_dynamicChildren) {
        if (resetChildren) child->SetState(child->State() & ~kStateEmulation);
        child->SetEmulation(on, childView, recalculate);
        if (resetChildren && child->GetKind() != kKindGraphicAlarms)
            child->SetState(child->State() & ~kStateChanged);
    }

    ILocalWindows* windows = Windows();
    if (live && windows && OwnerWnd() && recalculate) {
        windows->MoveLocalWindow(m_localWindow, ItemRect());
        ShowForEmulation(on);
        windows->EnableLocalWindow(m_localWindow, on);
        Context().InvalidateWindow(m_localWindow);
        EnterEmulation(on, OwnerWnd());
    }
    if (painter) painter->SetObjectWindow(previousObjectWindow);
}

void CObjectCtl::SetShowAtStart(bool show) {
    CCtl::SetShowAtStart(show);
    if (!IsScreenRoot()) return;
    for (const ChildList* list : {&m_staticChildren, &m_dynamicChildren})
        for (const auto& child : *list) child->SetShowAtStart(show);
}

void CObjectCtl::SetValue(uint32_t raw, uint16_t flags) {
    CCtl::SetValue(raw, flags);
    for (const auto& child : m_dynamicChildren) {
        auto* ctl = dynamic_cast<CCtl*>(child.get());
        if (ctl && ctl->Channel() == kNoChannel) continue;
        // Children bound to a block show the block value; the others keep
        // the value they were given.
        const bool fromBlock = m_objectKind == kBlock && ctl && ctl->UsesBuffer();
        child->SetValue(fromBlock ? m_blockValue : raw, flags);
    }
}

void CObjectCtl::ReadArgumentValue() {
    const auto it =
        std::find_if(m_dynamicChildren.begin(), m_dynamicChildren.end(), [](const auto& c) {
            const auto* ctl = dynamic_cast<const CCtl*>(c.get());
            return ctl && ctl->UsesBuffer();
        });
    if (it == m_dynamicChildren.end()) return;
    IChannelAccess* channels = Context().Channels();
    if (!channels) return;
    const auto& bound = static_cast<const CCtl&>(**it);
    uint32_t value = 0;
    if (!ServerSucceeded(channels->ReadValue(bound.Channel(), bound.Attribute(), value))) value = 0;
    m_blockValue = value;
}

// ----- bindings -----

bool CObjectCtl::CollectBindings(std::vector<ItemBindingRec>& out) {
    if (IsScreenRoot()) return false;
    for (const auto& child : m_dynamicChildren)
        if (!child->CollectBindings(out)) return false;
    return true;
}

void CObjectCtl::CollectBindingGroups(std::vector<BindingGroup>& groups, int& count,
                                      bool ordinaryPass, std::vector<CCtl*>* textForms) {
    if (!IsScreenRoot()) CSkvItem::CollectBindingGroups(groups, count, ordinaryPass, textForms);
    for (const ChildList* list : {&m_staticChildren, &m_dynamicChildren})
        for (const auto& child : *list)
            child->CollectBindingGroups(groups, count, ordinaryPass, textForms);
}

void CObjectCtl::CountBindings(int& count, int& apartCount) {
    const auto children = [&] {
        for (const ChildList* list : {&m_staticChildren, &m_dynamicChildren})
            for (const auto& child : *list) child->CountBindings(count, apartCount);
    };
    if (!IsScreenRoot()) {
        CSkvItem::CountBindings(count, apartCount);
        children();
        return;
    }
    // A screen reached again through the screens it shows counts once.
    const ScreenCountGuard guard(this);
    if (guard.Entered()) children();
}

void CObjectCtl::MapChannelsToIndex(std::span<const ObjChannelRec> table) {
    if (m_objectKind != kBlock) return;
    for (const auto& child : m_dynamicChildren) child->MapChannelsToIndex(table);
}

void CObjectCtl::MapIndexToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                                    std::span<const ObjChannelRec> channelTable) {
    if (m_objectKind != kBlock) return;
    for (const auto& child : m_dynamicChildren)
        child->MapIndexToChannels(sourceId, objectTable, channelTable);
}

// ----- operations passed on to the channel-bound children -----

namespace {
template <typename F>
void ForEachCtl(const CObjectCtl::ChildList& list, F&& f) {
    for (const auto& child : list)
        if (auto* ctl = dynamic_cast<CCtl*>(child.get())) f(*ctl);
}
}  // namespace

void CObjectCtl::CopyReferencedFiles() {
    for (const auto& child : m_dynamicChildren) child->CopyReferencedFiles();
}

void CObjectCtl::WriteCeData(BinaryWriter& w, CAviCache* clips) {
    ForEachCtl(m_dynamicChildren, [&](CCtl& c) { c.WriteCeData(w, clips); });
}

void CObjectCtl::ResolveReferences(CSkvItem*) {
    // Commands of the children look their targets up in this Object.
    for (const auto& child : m_dynamicChildren) child->ResolveReferences(this);
}

void CObjectCtl::RefreshBinding() {
    ForEachCtl(m_dynamicChildren, [](CCtl& c) { c.RefreshBinding(); });
}

void CObjectCtl::RegisterAnimation(std::vector<ItemValueRef>& animated, uint32_t value) {
    ForEachCtl(m_dynamicChildren, [&](CCtl& c) { c.RegisterAnimation(animated, value); });
}

void CObjectCtl::OnLogin(uint32_t rights, const QString& operatorName) {
    ForEachCtl(m_dynamicChildren, [&](CCtl& c) { c.OnLogin(rights, operatorName); });
}

void CObjectCtl::ResetDynamicState() {
    ForEachCtl(m_dynamicChildren, [](CCtl& c) { c.ResetDynamicState(); });
}

void CObjectCtl::RemapScreens(std::span<const ScreenRenumber> table) {
    if (table.empty()) return;
    ForEachCtl(m_dynamicChildren, [&](CCtl& c) { c.RemapScreens(table); });
}

void CObjectCtl::RemapToTable(std::span<const ObjChannelRec> table) {
    ForEachCtl(m_dynamicChildren, [&](CCtl& c) { c.RemapToTable(table); });
}

void CObjectCtl::OnItemRemoved(CSkvItem& form, bool keepForUndo) {
    ForEachCtl(m_dynamicChildren, [&](CCtl& c) { c.OnItemRemoved(form, keepForUndo); });
}

void CObjectCtl::OnItemRestored(CSkvItem& form) {
    ForEachCtl(m_dynamicChildren, [&](CCtl& c) { c.OnItemRestored(form); });
}

void CObjectCtl::OnTimeChange() {
    ForEachCtl(m_dynamicChildren, [](CCtl& c) { c.OnTimeChange(); });
}

void CObjectCtl::RedrawInView(WindowId view, bool flag) {
    ForEachCtl(m_dynamicChildren, [&](CCtl& c) { c.RedrawInView(view, flag); });
}

bool CObjectCtl::HasId(int32_t id) const {
    if (id == ItemId()) return true;
    for (const auto& child : m_dynamicChildren)
        if (const auto* ctl = dynamic_cast<const CCtl*>(child.get()); ctl && ctl->HasId(id))
            return true;
    return false;
}

void CObjectCtl::AddIdsTo(std::unordered_set<int32_t>& ids) const {
    ids.insert(ItemId());
    for (const auto& child : m_dynamicChildren)
        if (const auto* ctl = dynamic_cast<const CCtl*>(child.get())) ctl->AddIdsTo(ids);
}

// ----- XML -----

void CObjectCtl::WriteXml(XmlOut& out, int pageHeight, bool) const {
    const char* element = IsScreenRoot() ? "SKV" : "OBJ";
    out.Printf("<%s ", element);
    if (!Caption().isEmpty()) out.Printf("%s=\"%s\" ", "NAME", XmlEscape(Caption()).constData());
    out.Attr("TYPE", int(m_objectKind));
    if (!IsScreenRoot()) {
        CSkvItem::WriteXml(out, pageHeight, true);
        out.Attr("SV", int(State() & kStateShow));
        out.Attr("WND", int(m_windowOptions & kWindowShown));
        out.Attr("ID", ItemId());
        out.Attr("MRG", m_margin);
    } else {
        out.Printf("%s=\"%s\" ", "SCR", XmlEscape(m_patternName).constData());
        out.Printf("%s=\"%d\" ", "ID", m_screenNumber);
        out.Printf("%s=\"%d\" ", "ACCS", int(m_accessByte));
        const CSize size = m_owningScreen ? m_owningScreen->GetScreenSize() : m_size;
        out.Printf("%s=\"%d\" %s=\"%d\" ", "CX", size.cx, "CY", size.cy);
        const std::optional<uint16_t> nodeBackground =
            m_owningScreen ? m_owningScreen->NodeBackgroundIndex() : std::nullopt;
        const uint16_t background =
            UsesNodeBackground() && nodeBackground ? *nodeBackground : GetColorIndex(false);
        out.Printf("%s=\"#%X\" ", "BKC", unsigned(out.PaletteRgb(background)));
        if (const uint32_t key = m_owningScreen ? m_owningScreen->HotKeyCode() : 0; key != 0) {
            const QString name = out.KeyName(key & 0xFF).left(31);
            if (!name.isEmpty()) out.Printf("%s=\"%s\" ", "KEY", XmlEscape(name).constData());
        }
    }
    if (const IBitmapMediaSet* set = Context().BitmapMedia()) {
        // The node's shared picture, else the Object's own.
        const IBitmapMediaEntry* picture = nullptr;
        if (UsesNodeBackground() && m_owningScreen) picture = m_owningScreen->NodeBackgroundEntry();
        if (!picture && UsesOwnBackground()) picture = BackgroundEntry();
        if (picture)
            if (const int index = set->IndexOfBitmap(picture); index >= 0) out.Attr("RSIND", index);
    }
    out.Literal("> ");

    int childHeight = pageHeight;
    if (!IsScreenRoot() && HasWindow()) childHeight = SatSub(ItemRect().bottom, ItemRect().top);
    for (const ChildList* list : {&m_staticChildren, &m_dynamicChildren}) {
        for (const auto& child : *list) {
            // A form kept as it was stored (kind 0) has no XML form: it is
            // left out.
            if (child->GetKind() == 0) continue;
            child->WriteXml(out, childHeight, true);
        }
    }
    if (!IsScreenRoot()) WriteXmlDynamics(out, childHeight);
    out.Printf("</%s> ", element);
}
