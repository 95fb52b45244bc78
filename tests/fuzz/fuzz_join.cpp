// Joining another project: its node's graphic base, as the join reads it,
// merged into a node of this project. Byte 0 picks the mode (0 replace the
// base, 1 replace screens of the same name, 2 combine them; only 1 and 2
// touch the records), the rest is the other node's file.

#include <algorithm>
#include <cstdio>
#include <set>

#include "items/rawitem.h"
#include "platform/io/binaryreader.h"
#include "project/graphicbase.h"
#include "project/projectjoin.h"
#include "tests/fuzz/fuzzcommon.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Init(argc, argv);
    return 0;
}

namespace {

// This project's node: screens 1 "Overview" and 2 "Pumps", and an empty group.
void FillOwn(CNode& node) {
    node.SetName(QStringLiteral("Node 1"));
    CScreenGroup& group = node.AddGroup(QStringLiteral("Overview"));
    const char* names[] = {"Overview", "Pumps"};
    for (uint32_t n = 1; n <= 2; ++n) {
        auto screen = std::make_unique<CScreen>();
        screen->SetNumber(n);
        screen->SetName(QString::fromLatin1(names[n - 1]));
        screen->SetStartScreen(n == 1);
        node.AddScreen(group, std::move(screen));
    }
    node.AddGroup(QStringLiteral("Spare"));
    node.SetScreenCounter(2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QByteArray file(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    CNode other;
    DocumentFileState doc;
    try {
        CGraphicBase::Read(other, file, QStringLiteral("joined.dbg"), doc);
    } catch (const ReadError& e) {
        fuzz::Refused(e);
        return 0;
    }
    const size_t brought = other.AllScreens().size();
    CNode own;
    FillOwn(own);
    const MergeMode mode = data[0] % 2 ? MergeMode::ReplaceSimilar : MergeMode::CombineSimilar;
    int gone = 0;
    NodeMergeHooks hooks;
    hooks.screenGoes = [&gone](CScreen&) { ++gone; };
    // The progress only grows, up to its total, which the last call reaches.
    size_t lastDone = 0;
    size_t lastTotal = 0;
    hooks.progress = [&](size_t done, size_t total) {
        if (done < lastDone || done > total || (lastTotal && total != lastTotal)) {
            std::fprintf(stderr, "progress %zu of %zu after %zu of %zu\n", done, total, lastDone,
                         lastTotal);
            __builtin_trap();
        }
        lastDone = done;
        lastTotal = total;
        return true;
    };
    const std::vector<ScreenRenumber> table = own.MergeFrom(other, mode, hooks);
    if (lastDone != lastTotal) {
        std::fprintf(stderr, "the progress ended at %zu of %zu\n", lastDone, lastTotal);
        __builtin_trap();
    }
    if (table.size() != brought || !other.AllScreens().empty()) {
        std::fprintf(stderr, "the table or the other node is not what the merge took\n");
        __builtin_trap();
    }
    // Every screen has its own number and one of them starts the node.
    std::set<uint32_t> numbers;
    int starts = 0;
    for (const CScreen* s : own.AllScreens()) {
        if (!numbers.insert(s->Number()).second) {
            std::fprintf(stderr, "two screens have number %u\n", s->Number());
            __builtin_trap();
        }
        starts += s->IsStartScreen() ? 1 : 0;
        if (s->Node() != &own) __builtin_trap();
    }
    if (starts != 1) {
        std::fprintf(stderr, "%d start screens\n", starts);
        __builtin_trap();
    }
    // The merged node is saved: it must read back.
    QByteArray written;
    try {
        written = CGraphicBase::Write(own, doc, false);
    } catch (const RecordWriteError&) {
        return 0;
    }
    CNode again;
    DocumentFileState againDoc;
    try {
        CGraphicBase::Read(again, written, QStringLiteral("merged.dbg"), againDoc);
    } catch (const ReadError& e) {
        std::fprintf(stderr, "merged base does not read back: %s\n", qPrintable(e.Message()));
        __builtin_trap();
    }
    (void)gone;
    return 0;
}
