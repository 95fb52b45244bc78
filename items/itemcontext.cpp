/*
 * Supplies the context for forms that have no editor behind them: fixed answers, no windows and no
 * channels. Only Warn has an effect, passing its message to the load notes or the log.
 */
#include "items/itemcontext.h"

#include <QDebug>

#include "items/loadnotes.h"

namespace {
class DefaultItemContext final : public IItemContext {
public:
    bool IsEmulating() const override { return false; }
    bool HasCommandRight(uint32_t) const override { return true; }
    int32_t OperatorId() const override { return 0; }
    bool IsFirstDistributionPass() const override { return false; }
    int HitTolerance() const override { return 5; }
    uint16_t NearestPaletteIndex(COLORREF) const override { return 0; }
    std::optional<LOGFONT> CurrentWindowFont() const override { return std::nullopt; }
    IChannelAccess* Channels() override { return nullptr; }
    void WarnMissingChannels() override {}
    void Warn(const QString& message) override {
        // The message is logged only when LoadNotes does not take it, so it is not told twice.
        if (!LoadNotes::NoteWarning(message)) qWarning().noquote() << message;
    }
    void MessageBeep() override {}
    WindowKind WindowKindOf(WindowId) const override { return WindowKind::None; }
    void InvalidateScreenRect(WindowId, const CRect&) override {}
    void InvalidateWindow(WindowId) override {}
    WindowId ActiveViewId() const override { return 0; }
    bool IsFrameClosing() const override { return false; }
};
}  // namespace

IItemContext* IItemContext::Default() {
    // Built once on the first call and shared by every caller, so nobody may delete it.
    static DefaultItemContext context;
    return &context;
}
