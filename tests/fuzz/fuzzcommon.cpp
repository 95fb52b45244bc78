#include "tests/fuzz/fuzzcommon.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "forms/hosted/gsfcompoundfile.h"
#include "forms/registerforms.h"
#include "items/itemfactory.h"
#include "items/rawitem.h"
#include "platform/io/binarywriter.h"
#include "project/librarymetafile.h"

namespace fuzz {

namespace {
const char* const kCodePages[] = {"windows-1251", "windows-1252", "Shift_JIS", "GBK"};

QtMessageHandler previousHandler = nullptr;

// What hostile inputs make the program warn about (load warnings, Qt's own
// about odd fonts and sizes) would bury libFuzzer's status and its reports:
// only with SKENVAR_FUZZ_VERBOSE set is it printed. Critical and fatal
// messages always are.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
    previousHandler(type, context, message);
}
}  // namespace

void Init(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!qEnvironmentVariableIsSet("SKENVAR_FUZZ_VERBOSE"))
        previousHandler = qInstallMessageHandler(QuietHandler);
    // Kept for the whole run: fonts and the image painter need it.
    static QGuiApplication* app = new QGuiApplication(*argc, *argv);
    (void)app;
    RegisterEditorForms();
    // The compound file codec and the metafile libraries linked in, so
    // that their code is instrumented.
    compoundfile::SetCodec(&GsfCompoundFileCodec());
    metafile::SetConverter(&LibraryMetafileConverter());
}

void Refused(const ReadError& e) {
    static const bool verbose = qEnvironmentVariableIsSet("SKENVAR_FUZZ_VERBOSE");
    if (verbose) std::fprintf(stderr, "refused: %s\n", qPrintable(e.Message()));
}

CodePage CodePageByIndex(int index) {
    return CodePage(QByteArray(kCodePages[index & 3]));
}

QByteArray FormatHeader(const RecordFormat& format) {
    int page = 0;
    for (int i = 0; i < 4; ++i)
        if (format.codePage.Name() == kCodePages[i]) page = i;
    QByteArray header;
    header += char((format.IsUtf16() ? 1 : 0) | page << 1);
    header += char(format.version & 0xFF);
    header += char(format.version >> 8);
    return header;
}

bool SplitFormat(const uint8_t* data, size_t size, RecordFormat& format, QByteArray& body) {
    if (size < size_t(kFormatHeaderSize)) return false;
    format.encoding = (data[0] & 1) ? FileEncoding::Utf16 : FileEncoding::Ansi;
    format.codePage = CodePageByIndex(data[0] >> 1);
    format.version = uint16_t(data[1] | data[2] << 8);
    body = QByteArray(reinterpret_cast<const char*>(data) + kFormatHeaderSize,
                      qsizetype(size) - kFormatHeaderSize);
    return true;
}

QString SavedRecordReadsBack(const CSkvItem& form, RecordFormat format) {
    format.version = kCurrentFileVersion;
    const auto save = [&](const CSkvItem& item) {
        BinaryWriter w(format);
        item.Save(w, item.GetKind());
        return w.Data();
    };
    QByteArray written;
    try {
        written = save(form);
    } catch (const RecordWriteError&) {
        return {};
    }
    if (written.isEmpty()) return {};  // a form that keeps no record
    BinaryReader again(written, QStringLiteral("written.dbg"), format);
    std::unique_ptr<CSkvItem> copy;
    try {
        copy = CreateItemByKind(again.U16(), nullptr);
        if (!copy) return QStringLiteral("written record of a kind the factory does not make");
        copy->Load(again);
    } catch (const ReadError& e) {
        return QStringLiteral("written record does not read back: %1\nwritten %2")
            .arg(e.Message(), QString::fromLatin1(written.toHex(' ')));
    }
    if (!again.AtEnd())
        return QStringLiteral("written record reads back shorter: %1 of %2 bytes")
            .arg(again.Pos())
            .arg(written.size());
    const QByteArray rewritten = save(*copy);
    if (rewritten != written)
        return QStringLiteral("written record reads back different:\nwritten   %1\nrewritten %2")
            .arg(QString::fromLatin1(written.toHex(' ')),
                 QString::fromLatin1(rewritten.toHex(' ')));
    return {};
}

}  // namespace fuzz
