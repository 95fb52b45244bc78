// Node and screen records on their own: after the layout header a selector
// byte picks the node header (0), the library header (1), one screen record
// with its root (2) or a library body of objects (3).

#include "platform/io/binaryreader.h"
#include "project/graphicbase.h"
#include "tests/fuzz/fuzzcommon.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RecordFormat format;
    QByteArray body;
    if (!fuzz::SplitFormat(data, size, format, body) || body.isEmpty()) return 0;
    const int which = uint8_t(body[0]) & 3;
    body.remove(0, 1);
    CNode node;
    node.SetLibrary(which == 1 || which == 3);
    BinaryReader r(body, QStringLiteral("fuzz.dbg"), format);
    try {
        switch (which) {
            case 0:
            case 1:
                CGraphicBase::ReadHeader(node, r);
                break;
            case 2: {
                CScreenGroup& group = node.AddGroup(QStringLiteral("G"));
                CGraphicBase::ReadScreen(node, group, r, 1);
                break;
            }
            default:
                CGraphicBase::ReadLibraryBody(node, r);
                break;
        }
    } catch (const ReadError& e) {
        fuzz::Refused(e);
    }
    for (CScreen* screen : node.AllScreens()) {
        (void)screen->GetScreenSize();
        (void)screen->NewItemId();
    }
    return 0;
}
