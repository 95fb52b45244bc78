// The state of a hosted control as an ActiveX Controls record carries it:
// after the layout header a selector byte picks the framed state alone (0),
// whose compound file is read and, when it reads, written and read again,
// or a whole form record after its kind word (1), which is written back.

#include <cstdio>
#include <cstdlib>

#include "forms/hosted/activexctl.h"
#include "forms/hosted/compoundfile.h"
#include "forms/hosted/controlstate.h"
#include "platform/io/binaryreader.h"
#include "platform/io/binarywriter.h"
#include "tests/fuzz/fuzzcommon.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RecordFormat format;
    QByteArray body;
    if (!fuzz::SplitFormat(data, size, format, body) || body.isEmpty()) return 0;
    const int which = uint8_t(body[0]) & 1;
    body.remove(0, 1);
    BinaryReader r(body, QStringLiteral("fuzz.dbg"), format);
    try {
        if (which == 0) {
            const ControlStateFrame frame = ReadControlState(r);
            if (std::optional<CompoundStorage> tree = compoundfile::Read(frame.state)) {
                const QByteArray written = compoundfile::Write(*tree);
                // What our writer writes, our reader reads the same.
                if (!written.isEmpty() && compoundfile::Read(written) != tree) std::abort();
            }
            BinaryWriter w(format);
            WriteControlState(w, frame);
        } else {
            CActiveXCtl form;
            form.Load(r);
            BinaryWriter w(format);
            form.Save(w, CActiveXCtl::kKind);
            // Read as it was and left alone, it is written as it was read.
            if (w.Data().mid(2) != body.left(r.Pos())) std::abort();
        }
    } catch (const ReadError& e) {
        fuzz::Refused(e);
    }
    return 0;
}
