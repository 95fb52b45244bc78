#pragma once
// Starts a program with its parameters while the screens are emulated. The
// parameters are split into an argument list; no shell ever sees them.

#include <QString>
#include <QStringList>
#include <optional>

#include "forms/command.h"

class CRunProgramCommand final : public CCommand {
public:
    CRunProgramCommand() : CCommand(kCmdRunProgram) {}

    void Execute(CCtl& form) override;
    void Read(BinaryReader& r, CCtl* form) override;
    void WriteBody(BinaryWriter& w) const override;
    void ToParams(std::vector<ActionParam>& params) const override;
    void FromParams(std::span<const ActionParam> params) override;
    std::unique_ptr<CCommand> Clone() const override {
        return std::unique_ptr<CCommand>(new CRunProgramCommand(*this));
    }

    // Absent texts are stored with count 0, present ones (empty too) with
    // their length plus one.
    const std::optional<QString>& Program() const { return m_program; }
    void SetProgram(std::optional<QString> program) { m_program = std::move(program); }
    const std::optional<QString>& Parameters() const { return m_parameters; }
    void SetParameters(std::optional<QString> parameters) { m_parameters = std::move(parameters); }

    // The parameter text as arguments: split at blanks, double quotes group,
    // backslashes are kept as they are.
    static QStringList SplitParameters(const QString& parameters);

private:
    std::optional<QString> m_program;
    std::optional<QString> m_parameters;
};
