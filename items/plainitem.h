#pragma once
// A form of a kind that has no class of its own (the "Local Window" and
// "Bipositional Graphic Alarms" names, codes outside the form table): the
// common record part only, kept under the kind code it was made for, so that
// it is written back as it was read.

#include "items/skvitem.h"

class CPlainItem : public CSkvItem {
public:
    explicit CPlainItem(ItemKind kind, IItemContext* ctx = nullptr) : CSkvItem(ctx), m_kind(kind) {}

    ItemKind GetKind() const override { return m_kind; }
    std::unique_ptr<CSkvItem> Clone() const override;

private:
    ItemKind m_kind;
};
