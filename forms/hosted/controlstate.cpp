/*
 * Reads and writes the frame around a control's state: 22 bytes of little fixed fields, the last
 * being the length, then the state bytes. Both functions must keep the same field order and
 * widths, since nothing in the frame names its fields.
 */
#include "forms/hosted/controlstate.h"

ControlStateFrame ReadControlState(BinaryReader& r) {
    ControlStateFrame f;
    // Taken before the read, so that the error points at the version field itself.
    const qint64 at = r.Pos();
    const uint32_t version = r.U32();
    if (version != ControlStateFrame::kVersion)
        r.FailAt(at, QStringLiteral("control state version 0x%1 is not 0x100")
                         .arg(QString::number(version, 16)));
    f.itemNumber = r.U32();
    f.adviseAspects = r.U32();
    f.linkFlag = r.U16();
    f.drawAspect = r.U32();
    const qint64 lengthAt = r.Pos();
    const uint32_t length = r.U32();
    // Compared as 64 bits: a length of 0xFFFFFFFF stays 4294967295 instead of turning into -1 and
    // passing.
    if (qint64(length) > r.Remaining())
        r.FailAt(lengthAt, QStringLiteral("control state of %1 bytes runs past the end of the "
                                          "record (%2 bytes left)")
                               .arg(length)
                               .arg(r.Remaining()));
    f.state = r.Bytes(qint64(length));
    return f;
}

void WriteControlState(BinaryWriter& w, const ControlStateFrame& frame) {
    w.U32(ControlStateFrame::kVersion);
    w.U32(frame.itemNumber);
    w.U32(frame.adviseAspects);
    w.U16(frame.linkFlag);
    w.U32(frame.drawAspect);
    w.U32(uint32_t(frame.state.size()));
    w.Bytes(frame.state);
}
