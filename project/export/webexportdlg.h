#pragma once
// The dialog of the web viewer export: the pictures' folder, the archive
// tool and whether it packs the pictures, the applet's size, the page's
// title, the runtime object the applet shows and whether the page is the
// folder's index page. OK refuses settings that cannot be used, with a
// message, and stays open.

#include <QString>
#include <functional>

#include "platform/ui/prompts.h"
#include "project/export/webexport.h"

class CWebExportDlg : public IModalDialog {
public:
    // The dialog's texts, by string id.
    static constexpr uint32_t kIdsCaption = 22120;

    // prompts (observed) tells why OK was refused; text gives the string
    // table's texts (empty for none).
    CWebExportDlg(WebExportSettings settings, IPrompts* prompts,
                  std::function<QString(uint32_t)> text = {})
        : m_settings(std::move(settings)), m_prompts(prompts), m_text(std::move(text)) {}
    QString DialogName() const override { return QStringLiteral("CWebExportDlg"); }
    bool ExecWidget(QWidget* parent) override;

    WebExportSettings& Settings() { return m_settings; }
    const WebExportSettings& Settings() const { return m_settings; }
    // OK with these settings: true when they can be used (and are kept);
    // otherwise the reason is told and the dialog stays.
    bool OnOK(const WebExportSettings& entered);

    QString Text(uint32_t id) const;

private:
    WebExportSettings m_settings;
    IPrompts* m_prompts;
    std::function<QString(uint32_t)> m_text;
};
