#include "items/winctl.h"

CWinCtl::CWinCtl(IItemContext* ctx) : CCtl(ctx) {
    SetColorIndex(true, 15, false);
    if (const std::optional<LOGFONT> font = Context().CurrentWindowFont()) m_windowFont = *font;
}

CWinCtl::~CWinCtl() = default;

std::unique_ptr<CSkvItem> CWinCtl::Clone() const {
    auto copy = std::make_unique<CWinCtl>(&Context());
    copy->CopyFrom(*this);
    return copy;
}
