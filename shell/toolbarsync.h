#pragma once
// Which tool and variant of the form toolbars a selected form was made
// with, so that the toolbar can show it. Forms of kinds the editor cannot
// make yet, and variant 0, give nothing.

#include <optional>

class CSkvItem;

struct ToolbarChoice {
    bool dynamicBar = false;
    int tool = 0;
    int variant = 0;
    friend bool operator==(const ToolbarChoice&, const ToolbarChoice&) = default;
};

std::optional<ToolbarChoice> ToolbarChoiceOf(const CSkvItem& form);
