/*
 * Exports a node for a web viewer: XML, JPEG pictures, an optional archive and the HTML page with
 * the applet. The settings are loaded from and saved to the profile and can be validated; the page
 * names are derived from the XML path. The export runs in a fixed order, with the pictures folder
 * first, then the XML, the button pictures, the archive and at last the page, because the page
 * depends on whether packing worked. A failure with the folder, the XML or the page ends the
 * export, while trouble with a button picture or the archive tool is collected as an error and the
 * export goes on.
 */
#include "project/export/webexport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>

#include "platform/io/appprofile.h"
#include "platform/io/atomicsave.h"
#include "platform/io/fileio.h"
#include "platform/io/paths.h"
#include "project/node.h"

namespace {

// Load and Save share these keys; after a renaming, values stored under the old key are no longer
// found.
const QString kPicturesKey = QStringLiteral("Pictures folder");
const QString kToolKey = QStringLiteral("Archive tool");
const QString kPackKey = QStringLiteral("Pack");
const QString kTitleKey = QStringLiteral("Title");
const QString kObjectKey = QStringLiteral("Object");
const QString kIndexKey = QStringLiteral("Index page");
const QString kViewerSection = QStringLiteral("Web_Zelnar\\URLMap\\/");

// ProblemText spells this limit out as 32767, so the two must change together.
constexpr int kMaxAppletSide = 32767;
constexpr qint64 kMaxButtonPicture = qint64(16) << 20;

// Texts in the page: & < > and the double quote become entities.
QByteArray Html(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

// A folder name below the export folder: relative, no "..", no drive.
bool IsRelativeFolder(const QString& name) {
    const QString path = FromStoredPath(name);
    if (path.startsWith(u'/') || QRegularExpression(QStringLiteral("^[A-Za-z]:")).match(path).hasMatch())
        return false;
    // Whole parts are compared: "a..b" passes, while "a/../b" is refused even though it would end
    // inside the export folder.
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts))
        if (part == u"..") return false;
    return std::none_of(path.begin(), path.end(), [](QChar c) { return c < u' '; });
}

// Only a dot in the file name counts: with "htm", "out.v2/node" becomes "out.v2/node.htm" and
// "node.v1.xml" becomes "node.v1.htm".
QString CutAfterLastDot(const QString& path, const QString& extension) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot >= 0 ? name.left(dot) : name;
    const QString folder = path.left(path.size() - name.size());
    return folder + stem + u'.' + extension;
}

}  // namespace

WebExportSettings WebExportSettings::Load(const AppProfile& profile) {
    WebExportSettings s;
    // Texts are cut to their limits here, as Save stores them uncut. Width and height are not read
    // and keep their defaults until the caller sets them.
    s.picturesFolder = profile.GetProfileString(kSection, kPicturesKey).left(kMaxFolderLength);
    s.archiveTool = profile.GetProfileString(kSection, kToolKey).left(kMaxToolLength);
    s.pack = profile.GetProfileInt(kSection, kPackKey, 0) != 0;
    s.title = profile.GetProfileString(kSection, kTitleKey, kDefaultTitle).left(kMaxTitleLength);
    s.objectName =
        profile.GetProfileString(kSection, kObjectKey, kDefaultObject).left(kMaxTitleLength);
    s.indexPage = profile.GetProfileInt(kSection, kIndexKey, 0) != 0;
    return s;
}

void WebExportSettings::Save(AppProfile& profile) const {
    profile.WriteProfileString(kSection, kPicturesKey, picturesFolder);
    profile.WriteProfileString(kSection, kToolKey, archiveTool);
    profile.WriteProfileInt(kSection, kPackKey, pack ? 1 : 0);
    profile.WriteProfileString(kSection, kTitleKey, title);
    profile.WriteProfileString(kSection, kObjectKey, objectName);
    profile.WriteProfileInt(kSection, kIndexKey, indexPage ? 1 : 0);
}

// Reports the first problem found, in the order of the tests. RunWebExport does not call this: it
// checks the folder and the tool by itself, but the applet size and the object name only get
// tested if the caller asks here first.
WebExportSettings::Problem WebExportSettings::Validate() const {
    if (!picturesFolder.isEmpty() && !IsRelativeFolder(picturesFolder)) return kFolderLeavesExport;
    if (pack && archiveTool.trimmed().isEmpty()) return kNoArchiveTool;
    if (width < 1 || width > kMaxAppletSide || height < 1 || height > kMaxAppletSide)
        return kBadSize;
    if (objectName.isEmpty()) return kNoObject;
    return kUsable;
}

QString WebExportSettings::ProblemText(Problem problem) {
    switch (problem) {
        case kFolderLeavesExport:
            return QStringLiteral("The pictures folder must lie below the folder of the XML file.");
        case kNoArchiveTool:
            return QStringLiteral("Packing the pictures needs an archive tool.");
        case kBadSize:
            return QStringLiteral("The applet's width and height must be 1 to 32767 pixels.");
        case kNoObject:
            return QStringLiteral("The runtime object needs a name.");
        case kUsable:
            break;
    }
    return {};
}

QString WebViewerRootFolder(const AppProfile& profile) {
    return profile.GetProfileString(kViewerSection, QStringLiteral("Path")).left(256);
}

WebPageNames WebPageNamesFor(const WebExportSettings& settings, const QString& xmlPath) {
    // For "out/node.xml" the archive is "out/node.jar" and the page "out/node.htm", or
    // "out/index.htm" with indexPage set. The packing step and the page both take the archive's
    // name from here, so they agree on it.
    WebPageNames n;
    const QFileInfo info(xmlPath);
    n.xmlFileName = info.fileName();
    n.archivePath = CutAfterLastDot(xmlPath, QStringLiteral("jar"));
    n.archiveName = QFileInfo(n.archivePath).fileName();
    n.pagePath = settings.indexPage ? info.dir().filePath(QStringLiteral("index.htm"))
                                    : CutAfterLastDot(xmlPath, QStringLiteral("htm"));
    return n;
}

QByteArray WriteWebViewerPage(const WebExportSettings& settings, const QString& xmlPath,
                              bool packed) {
    const WebPageNames names = WebPageNamesFor(settings, xmlPath);
    QByteArray page;
    page += "<html>\n";
    page += "<META http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\n";
    page += "<head>\n<title>" + Html(settings.title) + "</title>\n</head>\n";
    page += "<body>\n";
    // The attribute's quote is still open; both branches below close it.
    page += "<applet code=\"GraphApplet.class\" archive=\"graphapplet.jar,xp.jar,ZLN.jar";
    if (packed)
        page += "," + Html(names.archiveName) + "\"\n";
    else
        page += "\"\n";
    page += " width=\"" + QByteArray::number(settings.width) + "\" height=\"" +
            QByteArray::number(settings.height) + "\">\n";
    // Only the file name is given, without a folder, so the page has to stay beside the XML.
    page += " <param name=\"srcfile\" value=\"" + Html(names.xmlFileName) + "\">\n";
    page += " <param name=\"zlnobject\" value=\"/$/ObjectRoot/" + Html(settings.objectName) +
            "\">\n";
    // Left out when the pictures are in the archive, and when they lie in the export folder
    // itself. Otherwise a slash is added: "pics" becomes "pics/".
    if (!packed && !settings.picturesFolder.isEmpty())
        page += " <param name=\"images\" value=\"" + Html(FromStoredPath(settings.picturesFolder)) +
                "/\">\n";
    page += "</applet>\n</body>\n</html>\n";
    return page;
}

QStringList WebButtonPictures() {
    return {QStringLiteral("on.jpg"), QStringLiteral("off.jpg"), QStringLiteral("try.jpg")};
}

QByteArray BuiltInButtonPicture(const QString& name) {
    // A raised face: green for on, red for off, yellow for the try state.
    const QRgb face = name.startsWith(u"on")    ? qRgb(40, 170, 60)
                      : name.startsWith(u"off") ? qRgb(200, 40, 40)
                                                : qRgb(230, 200, 40);
    QImage image(32, 20, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Light is tested before dark, so the corners at (31, 0) and (0, 19), which lie on
            // both kinds of edge, turn white; (31, 19) is dark.
            const bool light = x == 0 || y == 0;
            const bool dark = x == image.width() - 1 || y == image.height() - 1;
            image.setPixel(x, y, light ? qRgb(255, 255, 255) : dark ? qRgb(64, 64, 64) : face);
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

WebExportResult RunWebExport(CNode& node, const QString& xmlPath,
                             const WebExportSettings& settings,
                             const WebExportServices& services) {
    WebExportResult result;
    const QString exportFolder = QFileInfo(xmlPath).absolutePath();
    // The text is checked before it is resolved, and a refusal by either step ends the export
    // before anything on disk is touched.
    const std::optional<QString> pictures =
        IsRelativeFolder(settings.picturesFolder)
            ? ResolveUnder(exportFolder, settings.picturesFolder)
            : std::nullopt;
    if (!pictures) {
        result.errors << QStringLiteral("%1: the pictures folder leaves the export folder")
                             .arg(settings.picturesFolder);
        return result;
    }
    // Remembered so that the clean-up removes only a folder that this run made.
    const bool madeFolder = !QFileInfo(*pictures).isDir();
    if (madeFolder && !QDir().mkpath(*pictures)) {
        result.errors << QStringLiteral("%1: the folder cannot be made").arg(*pictures);
        return result;
    }

    // The pictures this export wrote, by name in the pictures folder.
    QStringList written;
    // A copy, so the caller's options stay as they were. The pointer to the local list is valid
    // only during this call.
    NodeXmlOptions xml = services.xml;
    xml.picturesFolder = *pictures;
    xml.writtenPictures = &written;
    QString error;
    switch (ExportNodeXml(node, xmlPath, xml, &error)) {
        case NodeXmlResult::Written:
            break;
        case NodeXmlResult::NoStartScreen:
        case NodeXmlResult::WriteFailed:
            result.errors << error;
            // Deletes only the pictures the XML writer reported. The rmdir that follows succeeds
            // only on an empty folder, so other files keep it in place.
            for (const QString& name : written) QFile::remove(QDir(*pictures).filePath(name));
            if (madeFolder) QDir().rmdir(*pictures);
            return result;
    }

    // The viewer's button pictures: the program's own, else ours.
    QStringList packed = written;
    const std::optional<QString> ini =
        services.startFolder.isEmpty() ? std::nullopt
                                       : ResolveUnder(services.startFolder, QStringLiteral("ini"));
    for (const QString& name : WebButtonPictures()) {
        QByteArray data;
        if (ini)
            if (const std::optional<QString> source = ResolveUnder(*ini, name);
                source && IsExistingFile(*source)) {
                // A picture that cannot be read is reported and then replaced by the built-in one,
                // since data stays empty; an empty source file takes the same way.
                FileReadResult read = ReadWholeFile(*source, kMaxButtonPicture);
                if (read.Ok())
                    data = std::move(read.data);
                else
                    result.errors << read.error;
            }
        if (data.isEmpty()) data = BuiltInButtonPicture(name);
        const QString target = QDir(*pictures).filePath(name);
        // Listed for the archive ahead of the tests below, because a picture that is kept as it
        // stands still belongs in it. The other list, written, takes only what is saved here, as
        // those files are deleted after packing.
        packed << name;
        if (IsExistingFile(target)) {
            const FileReadResult old = ReadWholeFile(target, kMaxButtonPicture);
            if (old.Ok() && old.data == data) continue;
            // Without a callback the existing picture is kept, just as when the user says no.
            if (!services.confirmReplace || !services.confirmReplace(target)) continue;
        }
        if (AtomicSave(target, data, &error))
            written << name;
        else
            result.errors << error;
    }

    const WebPageNames names = WebPageNamesFor(settings, xmlPath);
    if (settings.pack) {
        const QFileInfo tool(settings.archiveTool);
        // The path is taken as given: a bare command name is not searched for in PATH.
        if (!tool.isFile() || !tool.isExecutable()) {
            result.errors << QStringLiteral("%1: the archive tool cannot be run")
                                 .arg(settings.archiveTool);
        } else {
            QProcess process;
            process.setProgram(tool.absoluteFilePath());
            process.setArguments(QStringList{QStringLiteral("cvf"), names.archivePath} + packed);
            process.setWorkingDirectory(*pictures);
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start();
            const bool ended = process.waitForStarted() &&
                               process.waitForFinished(services.toolTimeoutMs);
            if (!ended) {
                // Reached when the tool did not start or ran out of time. The second wait lets a
                // killed process end before the QProcess is destroyed.
                process.kill();
                process.waitForFinished();
                result.errors << QStringLiteral("%1: the archive tool did not run to its end (%2)")
                                     .arg(settings.archiveTool, process.errorString());
            } else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
                const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
                // The merged channels put the tool's error output into this text too, cut to 400
                // characters. Folder and output are filled in by one arg call, so a "%4" in the
                // folder's name is not taken for a placeholder.
                result.errors << QStringLiteral("%1 ended with code %2; the pictures stay in %3%4")
                                     .arg(settings.archiveTool)
                                     .arg(process.exitCode())
                                     .arg(*pictures,
                                          output.isEmpty() ? QString() : QStringLiteral(": ") + output.left(400));
            } else {
                result.packed = true;
                // Only after a clean exit with code 0 are the loose files deleted, and only those
                // from this run; a button picture that was already there stays, and then rmdir
                // leaves the folder.
                for (const QString& name : written) QFile::remove(QDir(*pictures).filePath(name));
                if (madeFolder) QDir().rmdir(*pictures);
            }
        }
    }

    result.pagePath = names.pagePath;
    // The page names the archive only when the tool made it; pictures that
    // stayed loose are named by their folder.
    if (!AtomicSave(names.pagePath, WriteWebViewerPage(settings, xmlPath, result.packed),
                    &error)) {
        result.errors << error;
        return result;
    }
    // The errors list may still hold entries here, for instance from a failed archive tool, so
    // callers need to look at both.
    result.ok = true;
    return result;
}
