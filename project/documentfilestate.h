#pragma once
// The document-wide states that the graphic base readers and writers consult
// and change: the file-encoding switch, the version words, the node whose
// header was read last and the page size forms take while they are read.
// One object per document, handed to whoever reads or writes a base.

#include <cstdint>

#include "platform/core/rect.h"
#include "platform/io/binaryreader.h"

class CNode;
class IFileProgress;

struct DocumentFileState {
    // Version word of a base before any file was read.
    static constexpr uint16_t kInitialReadVersion = 0x5004;

    // 1 at construction; 2 once a graphic base or library header was read
    // or written.
    FileEncoding encoding = FileEncoding::Ansi;
    // The version word of the file read last, bit 0x10 cleared.
    uint16_t readVersion = kInitialReadVersion;
    // The program's current version; writers store (it & 0xF2FF) | 0x10.
    uint16_t writeVersion = kCurrentFileVersion;
    // Code page of single-byte text.
    CodePage codePage;
    // The node whose header was read last; null after a library header.
    const CNode* nodeBeingRead = nullptr;
    // The page that forms take while they are read.
    CSize pageSize{0, 0};
    // Told of each screen read or written; null: nobody watches.
    IFileProgress* progress = nullptr;
    // Set while a node is written as XML: the served classes then take
    // channels from the server.
    bool writingNodeXml = false;

    uint16_t StoredWriteVersion() const {
        return uint16_t((writeVersion & kVersionCompareMask) | 0x0010);
    }
};
