#pragma once
// The framing of a hosted control's state in an ActiveX Controls record: the
// container item's version, item number, aspects and link flag, then the
// state itself (an OLE compound file) with its length.

#include <QByteArray>
#include <cstdint>

#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"

struct ControlStateFrame {
    static constexpr uint32_t kVersion = 0x100;
    static constexpr uint32_t kAspectContent = 1;  // DVASPECT_CONTENT

    uint32_t itemNumber = 0;
    uint32_t adviseAspects = kAspectContent;
    uint16_t linkFlag = 0;
    uint32_t drawAspect = kAspectContent;
    QByteArray state;

    friend bool operator==(const ControlStateFrame&, const ControlStateFrame&) = default;
};

// The frame at the reader's position: a version other than 0x100, or a
// state longer than what is left, is refused with a ReadError. The reader is
// left after the state, whatever the state holds.
ControlStateFrame ReadControlState(BinaryReader& r);
void WriteControlState(BinaryWriter& w, const ControlStateFrame& frame);
