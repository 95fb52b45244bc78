#include "forms/jumpcommand.h"

#include "items/commandhost.h"
#include "items/ctl.h"

void CJumpCommand::Execute(CCtl& form) {
    ICommandHost* host = HostOf(form);
    if (!host) return;
    const std::optional<uint8_t> access = host->ScreenAccess(m_screen);
    if (!access || !host->HasScreenRight(*access)) return;
    host->OpenScreen(m_screen);
}

void CJumpCommand::WriteXml(XmlOut& out, const CCtl*) const {
    out.Printf("<%s %s=\"%d\" /> ", "WLK", "VAL", m_screen);
}

void CJumpCommand::RenumberScreens(std::span<const ScreenRenumber> table) {
    if (table.empty()) return;
    for (const ScreenRenumber& pair : table) {
        if (pair.oldNumber == uint32_t(m_screen)) {
            m_screen = int32_t(pair.newNumber);
            return;
        }
    }
    m_screen = -1;
}
