/*
 * Writes a node as one XML document, either into an output object or, through that same writer,
 * into a file. The writer puts out the opening element, the media sets, the alarm captions, the
 * node-level forms and menu, then the screens, and leaves the forms' own elements to the forms.
 * The file variant first makes sure there is a start screen, then sets up palette, key names and a
 * sink that streams the text to an atomic file, and commits that file last.
 */
#include "project/export/nodexml.h"

#include <array>

#include "items/xmlhelpers.h"
#include "platform/io/atomicsave.h"
#include "project/documentfilestate.h"
#include "project/mediaset.h"
#include "project/node.h"
#include "project/projecttree.h"

namespace {

// The alarm table's columns: attribute, English caption.
constexpr std::array<std::pair<const char*, const char*>, 7> kCaptions{{
    {"date", "Date"},
    {"time", "Time"},
    {"type", "Type"},
    {"ch_name", "Channel name"},
    {"ch_code", "Coding"},
    {"msg_text", "Message text"},
    {"ack_time", "Ackn. time"},
}};

// Sets the document's flag for as long as the writer runs.
class WritingFlag {
public:
    explicit WritingFlag(DocumentFileState* doc) : m_doc(doc) {
        if (m_doc) m_doc->writingNodeXml = true;
    }
    ~WritingFlag() {
        // Runs on the early return as well. The flag is cleared, not put back to its earlier
        // value, so writers nested on one document would lose it when the inner one ends.
        if (m_doc) m_doc->writingNodeXml = false;
    }
    WritingFlag(const WritingFlag&) = delete;
    WritingFlag& operator=(const WritingFlag&) = delete;

private:
    DocumentFileState* m_doc;
};

}  // namespace

bool CNode::WriteNodeXml(XmlOut& out, const NodeXmlOptions& options) {
    const WritingFlag flag(options.doc);
    const CScreen* start = CProjectTree::GetStartScreen(*this);
    if (!start) return false;

    out.Printf("<VL_NODE VERSION=\"5.06\" NAME=\"%s\" CX=\"%d\" CY=\"%d\" STSC=\"%d\">",
               XmlEscape(Name()).constData(), int(Width()), int(Height()), int(start->Number()));
    if (options.bitmaps)
        options.bitmaps->WriteXml(out, options.picturesFolder, options.quality,
                                  options.writtenPictures);
    else
        out.Raw("<IMGSET />");
    if (options.texts)
        options.texts->WriteXml(out);
    else
        out.Raw("<TXTSET  >  </TXTSET> ");

    out.Printf("<%s ", "STR_TABLE");
    for (size_t i = 0; i < kCaptions.size(); ++i) {
        // The captions' order is tied to the string ids: i = 3 asks for 3163 and falls back to
        // "Channel name" when no lookup is given or its text is empty.
        QString caption = options.text ? options.text(uint32_t(kIdsAlarmCaptions + i)) : QString();
        if (caption.isEmpty()) caption = QString::fromLatin1(kCaptions[i].second);
        out.Printf("%s=\"%s\" ", kCaptions[i].first, XmlEscape(caption).constData());
    }
    out.Raw("/>");

    if (!NodeItems().empty()) {
        out.Raw("<GLOBS > ");
        for (const auto& form : NodeItems()) form->WriteXml(out, 0, false);
        out.Raw("</GLOBS> ");
    }
    if (const CSkvItem* menu = UserMenu()) menu->WriteXml(out, 0, false);

    for (const CScreenGroup& group : Groups()) {
        for (const auto& screen : group.screens) {
            if (screen->Number() == 0) continue;
            CObjectCtl& root = screen->Root();
            // The root takes over its screen's number, name and access just before it writes, so
            // exporting changes the node's root objects.
            root.SetScreenNumber(int32_t(screen->Number()));
            root.SetPatternName(screen->Name());
            root.SetAccessByte(screen->Access());
            root.WriteXml(out, screen->GetScreenSize().cy, true);
        }
    }
    out.Raw("</VL_NODE>\n");
    return true;
}

NodeXmlResult ExportNodeXml(CNode& node, const QString& path, const NodeXmlOptions& options,
                            QString* error) {
    // Tested before the file writer exists, so a refusal does not touch the path. It is the same
    // test that makes WriteNodeXml return false, which is why that result is not looked at below.
    if (!CProjectTree::GetStartScreen(node)) {
        if (error) *error = QStringLiteral("%1: the node has no screen").arg(path);
        return NodeXmlResult::NoStartScreen;
    }
    const std::shared_ptr<const CPalette> palette = node.Palette();
    // The lambda holds its own share of the palette. An index past the last colour, or a node
    // without a palette, gives 0, which is black.
    XmlOut out([palette](uint16_t index) -> COLORREF {
        return palette && index < palette->colors.size() ? palette->colors[index] : 0;
    });
    if (palette) out.SetPaletteTable(palette->colors.data(), palette->colors.size());
    out.SetKeyNames(options.keyNames);
    // The text goes to the file as it is written, a piece at a time.
    AtomicFileWriter file(path);
    // Pieces small enough to stay in the cache between writing and copying.
    out.SetSink([&file](const char* data, size_t size) { return file.Write(data, qint64(size)); },
                size_t(256) << 10);
    node.WriteNodeXml(out, options);
    // Must come before Commit: text short of a full 256 KiB piece may still wait in the buffer.
    out.Flush();
    return file.Commit(error) ? NodeXmlResult::Written : NodeXmlResult::WriteFailed;
}
