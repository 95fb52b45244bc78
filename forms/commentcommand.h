#pragma once
// Asks the operator for a comment and writes it into the channel base's log.

#include "forms/command.h"

class CCommentCommand final : public CCommand {
public:
    CCommentCommand() : CCommand(kCmdComment) {}
    void Execute(CCtl& form) override;
    std::unique_ptr<CCommand> Clone() const override {
        return std::unique_ptr<CCommand>(new CCommentCommand(*this));
    }
};
