#pragma once
// The example project written to a temporary folder and opened in a
// document whose forms take their media from the document's sets, as the
// editor's do; the tests of the exports and the join start from it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "../items/fakeitemcontext.h"
#include "examples/plantexample.h"
#include "forms/registerforms.h"
#include "platform/ui/prompts.h"
#include "project/svdoc.h"

class ExportTestHost : public ISvDocHost {
public:
    IPrompts& Prompts() override { return prompts; }
    bool IsEmulating() const override { return false; }
    void MessageBeep() override {}
    IChannelValue* ChannelValues() override { return nullptr; }
    void SetPrompt(const QString&) override {}
    void ChannelBaseLoaded(bool) override {}
    ScriptedPrompts prompts;
};

// The forms' context with the document's media sets.
class MediaItemContext : public FakeItemContext {
public:
    CProjectMedia* media = nullptr;
    ITextMediaSet* TextMedia() override { return media ? &media->Texts() : nullptr; }
    IBitmapMediaSet* BitmapMedia() override { return media ? &media->Bitmaps() : nullptr; }
    IMetafileMediaSet* MetafileMedia() override { return media ? &media->Metafiles() : nullptr; }
};

inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteBytes(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

class ExampleProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        RegisterEditorForms();
        QString error;
        ASSERT_TRUE(plantexample::WriteAll(m_dir.path(), &error)) << error.toStdString();
        // No server: the forms read keep their bindings as stored.
        m_ctx.connected = false;
        m_doc = std::make_unique<CSvDoc>(m_host, &m_ctx, m_dir.path());
        m_ctx.media = &m_doc->Media();
        ASSERT_TRUE(m_doc->OnOpenDocument(m_dir.filePath(plantexample::kProjectFile)));
    }
    void TearDown() override {
        m_doc.reset();
    }
    // The node record of the example by name, read from its file.
    CNode* Load(const QString& name) {
        for (const CProjectTree::Entry& e : m_doc->NodeTree().Entries())
            if (e.node->Name() == name) {
                QString error;
                if (!e.node->IsLoaded() && !m_doc->NodeTree().LoadNode(e.item, &error)) {
                    ADD_FAILURE() << error.toStdString();
                    return nullptr;
                }
                return e.node.get();
            }
        ADD_FAILURE() << "no node " << name.toStdString();
        return nullptr;
    }
    QString ProjectFolder() const { return m_doc->ProjectFolder(); }

    QTemporaryDir m_dir;
    ExportTestHost m_host;
    MediaItemContext m_ctx;
    std::unique_ptr<CSvDoc> m_doc;
};
