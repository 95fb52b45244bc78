#pragma once
// The node converted for the suite's web viewer: the node's XML with its
// pictures as JPEG files, the three button pictures of the viewer, an
// optional archive of the pictures made by an archive tool of the user's
// choice, and the HTML page that starts the viewer's applet.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "project/export/nodexml.h"

class AppProfile;
class CNode;

// What the user chooses for the export; kept in the application profile
// (section "Web Export") except the applet size, which starts as the node's.
struct WebExportSettings {
    static inline const QString kSection = QStringLiteral("Web Export");
    static inline const QString kDefaultTitle = QStringLiteral("Velmora WEB console");
    static inline const QString kDefaultObject = QStringLiteral("LocalZLN");
    static constexpr int kMaxTitleLength = 127;
    static constexpr int kMaxFolderLength = 255;
    static constexpr int kMaxToolLength = 259;

    // The pictures' folder below the export folder; empty: the export folder.
    QString picturesFolder;
    // The program that packs the pictures, started as "<tool> cvf <archive>
    // <pictures...>" in the pictures' folder.
    QString archiveTool;
    bool pack = false;
    int width = 800;
    int height = 600;
    QString title = kDefaultTitle;
    // The runtime object the applet shows.
    QString objectName = kDefaultObject;
    // The page is "index.htm" of the export folder, not named after the XML.
    bool indexPage = false;

    static WebExportSettings Load(const AppProfile& profile);
    void Save(AppProfile& profile) const;
    // Why the settings cannot be used; kUsable when they can.
    enum Problem {
        kUsable = 0,
        kFolderLeavesExport,  // the pictures folder is not below the export folder
        kNoArchiveTool,       // packing without a tool
        kBadSize,             // an applet side outside 1..32767
        kNoObject,            // no runtime object
    };
    static constexpr uint32_t kIdsFirstProblem = 22130;
    Problem Validate() const;
    // The English text of a problem (string kIdsFirstProblem + problem - 1).
    static QString ProblemText(Problem problem);
};

// The folder the export's save dialog starts in: the root folder ("/") of
// the web viewer's URL map, as the viewer keeps it in the profile section
// "Web_Zelnar\URLMap\/" (key "Path"); empty when it is not set.
QString WebViewerRootFolder(const AppProfile& profile);

// The names the page uses, from the XML file's path.
struct WebPageNames {
    QString xmlFileName;  // the XML file's name
    QString archiveName;  // that name with the extension "jar"
    QString archivePath;  // the archive beside the XML file
    QString pagePath;     // the XML path with "htm", or index.htm beside it
};
WebPageNames WebPageNamesFor(const WebExportSettings& settings, const QString& xmlPath);

// The page, UTF-8; packed: the pictures are in the archive.
QByteArray WriteWebViewerPage(const WebExportSettings& settings, const QString& xmlPath,
                              bool packed);

struct WebExportServices {
    // The node XML's media sets, strings, key names and document state; the
    // export sets the pictures folder.
    NodeXmlOptions xml;
    // The program's own folder: its "ini" folder holds the viewer's button
    // pictures (on.jpg, off.jpg, try.jpg); the built-in ones stand in for
    // those it lacks.
    QString startFolder;
    // Asked before an existing button picture that differs is replaced.
    std::function<bool(const QString& path)> confirmReplace;
    // How long the archive tool may run.
    int toolTimeoutMs = 5 * 60 * 1000;
};

struct WebExportResult {
    // The XML and the page were written.
    bool ok = false;
    bool packed = false;
    QString pagePath;
    // What went wrong on the way, each naming its file.
    QStringList errors;
};

// Writes the node for the web viewer at xmlPath.
WebExportResult RunWebExport(CNode& node, const QString& xmlPath,
                             const WebExportSettings& settings, const WebExportServices& services);

// The three button pictures of the viewer, in their order.
QStringList WebButtonPictures();
// A plain button picture of our own for one of them, as JPEG.
QByteArray BuiltInButtonPicture(const QString& name);
