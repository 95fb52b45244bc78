#include "items/plainitem.h"

std::unique_ptr<CSkvItem> CPlainItem::Clone() const {
    auto copy = std::make_unique<CPlainItem>(m_kind, &Context());
    copy->CopyFrom(*this);
    return copy;
}
