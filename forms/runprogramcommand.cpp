/*
 * Keeps a program name and a parameter text and starts the program when the command is executed.
 * The texts come from the record through Read or from the editor through FromParams; Execute asks
 * the operator and then gives the name and the split parameters to the command host. An absent
 * text differs from an empty one in the record, but not in the editor's parameter list.
 */
#include "forms/runprogramcommand.h"

#include <QProcess>

#include "items/commandhost.h"
#include "items/ctl.h"
#include "platform/ui/prompts.h"
#include "platform/io/recordstrings.h"

namespace {

std::optional<QString> ReadText(BinaryReader& r) {
    // The place of the count, so that a failure is reported where the text begins and not after
    // its length.
    const qint64 at = r.Pos();
    const uint16_t n = r.U16();
    if (n == 0) return std::nullopt;
    // The characters must be there before anything is made of them.
    if (qint64(n) * (r.Format().IsUtf16() ? 2 : 1) > r.Remaining())
        r.FailAt(at,
                 QStringLiteral("program text of %1 characters runs past the data (%2 bytes left)")
                     .arg(n)
                     .arg(r.Remaining()));
    return ReadFixedString(r, n);
}

void WriteText(BinaryWriter& w, const std::optional<QString>& text) {
    if (!text)
        w.U16(0);
    else
        WriteCountedString(w, *text, true, true);
}

}  // namespace

void CRunProgramCommand::Execute(CCtl& form) {
    IItemContext& ctx = form.Context();
    ICommandHost* host = ctx.CommandHost();
    if (!host || !ctx.IsEmulating() || !m_program || m_program->isEmpty()) return;
    // The operator sees which program is started before it starts; with
    // nobody to ask, nothing starts.
    IPrompts* prompts = host->Prompts();
    if (!prompts ||
        prompts->Message(QStringLiteral("Run the program \"%1\"?").arg(*m_program), QString(),
                         PromptButtons::OkCancel, PromptIcon::Question) != PromptAnswer::Ok)
        return;
    // Absent parameters count as an empty text, which splits into no arguments.
    host->StartProgram(*m_program, SplitParameters(m_parameters.value_or(QString())));
}

QStringList CRunProgramCommand::SplitParameters(const QString& parameters) {
    // For example, -f "my file.txt" gives two arguments, -f and my file.txt.
    return QProcess::splitCommand(parameters);
}

void CRunProgramCommand::Read(BinaryReader& r, CCtl*) {
    m_program = ReadText(r);
    m_parameters = ReadText(r);
}

void CRunProgramCommand::WriteBody(BinaryWriter& w) const {
    WriteText(w, m_program);
    WriteText(w, m_parameters);
}

void CRunProgramCommand::ToParams(std::vector<ActionParam>& params) const {
    params.push_back(ActionParam::Text(m_program.value_or(QString())));
    params.push_back(ActionParam::Text(m_parameters.value_or(QString())));
}

void CRunProgramCommand::FromParams(std::span<const ActionParam> params) {
    // An empty text from the editor is no text.
    auto text = [&](size_t i) -> std::optional<QString> {
        // A list with fewer than two parameters is accepted; the missing place reads as absent.
        if (i >= params.size() || params[i].text.isEmpty()) return std::nullopt;
        return params[i].text;
    };
    m_program = text(0);
    m_parameters = text(1);
}
