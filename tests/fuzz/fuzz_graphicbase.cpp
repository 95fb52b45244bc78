// A whole graphic base file: byte 0 bit 0 picks a library (.dgl) over a
// node base (.dbg), the rest is the file as the reader gets it.

#include <algorithm>
#include <cstdio>
#include <memory>

#include "items/rawitem.h"
#include "platform/io/binaryreader.h"
#include "project/graphicbase.h"
#include "project/screenreaders.h"
#include "tests/fuzz/fuzzcommon.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    return 0;
}

namespace {

// The file handed out a few bytes at a time, as a short read of a file
// would, so that the reader takes it piece by piece as a load does.
class PieceSource : public BinaryReader::Source {
public:
    explicit PieceSource(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    qint64 ReadAt(qint64 offset, char* dst, qint64 n) override {
        const qint64 got = std::max<qint64>(0, std::min({n, qint64(61), m_bytes.size() - offset}));
        std::copy_n(m_bytes.constData() + offset, got, dst);
        return got;
    }
    QString ErrorText() const override { return QStringLiteral("cannot read"); }

private:
    QByteArray m_bytes;
};

// What a node base reads as: its error, else the bytes it writes again.
QString NodeOutcome(const QByteArray& file) {
    CNode node;
    DocumentFileState doc;
    try {
        BinaryReader r(std::make_shared<PieceSource>(file), file.size(),
                       QStringLiteral("fuzz.dbg"));
        CGraphicBase::Read(node, r, doc);
        return QString::fromLatin1(CGraphicBase::Write(node, doc, false).toHex());
    } catch (const ReadError& e) {
        return e.Message();
    } catch (const RecordWriteError& e) {
        return e.What();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray file(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    if (!(data[0] & 1)) {
        // Its screens read on threads beside, a node reads as in order.
        ScreenReaders::SetThreadCount(0);
        const QString inOrder = NodeOutcome(file);
        ScreenReaders::SetThreadCount(2);
        ScreenReaders::SetMinRootBytesApart(0);  // the small roots of the inputs too
        const QString beside = NodeOutcome(file);
        ScreenReaders::SetMinRootBytesApart(std::nullopt);
        ScreenReaders::SetThreadCount(std::nullopt);
        if (beside != inOrder) {
            std::fprintf(stderr, "read beside: %s\nin order: %s\n", qPrintable(beside.left(300)),
                         qPrintable(inOrder.left(300)));
            __builtin_trap();
        }
    }
    CNode node;
    node.SetLibrary(data[0] & 1);
    DocumentFileState doc;
    try {
        BinaryReader r(std::make_shared<PieceSource>(file), file.size(),
                       QStringLiteral("fuzz.dbg"));
        CGraphicBase::Read(node, r, doc);
    } catch (const ReadError& e) {
        fuzz::Refused(e);
        return 0;
    }
    node.EnsureScreenCounter();
    (void)node.HasDuplicateNumbers();
    // What the editor does with a base it opened: save it again. What it
    // saves must read back.
    QByteArray written;
    try {
        written = CGraphicBase::Write(node, doc, false);
    } catch (const RecordWriteError&) {
        return 0;
    }
    CNode again;
    again.SetLibrary(node.IsLibrary());
    DocumentFileState againDoc;
    try {
        CGraphicBase::Read(again, written, QStringLiteral("written.dbg"), againDoc);
    } catch (const ReadError& e) {
        std::fprintf(stderr, "written base does not read back: %s\n", qPrintable(e.Message()));
        __builtin_trap();
    }
    // Screens numbered 0 are not saved.
    const auto numbered = [](const CNode& n) {
        const auto screens = n.AllScreens();
        return std::count_if(screens.begin(), screens.end(),
                             [](const CScreen* s) { return s->Number() != 0; });
    };
    if (numbered(again) != numbered(node)) {
        std::fprintf(stderr, "written base reads back with other screens\n");
        __builtin_trap();
    }
    DocumentFileState rewriteDoc = againDoc;
    try {
        if (CGraphicBase::Write(again, rewriteDoc, false) != written) {
            std::fprintf(stderr, "written base reads back different\n");
            __builtin_trap();
        }
    } catch (const RecordWriteError&) {
        std::fprintf(stderr, "written base cannot be written again\n");
        __builtin_trap();
    }
    return 0;
}
