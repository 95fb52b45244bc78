#pragma once
// The example project "Plant": what it holds, built as records, and the
// writers that put it on disk. makeexample writes it under examples/; the
// tests compare the committed files with what this code makes.
//
// Layout: <folder>/plant.cvl and the project folder <folder>/plant/ with
// the graphic bases (boiler.dbg, tanks.dbg), one palette per node (by node
// name), the project ini, the channel base of the server stand-in and the
// ini folder with the object library and a video clip, and the files of the
// media set: a
// text file for the External Texts, a bitmap, an enhanced and a Windows
// metafile for the picture forms of every screen.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/core/logfont.h"
#include "platform/gdi/cdc.h"

class CNode;
class IItemContext;

namespace plantexample {

inline const QString kProjectFile = QStringLiteral("plant.cvl");
inline const QString kProjectFolder = QStringLiteral("plant");
inline const QString kChannelBase = QStringLiteral("plant");
inline const QString kNotesFile = QStringLiteral("notes.txt");
inline const QString kBitmapFile = QStringLiteral("pump.bmp");
inline const QString kEmfFile = QStringLiteral("tank.emf");
inline const QString kWmfFile = QStringLiteral("valve.wmf");

struct NodeSpec {
    QString name;
    QString stem;  // graphic base file without ".dbg"
};
// The two nodes in project-file order.
std::vector<NodeSpec> Nodes();

// The bytes of every file, by path relative to the folder of the project file.
struct ExampleFile {
    QString path;
    QByteArray data;
};
std::vector<ExampleFile> Files();

// The node records as the example holds them (screens filled), made with ctx.
std::unique_ptr<CNode> BuildNode(int index, IItemContext* ctx = nullptr);
// The object library of the example (ini/pumps.dgl): a pump Object, a
// valve block and a tank block; the Feed pumps screen of the Boiler and the
// Tank farm of the Tanks have Objects placed from them.
std::unique_ptr<CNode> BuildLibrary(IItemContext* ctx = nullptr);
inline const QString kLibraryFile = QStringLiteral("plant/ini/pumps.dgl");
// The clip of the Video form on the Tanks node's "Transfer" screen, in the
// ini folder; it shows fluid running through a pipe.
inline const QString kClipFile = QStringLiteral("flow.avi");
QByteArray FlowClip();
// The template of new resource libraries, in the settings folder.
inline const QString kResourceTemplateFile = QStringLiteral("plant/ini/restempl.dll");

// The example's font: DejaVu Sans of that character height, normal weight.
LOGFONT TextFont(int height);

// The palette every node of the example uses.
CPalette Palette();
// A palette file: a 4-byte header, then 256 entries of red, green, blue
// as three 16-bit words.
QByteArray EncodePalette(const CPalette& palette);

// The media files: a 48 x 32 bitmap (BMP), a 64 x 64 enhanced metafile and
// a placeable Windows metafile of the same size, their records written by hand.
QByteArray PumpBitmap();
QByteArray TankEmf();
QByteArray ValveWmf();

// Writes every file under folder; false with the reason in *error.
bool WriteAll(const QString& folder, QString* error);

}  // namespace plantexample
