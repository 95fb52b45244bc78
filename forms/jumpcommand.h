#pragma once
// Opens the screen with its number in the current node, when the operator
// may see it.

#include "forms/command.h"

class CJumpCommand final : public CCommand {
public:
    CJumpCommand() : CCommand(kCmdJump) {}

    void Execute(CCtl& form) override;
    void Read(BinaryReader& r, CCtl*) override { m_screen = r.I32(); }
    void WriteBody(BinaryWriter& w) const override { w.I32(m_screen); }
    void WriteXml(XmlOut& out, const CCtl* form) const override;
    void ToParams(std::vector<ActionParam>& params) const override {
        params.push_back(ActionParam::Number(uint32_t(m_screen)));
    }
    void FromParams(std::span<const ActionParam> params) override {
        if (!params.empty()) m_screen = int32_t(params[0].number);
    }
    std::unique_ptr<CCommand> Clone() const override {
        return std::unique_ptr<CCommand>(new CJumpCommand(*this));
    }
    // The first pair with the command's number gives the new one; without
    // such a pair the command names no screen (-1).
    void RenumberScreens(std::span<const ScreenRenumber> table) override;

    int32_t Screen() const { return m_screen; }
    void SetScreen(int32_t number) { m_screen = number; }

private:
    int32_t m_screen = 0;
};
