#include "tests/crashsave/savers.h"

#include <QDir>

#include "items/lineitem.h"
#include "items/rectitem.h"
#include "platform/io/atomicsave.h"
#include "project/graphicbase.h"
#include "project/screen.h"

namespace {

constexpr int kScreens = 20;
constexpr int kFormsPerScreen = 150;

std::unique_ptr<CNode> MakeNode() {
    auto node = std::make_unique<CNode>();
    node->SetName(QStringLiteral("Plant"));
    CScreenGroup& group = node->AddGroup(QStringLiteral("Main"));
    for (int s = 0; s < kScreens; ++s) {
        auto screen = std::make_unique<CScreen>();
        screen->SetNumber(uint32_t(s + 1));
        screen->SetName(QStringLiteral("Screen %1").arg(s + 1));
        for (int f = 0; f < kFormsPerScreen; ++f) {
            std::unique_ptr<CSkvItem> form;
            if (f % 2)
                form = std::make_unique<CRectItem>();
            else
                form = std::make_unique<CLineItem>();
            form->SetItemRect(CRect(f, s, f + 40, s + 30));
            screen->Root().AddChild(std::move(form), true);
        }
        node->AddScreen(group, std::move(screen));
    }
    return node;
}

}  // namespace

QString SavedFile(SaveKind kind, const QString& folder) {
    switch (kind) {
        case SaveKind::Node:
            return QDir(folder).filePath(QStringLiteral("plant.dbg"));
        case SaveKind::ProjectIni:
            return QDir(folder).filePath(QStringLiteral("plant.ini"));
        case SaveKind::AppProfile:
            return QDir(folder).filePath(QStringLiteral("editor.ini"));
    }
    return {};
}

QString SavedBackup(SaveKind kind, const QString& folder) {
    return kind == SaveKind::Node ? UnderscoreBackupPath(SavedFile(kind, folder)) : QString();
}

Saver::Saver(SaveKind kind, QString folder) : m_kind(kind), m_folder(std::move(folder)) {
    if (kind == SaveKind::Node) m_node = MakeNode();
}

Saver::~Saver() = default;

bool Saver::Save(int version, QString* error) {
    const QString path = SavedFile(m_kind, m_folder);
    // Long enough values that a cut file shows.
    const QString value = version ? QString(300, QLatin1Char('b')) : QStringLiteral("a");
    switch (m_kind) {
        case SaveKind::Node: {
            m_node->AllScreens().front()->SetName(version ? QStringLiteral("Second")
                                                          : QStringLiteral("First"));
            m_node->SetModified(true);
            CGraphicBase::SaveOptions options;
            options.confirmReplace = [] { return true; };
            return CGraphicBase::SaveNodeFile(*m_node, path, m_doc, options, error);
        }
        case SaveKind::ProjectIni: {
            ProfileFile ini = ProfileFile::Load(path);
            for (int i = 0; i < 50; ++i)
                ini.WriteString(QStringLiteral("Files %1").arg(i), QStringLiteral("Count"), value);
            return ini.Save(error);
        }
        case SaveKind::AppProfile: {
            AppProfile profile = AppProfile::AtPath(path);
            const bool ok = profile.WriteProfileString(QStringLiteral("DrawAttr"),
                                                       QStringLiteral("Value"), value);
            if (!ok && error) *error = profile.LastError();
            return ok;
        }
    }
    return false;
}
