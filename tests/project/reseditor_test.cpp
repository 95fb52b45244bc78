// The resource library editor without its window: a new library from the
// template in a temporary file of its own, bitmaps checked before they are
// stored and kept pending until a commit, strings written at once and
// edited from the stored text, the last bitmap kept, languages apart, a
// changed new library offered for saving (and its copy removed either
// way), failures told and nothing half kept.

#include "project/libraries/reslibraryeditor.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "../common/filefaults.h"
#include "project/libraries/restemplate.h"
#include "project/libraries/savelibrarydlg.h"
#include "project/libraries/resourcedata.h"

namespace {

class ResEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        Write(CResLibraryEditor::kTemplate, ResourceTemplate());
        Write(QStringLiteral("valve.bmp"), Bmp(QColor(0, 160, 0)));
        m_editor = std::make_unique<CResLibraryEditor>(m_dir.path(), m_prompts);
        m_editor->SetLanguage(kEnglish);
    }
    void Write(const QString& name, const QByteArray& data) {
        QFile f(m_dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    static QByteArray Bmp(const QColor& colour) {
        QImage image(12, 8, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        return bytes;
    }
    // The resources of a file as our reader sees them.
    PeResources OnDisk(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return PeResources::Read(f.readAll(), path);
    }
    std::vector<QString> Labels(uint32_t type) {
        for (const CResLibraryEditor::Group& g : m_editor->Groups())
            if (g.type == type) {
                std::vector<QString> out;
                for (const auto& e : g.entries) out.push_back(e.label);
                return out;
            }
        return {};
    }
    QStringList TempFiles() {
        return QDir(m_dir.path()).entryList({QStringLiteral("_rs*")}, QDir::Files);
    }
    void AnswerSave(const QString& typed) {
        m_prompts.OnDialog(QStringLiteral("CSaveLibraryDlg"), [typed](IModalDialog& d) {
            auto& dialog = static_cast<CSaveLibraryDlg&>(d);
            EXPECT_FALSE(dialog.allowNoSave);
            EXPECT_EQ(dialog.fileName, CResLibraryEditor::kNewName);
            return !typed.isEmpty() && dialog.OnSave(typed);
        });
    }

    static constexpr uint16_t kEnglish = 0x0409;
    static constexpr uint16_t kRussian = 0x0419;
    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<CResLibraryEditor> m_editor;
};

TEST_F(ResEditorTest, WithoutTheTemplateNewOnlyWarns) {
    QFile::remove(m_dir.filePath(CResLibraryEditor::kTemplate));
    EXPECT_FALSE(m_editor->New());
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_EQ(m_prompts.ShownMessages()[0].text, QStringLiteral("The template ResTempl.DLL not found!"));
    EXPECT_EQ(m_prompts.ShownMessages()[0].caption, QStringLiteral("Attention"));
    EXPECT_FALSE(m_editor->HasLibrary());
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(ResEditorTest, ANewLibraryGetsCheckedBitmapsAndStringsAndIsSavedUnderItsName) {
    ASSERT_TRUE(m_editor->New());
    ASSERT_EQ(TempFiles().size(), 1);
    EXPECT_TRUE(m_editor->IsTemporary());
    EXPECT_EQ(Labels(kResourceTypeBitmap), std::vector<QString>{QStringLiteral("1")});
    EXPECT_TRUE(Labels(kResourceTypeStr).empty());

    // Files that are no bitmaps are told and not stored.
    Write(QStringLiteral("fake.bmp"), QByteArray("BM") + QByteArray(60, '\x7F'));
    Write(QStringLiteral("notes.bmp"), QByteArray("just text, no picture"));
    QByteArray cut = Bmp(Qt::red);
    cut.chop(40);
    Write(QStringLiteral("cut.bmp"), cut);
    for (const char* name : {"fake.bmp", "notes.bmp", "cut.bmp", "missing.bmp"})
        EXPECT_FALSE(m_editor->AddBitmap(m_dir.filePath(QString::fromLatin1(name)))) << name;
    EXPECT_EQ(m_prompts.ShownMessages().size(), 4u);
    EXPECT_FALSE(m_editor->IsModified());

    // A bitmap waits for the next commit; a string is written at once.
    ASSERT_TRUE(m_editor->AddBitmap(m_dir.filePath(QStringLiteral("valve.bmp"))));
    EXPECT_EQ(Labels(kResourceTypeBitmap),
              (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_TRUE(m_editor->HasPendingChanges());
    EXPECT_EQ(OnDisk(m_editor->Path()).Ids(kResourceTypeBitmap), std::vector<uint32_t>{1});
    EXPECT_EQ(m_editor->FreeId(kResourceTypeStr), 1);
    ASSERT_TRUE(m_editor->AddString(37, QStringLiteral("Pump failure\nsee the log")));
    EXPECT_FALSE(m_editor->HasPendingChanges());
    const PeResources written = OnDisk(m_editor->Path());
    EXPECT_EQ(written.Ids(kResourceTypeBitmap), (std::vector<uint32_t>{1, 2}));
    // Block 3, entry 5; the other entries are empty.
    const StringBlock block =
        DecodeStringBlock(written.Find(kResourceTypeStr, 3)->data, QStringLiteral("lib"));
    EXPECT_EQ(block[5], QStringLiteral("Pump failure\nsee the log"));
    EXPECT_EQ(Labels(kResourceTypeStr), std::vector<QString>{QStringLiteral("37 Pump failure")});
    // An id in use is told.
    EXPECT_FALSE(m_editor->AddString(37, QStringLiteral("again")));
    EXPECT_EQ(m_prompts.ShownMessages().back().text,
              QStringLiteral("The identifier 37 is already in use."));
    // Edited from the stored text: the second line is there to keep.
    EXPECT_EQ(m_editor->StoredString(37), QStringLiteral("Pump failure\nsee the log"));
    ASSERT_TRUE(m_editor->EditString(37, QStringLiteral("Насос: авария")));
    EXPECT_EQ(OnDisk(m_editor->Path()).Strings().at(37), QStringLiteral("Насос: авария"));

    // Close offers it under a name; the copy goes.
    AnswerSave(QStringLiteral("plantres"));
    m_editor->Close();
    EXPECT_TRUE(TempFiles().isEmpty());
    const PeResources saved = OnDisk(m_dir.filePath(QStringLiteral("plantres.dll")));
    EXPECT_EQ(saved.Ids(kResourceTypeBitmap), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(saved.Strings().at(37), QStringLiteral("Насос: авария"));
    EXPECT_FALSE(m_editor->HasLibrary());
}

TEST_F(ResEditorTest, ANewLibraryNotSavedLeavesNoFileBehind) {
    ASSERT_TRUE(m_editor->New());
    ASSERT_TRUE(m_editor->AddString(1, QStringLiteral("one")));
    AnswerSave(QString());  // "No save"
    // A second new library offers the first, whose copy then goes.
    ASSERT_TRUE(m_editor->New());
    EXPECT_EQ(TempFiles().size(), 1);
    EXPECT_EQ(m_prompts.DialogsRun().size(), 1u);
    m_editor.reset();
    EXPECT_TRUE(TempFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(m_dir.filePath(CResLibraryEditor::kNewName)));
}

TEST_F(ResEditorTest, TheLastBitmapStaysStringsEmptyTheirEntryAndLanguagesAreApart) {
    ASSERT_TRUE(m_editor->New());
    ASSERT_TRUE(m_editor->AddBitmap(m_dir.filePath(QStringLiteral("valve.bmp"))));
    ASSERT_TRUE(m_editor->AddString(20, QStringLiteral("only")));
    // Nothing goes while "Deleting not allowed" is on.
    EXPECT_TRUE(m_editor->deletingNotAllowed);
    EXPECT_FALSE(m_editor->DeleteResource(kResourceTypeBitmap, 1));
    m_editor->deletingNotAllowed = false;
    const size_t told = m_prompts.ShownMessages().size();
    EXPECT_FALSE(m_editor->DeleteResource(kResourceTypeBitmap, 2));
    ASSERT_EQ(m_prompts.ShownMessages().size(), told + 1);
    EXPECT_TRUE(m_prompts.ShownMessages().back().text.startsWith("Don't try to delete the last"));
    EXPECT_TRUE(m_editor->DeleteResource(kResourceTypeBitmap, 1));
    EXPECT_EQ(Labels(kResourceTypeBitmap), std::vector<QString>{QStringLiteral("2")});
    // The only string of its block goes: the block stays, 16 empty entries.
    EXPECT_TRUE(m_editor->DeleteResource(kResourceTypeStr, 20));
    EXPECT_TRUE(Labels(kResourceTypeStr).empty());
    const PeResources disk = OnDisk(m_editor->Path());
    EXPECT_EQ(disk.Ids(kResourceTypeBitmap), std::vector<uint32_t>{2});
    ASSERT_NE(disk.Find(kResourceTypeStr, 2), nullptr);
    EXPECT_EQ(disk.Find(kResourceTypeStr, 2)->data, QByteArray(32, '\0'));

    // Another language shows only its own.
    m_editor->SetLanguage(kRussian);
    EXPECT_TRUE(m_editor->deletingNotAllowed);
    EXPECT_TRUE(Labels(kResourceTypeBitmap).empty());
    ASSERT_TRUE(m_editor->AddString(5, QStringLiteral("пять")));
    m_editor->SetLanguage(kEnglish);
    EXPECT_TRUE(Labels(kResourceTypeStr).empty());
    m_editor->SetLanguage(kRussian);
    EXPECT_EQ(Labels(kResourceTypeStr), std::vector<QString>{QStringLiteral("5 пять")});
    const std::vector<uint16_t> languages = m_editor->Library().Languages();
    EXPECT_EQ(languages, (std::vector<uint16_t>{kEnglish, kRussian}));
    m_prompts.OnDialog(QStringLiteral("CSaveLibraryDlg"), [](IModalDialog&) { return false; });
}

TEST_F(ResEditorTest, FailuresAreToldAndNothingHalfKept) {
    // A file that is no library leaves the one open as it was.
    Write(QStringLiteral("broken.dll"), QByteArray("MZ") + QByteArray(100, '\0'));
    ASSERT_TRUE(m_editor->Open(m_dir.filePath(CResLibraryEditor::kTemplate)));
    const QString open = m_editor->Path();
    EXPECT_FALSE(m_editor->Open(m_dir.filePath(QStringLiteral("broken.dll"))));
    EXPECT_EQ(m_editor->Path(), open);
    EXPECT_EQ(m_prompts.Beeps(), 1);
    ASSERT_EQ(m_prompts.ShownMessages().size(), 1u);
    EXPECT_TRUE(m_prompts.ShownMessages()[0].text.startsWith("The resource library cannot be opened"));

    // A string that cannot be written is not kept.
    {
        InjectedFileFault fault(FileOp::Write);
        EXPECT_FALSE(m_editor->AddString(3, QStringLiteral("three")));
    }
    EXPECT_EQ(m_prompts.ShownMessages().size(), 2u);
    EXPECT_TRUE(Labels(kResourceTypeStr).empty());
    EXPECT_FALSE(m_editor->IsModified());
    // A bitmap whose commit fails stays pending.
    ASSERT_TRUE(m_editor->AddBitmap(m_dir.filePath(QStringLiteral("valve.bmp"))));
    {
        InjectedFileFault fault(FileOp::Write);
        EXPECT_FALSE(m_editor->Commit());
    }
    EXPECT_TRUE(m_editor->HasPendingChanges());
    EXPECT_TRUE(m_editor->Commit());
    EXPECT_EQ(OnDisk(open).Ids(kResourceTypeBitmap), (std::vector<uint32_t>{1, 2}));
}

TEST(ResourceLibraryFiles, NamesLanguagesAndBitmapFiles) {
    const struct {
        const char* typed;
        const char* file;
    } names[] = {{"myres", "myres.dll"}, {"MYRES.DLL", "MYRES.DLL"}, {"a\\b/c.Dll", "c.Dll"},
                 {"x.dll.bak", "x.dll.bak.dll"}, {"", ""}};
    for (const auto& n : names)
        EXPECT_EQ(ResourceLibraryFileNameOf(QString::fromLatin1(n.typed)), QString::fromLatin1(n.file));
    // The library's own languages follow the common ones, once each.
    const std::vector<ResourceLanguage> languages = ResourceLanguages({0x0409, 0x1234});
    EXPECT_EQ(languages.front().id, 0x0409);
    EXPECT_EQ(languages.back().id, 0x1234);
    EXPECT_EQ(std::count_if(languages.begin(), languages.end(),
                            [](const ResourceLanguage& l) { return l.id == 0x0409; }),
              1);
    // A bitmap file's resource is the file without its 14-byte header.
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    QString error;
    EXPECT_EQ(BitmapResourceOfFile(file, &error), file.mid(14));
    QByteArray badOffset = file;
    badOffset[10] = char(0xFF);
    badOffset[11] = char(0xFF);
    EXPECT_TRUE(BitmapResourceOfFile(badOffset, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
