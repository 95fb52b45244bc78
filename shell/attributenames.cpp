/*
 * Keeps the attribute names in three tables, common, analog and discrete, and finds a name by its
 * code. The constructor fills them with built-in names; LoadAttrNames may then replace the names,
 * line by line, from the string table, while the codes stay. The free functions at the end work on
 * one shared set, so a load through them changes what every later lookup there returns.
 */
#include "shell/attributenames.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "shell/stringtable.h"

namespace {

struct BuiltIn {
    uint8_t code;
    const char* name;
};

// The list must fit the table's array, as nothing is checked against capacity here. strncpy adds
// no terminator to a name that fills the whole length, so one is written after it.
void Build(AttrNameTable& table, int capacity, std::initializer_list<BuiltIn> entries) {
    table.capacity = capacity;
    table.count = 0;
    for (const BuiltIn& b : entries) {
        AttrNameEntry& e = table.entries[table.count++];
        e.code = b.code;
        std::strncpy(e.name, b.name, kAttrNameMaxLength);
        e.name[kAttrNameMaxLength] = '\0';
    }
}

}  // namespace

// The order of the entries is part of the string format: LoadTable matches lines to entries by
// position, so the first discrete line names code 38, not 10. No code occurs twice across the
// tables, so a lookup has one possible answer.
CAttrNames::CAttrNames() {
    Build(m_tables[0], kCommonCapacity,
          {{0, "Real"},
           {1, "Hardware"},
           {2, "Input"},
           {3, "State"},
           {4, "Veracity"},
           {5, "Period"},
           {6, "Tendency"},
           {7, "Interval"},
           {8, "Connection"},
           {9, "Output"},
           {41, "Archive"},
           {42, "Registrator"},
           {43, "Alarm"},
           {44, "Attributes"},
           {45, "Update time"},
           {46, "Events"}});
    Build(m_tables[1], kAnalogCapacity,
          {{26, "HLimit"},
           {27, "LLimit"},
           {28, "HAlarm"},
           {29, "LAlarm"},
           {30, "HWarning"},
           {31, "LWarning"},
           {32, "Hysteresis"},
           {33, "Multiplier"},
           {34, "Drift"},
           {35, "Dead Band"},
           {36, "Peak"},
           {37, "Smoothing"}});
    Build(m_tables[2], kDiscreteCapacity,
          {{38, "Set_Bit"},
           {39, "Inv_Bit"},
           {40, "Check_Bit"},
           {10, "Bit 1"},
           {11, "Bit 2"},
           {12, "Bit 3"},
           {13, "Bit 4"},
           {14, "Bit 5"},
           {15, "Bit 6"},
           {16, "Bit 7"},
           {17, "Bit 8"},
           {18, "Bit 9"},
           {19, "Bit 10"},
           {20, "Bit 11"},
           {21, "Bit 12"},
           {22, "Bit 13"},
           {23, "Bit 14"},
           {24, "Bit 15"},
           {25, "Bit 16"}});
}

void CAttrNames::LoadTable(AttrTable which, QByteArrayView text) {
    AttrNameTable& table = m_tables[static_cast<int>(which)];
    // The string is loaded into a buffer of fixed size; what does not fit is lost.
    text = text.first(qMin<qsizetype>(text.size(), kAttrResourceBufferSize - 1));
    // The count is built anew from the lines, so a short text also shortens the table: after
    // "Hi\nLo\n" the analog table knows 26 and 27, and 28 is no longer found.
    table.count = 0;
    qsizetype pos = 0;
    while (true) {
        const qsizetype lf = text.indexOf('\n', pos);
        // Only a line closed by a line feed counts; text after the last one is ignored.
        if (lf < 0) break;
        if (table.count < static_cast<uint32_t>(table.capacity)) {
            // Only the name is replaced; the code byte is built in.
            AttrNameEntry& e = table.entries[table.count++];
            const qsizetype length = qMin<qsizetype>(lf - pos, kAttrNameMaxLength);
            // Clearing the whole field removes the rest of a longer old name and leaves the
            // terminator after the copied bytes.
            std::memset(e.name, 0, sizeof e.name);
            std::memcpy(e.name, text.data() + pos, static_cast<size_t>(length));
        }
        pos = lf + 1;
    }
}

void CAttrNames::LoadAttrNames(const CStringTable& strings, const CodePage& codePage) {
    const std::pair<AttrTable, uint32_t> sources[] = {
        {AttrTable::Common, kAttrNamesCommonString},
        {AttrTable::Analog, kAttrNamesAnalogString},
        {AttrTable::Discrete, kAttrNamesDiscreteString},
    };
    for (const auto& [which, id] : sources) {
        // A missing string keeps the built-in names, whereas one that is present but empty leaves
        // its table with no entries. The text is encoded first, so the length limits count bytes
        // of the code page.
        if (strings.Contains(id)) LoadTable(which, codePage.Encode(strings.Text(id)));
    }
}

const char* CAttrNames::GetAttrName(int code) const {
    // Only the low 16 bits count, read as signed: 65562 finds code 26, and 65535 becomes -1, which
    // matches nothing.
    const int wanted = static_cast<int16_t>(static_cast<uint16_t>(code & 0xFFFF));
    for (const AttrNameTable& table : m_tables) {
        for (uint32_t i = 0; i < table.count; ++i) {
            // The pointer leads into the table itself, so a later load changes the text behind it.
            if (table.entries[i].code == wanted) return table.entries[i].name;
        }
    }
    return nullptr;
}

QString CAttrNames::GetAttrNameText(int code, const CodePage& codePage) const {
    const char* name = GetAttrName(code);
    // An unknown code gives a null string. The length search stops at the size of the field.
    return name ? codePage.Decode(QByteArrayView(name, qstrnlen(name, kAttrNameSize))) : QString();
}

CAttrNames& AttrNames() {
    // Built with the default names on first use, so lookups work before any string table is
    // loaded.
    static CAttrNames names;
    return names;
}

void LoadAttrNames(const CStringTable& strings, const CodePage& codePage) {
    AttrNames().LoadAttrNames(strings, codePage);
}

const char* GetAttrName(int code) {
    return AttrNames().GetAttrName(code);
}
