#pragma once
// The node as one XML document ("VL_NODE"): its size and start screen, the
// project's picture and text sets, the captions of the alarm table, the
// node-level forms and user menu, and every numbered screen with its forms.
// Each form writes its own element; this is the document around them.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "items/xmlout.h"

class CBitmapMediaSet;
class CNode;
class CTextMediaSet;
struct DocumentFileState;

struct NodeXmlOptions {
    // The project's media sets; a set that is not given writes an empty element.
    const CTextMediaSet* texts = nullptr;
    const CBitmapMediaSet* bitmaps = nullptr;
    // Where the pictures of the bitmap set go as JPEG files; empty: none
    // are written and the pictures keep their own names.
    QString picturesFolder;
    // The JPEG quality of a picture by its size in kilobytes; empty: the
    // program's default classes.
    std::function<int(double kilobytes)> quality;
    // The string table's text of an id in the chosen language, empty for
    // none (the English text is written then).
    std::function<QString(uint32_t id)> text;
    // The names of hot keys.
    XmlOut::KeyNameLookup keyNames;
    // Its XML-export flag is set while the document is written.
    DocumentFileState* doc = nullptr;
    // The JPEG files written into the pictures folder, by file name.
    QStringList* writtenPictures = nullptr;
};

// The alarm table's captions: strings 3160 to 3166.
constexpr uint32_t kIdsAlarmCaptions = 3160;

enum class NodeXmlResult { Written, NoStartScreen, WriteFailed };

// CNode::WriteNodeXml into the file at path, through a temporary file: a
// refusal or a failure leaves what was there, and *error names the file
// and the reason.
NodeXmlResult ExportNodeXml(CNode& node, const QString& path, const NodeXmlOptions& options,
                            QString* error);
