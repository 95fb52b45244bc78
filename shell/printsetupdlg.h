#pragma once
// File > Print Setup: the printer, its paper and the orientation that
// printing uses. The dialog's state is the setup itself; its widget offers
// the printers the system knows (its default first) and their paper sizes.

#include <QList>
#include <QPageSize>
#include <QString>
#include <optional>

#include "platform/ui/prompts.h"
#include "project/svdoc.h"

class CStringTable;
class QPrinter;

class CPrintSetupDlg : public IModalDialog {
public:
    static constexpr uint32_t kIdsCaption = 23001;
    static constexpr uint32_t kIdsPrinter = 23002;
    static constexpr uint32_t kIdsName = 23003;
    static constexpr uint32_t kIdsDefaultPrinter = 23004;
    static constexpr uint32_t kIdsPaper = 23005;
    static constexpr uint32_t kIdsSize = 23006;
    static constexpr uint32_t kIdsOrientation = 23007;
    static constexpr uint32_t kIdsPortrait = 23008;
    static constexpr uint32_t kIdsLandscape = 23009;

    // strings may be null: the English texts stand.
    CPrintSetupDlg(PrinterSetup setup, const CStringTable* strings);

    QString DialogName() const override { return QStringLiteral("CPrintSetupDlg"); }
    bool ExecWidget(QWidget* parent) override;

    PrinterSetup& Setup() { return m_setup; }
    const PrinterSetup& Setup() const { return m_setup; }
    // The paper sizes offered for a printer (empty: the default one): the
    // printer's own, or the common sizes when it tells none.
    static QList<QPageSize> PaperSizes(const QString& printer);
    // The paper a setup shows: its own when offered, else the printer's
    // default, else A4.
    static QPageSize ShownPaper(const PrinterSetup& setup);

private:
    QString Text(uint32_t id, const char* english) const;

    PrinterSetup m_setup;
    const CStringTable* m_strings;
};

// The page size of a key ("A4", "Letter"); nullopt for none.
std::optional<QPageSize> PageSizeOfKey(const QString& key);
// The setup given to a printer about to print. A printer that is no longer
// there leaves the system's default; an unknown paper the printer's own.
void ApplyPrinterSetup(QPrinter& printer, const PrinterSetup& setup);
