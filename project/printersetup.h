#pragma once
// The printer setup of File > Print Setup, kept with the print settings:
// the printer's name (empty: the system's default), the paper as a page
// size key ("A4"; empty: the printer's own) and the orientation.

#include <QString>

struct PrinterSetup {
    QString printer;
    QString paper;
    bool landscape = false;
    bool operator==(const PrinterSetup&) const = default;
};
