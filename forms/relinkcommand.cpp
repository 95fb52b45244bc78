/*
 * Switches the channel binding of another form according to the value of the form that carries the
 * command. Entries and target come from Read or the setters; Execute turns the carrier's value
 * into an index, hands the chosen entry to the target and remembers the index, so that the same
 * value does nothing twice running. When an Object is copied, ChannelsToIndexes replaces channel
 * numbers with table places and IndexesToChannels turns these into the channels of the new source.
 */
#include "forms/relinkcommand.h"

#include <algorithm>
#include <bit>

#include "items/commandhost.h"
#include "items/ctl.h"
#include "items/ctlgeometry.h"

namespace {
constexpr size_t kMaxEntries = 0xFFFF;
constexpr qint64 kEntrySize = 8;
}  // namespace

void CRelinkCommand::Execute(CCtl& form) {
    const int32_t id = Target();
    CCtl* target = m_target.Empty() ? nullptr : FormTargets::Find(form, id);
    if (!target) return;
    const uint32_t raw = form.ShownValue();
    // The value arrives as 32 raw bits: an integer form's are used as they are, otherwise they
    // hold a float that is cut to its whole part, so 2.9 picks entry 2.
    const int32_t v = form.IsIntValue() ? int32_t(raw) : TruncToInt(std::bit_cast<float>(raw));
    // An index equal to the last one, below 0 or past the table leaves both the target and
    // m_currentIndex as they were.
    if (v == m_currentIndex || v < 0 || size_t(v) >= m_entries.size()) return;
    m_currentIndex = v;
    target->SetBinding(m_entries[size_t(v)], false);
    if (ICommandHost* host = HostOf(form)) host->RequestChannelTableRefresh();
}

void CRelinkCommand::Read(BinaryReader& r, CCtl*) {
    const uint32_t count = r.CheckCount(r.U16(), kEntrySize, "relink entry");
    std::vector<ChannelBinding> entries(count);
    for (ChannelBinding& e : entries) {
        e.sourceId = r.U16();
        e.channel = r.U16();
        e.attribute = r.U8();
        // A filler byte, written as 0 by WriteBody, brings the entry to the 8 bytes of kEntrySize:
        // 2 + 2 + 1 + 1 + 2.
        r.Skip(1);
        e.valueFlags = r.U16();
    }
    m_entries = std::move(entries);
    SetTarget(r.I32());
}

void CRelinkCommand::WriteBody(BinaryWriter& w) const {
    w.U16(uint16_t(m_entries.size()));
    for (const ChannelBinding& e : m_entries) {
        w.U16(e.sourceId);
        w.U16(e.channel);
        w.U8(e.attribute);
        w.U8(0);
        w.U16(e.valueFlags);
    }
    w.I32(Target());
}

void CRelinkCommand::WriteXml(XmlOut& out, const CCtl*) const {
    out.Printf("<%s ", "REB");
    WriteXmlType(out);
    if (!m_target.Empty()) out.Printf("%s=\"%d\" ", "IDSL", Target());
    int i = 0;
    for (const ChannelBinding& e : m_entries) {
        // The XML counts from 1: the first entry gives CH1 and ATTR1.
        ++i;
        out.Printf("%s%d=\"%d\" %s%d=\"%d\" ", "CH", i, int(e.channel), "ATTR", i,
                   int(e.attribute));
    }
    out.Raw("/> ");
}

std::unique_ptr<CCommand> CRelinkCommand::Clone() const {
    auto copy = std::make_unique<CRelinkCommand>();
    copy->SetTypeCode(TypeCode());
    copy->m_currentIndex = m_currentIndex;
    copy->m_entries = m_entries;
    copy->m_target = m_target.CopyTargets();
    return copy;
}

void CRelinkCommand::SetEntries(std::vector<ChannelBinding> entries) {
    // WriteBody stores the count in 16 bits, where 65536 entries would come out as 0.
    if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
    m_entries = std::move(entries);
}

void CRelinkCommand::SetTarget(int32_t id) {
    m_target.Clear();
    if (id != 0) m_target.Add(id);
}

// With table channels 7, 9 and 12, an entry for channel 9 becomes index 1.
void CRelinkCommand::ChannelsToIndexes(std::span<const ObjChannelRec> table) {
    for (ChannelBinding& e : m_entries) {
        const auto it = std::find_if(table.begin(), table.end(), [&](const ObjChannelRec& c) {
            return c.channel == e.channel;
        });
        e.channel = it == table.end() ? 0 : uint16_t(it - table.begin());
    }
}

void CRelinkCommand::IndexesToChannels(uint16_t sourceId,
                                       std::span<const ObjChannelRec> objectTable,
                                       std::span<const ObjChannelRec> channelTable) {
    for (ChannelBinding& e : m_entries) {
        e.sourceId = sourceId;
        if (e.channel >= objectTable.size()) continue;
        const ObjChannelRec& record = objectTable[e.channel];
        e.channel = record.channel;
        // The value flags of the bound channel when the channel list has it.
        e.valueFlags = record.flags;
        for (const ObjChannelRec& c : channelTable) {
            if (c.channel == e.channel) {
                e.valueFlags = c.flags;
                break;
            }
        }
    }
}
