#pragma once
// Names of channel attributes by their one-byte code, shown by the channel
// browser, the binding dialogs and the style bar. The codes are fixed; the
// names come from the string table (strings 1114, 1115, 1116), one per line.

#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstdint>

#include "platform/io/codepage.h"

class CStringTable;

constexpr int kAttrNameSize = 20;  // bytes of a name, NUL included
constexpr int kAttrNameMaxLength = kAttrNameSize - 1;
constexpr int kAttrResourceBufferSize = 512;  // bytes the string is loaded into

constexpr uint32_t kAttrNamesCommonString = 1114;
constexpr uint32_t kAttrNamesAnalogString = 1115;
constexpr uint32_t kAttrNamesDiscreteString = 1116;

struct AttrNameEntry {
    uint8_t code = 0;
    char name[kAttrNameSize] = {};  // ANSI, NUL-terminated
};

// One table: a fixed capacity of entries with their codes built in, and the
// count of entries in use.
struct AttrNameTable {
    static constexpr int kMaxCapacity = 19;
    int capacity = 0;
    uint32_t count = 0;
    std::array<AttrNameEntry, kMaxCapacity> entries{};
};

enum class AttrTable { Common = 0, Analog = 1, Discrete = 2 };

class CAttrNames {
public:
    static constexpr int kCommonCapacity = 16;
    static constexpr int kAnalogCapacity = 12;
    static constexpr int kDiscreteCapacity = 19;

    // The built-in tables with English names.
    CAttrNames();

    // Fills the three tables from strings 1114, 1115 and 1116. A string the
    // table does not hold leaves that table's built-in names in place.
    void LoadAttrNames(const CStringTable& strings, const CodePage& codePage = {});
    // Fills one table from the text of its string: the names up to each line
    // feed, in the order of the built-in entries; text after the last line
    // feed is ignored. Fewer names shorten the table; names are cut to 19
    // bytes and names beyond the capacity are dropped.
    void LoadTable(AttrTable which, QByteArrayView text);

    // The name of the attribute, or null. The argument's low 16 bits are taken
    // as a signed value, so only 0..255 can match.
    const char* GetAttrName(int code) const;
    // The same name as text; empty when there is none.
    QString GetAttrNameText(int code, const CodePage& codePage = {}) const;

    const AttrNameTable& Table(AttrTable which) const { return m_tables[static_cast<int>(which)]; }

private:
    std::array<AttrNameTable, 3> m_tables;
};

// The process-wide tables, filled once at start-up.
CAttrNames& AttrNames();
void LoadAttrNames(const CStringTable& strings, const CodePage& codePage = {});
const char* GetAttrName(int code);
