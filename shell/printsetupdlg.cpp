#include "shell/printsetupdlg.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/ui/stringtable.h"

namespace {

// Offered when a printer tells no sizes of its own.
const QPageSize::PageSizeId kCommonSizes[] = {
    QPageSize::A3,     QPageSize::A4,    QPageSize::A5,        QPageSize::B5,
    QPageSize::Letter, QPageSize::Legal, QPageSize::Executive, QPageSize::Tabloid,
};

QPrinterInfo PrinterNamed(const QString& name) {
    return name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
}

}  // namespace

std::optional<QPageSize> PageSizeOfKey(const QString& key) {
    if (key.isEmpty()) return std::nullopt;
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
        const auto size = QPageSize::PageSizeId(id);
        if (size != QPageSize::Custom &&
            QPageSize::key(size).compare(key, Qt::CaseInsensitive) == 0)
            return QPageSize(size);
    }
    return std::nullopt;
}

void ApplyPrinterSetup(QPrinter& printer, const PrinterSetup& setup) {
    if (!setup.printer.isEmpty() && !QPrinterInfo::printerInfo(setup.printer).isNull())
        printer.setPrinterName(setup.printer);
    if (const auto paper = PageSizeOfKey(setup.paper)) printer.setPageSize(*paper);
    printer.setPageOrientation(setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

CPrintSetupDlg::CPrintSetupDlg(PrinterSetup setup, const CStringTable* strings)
    : m_setup(std::move(setup)), m_strings(strings) {}

QString CPrintSetupDlg::Text(uint32_t id, const char* english) const {
    const QString text = m_strings ? m_strings->Text(id) : QString();
    return text.isEmpty() ? QString::fromUtf8(english) : text;
}

QList<QPageSize> CPrintSetupDlg::PaperSizes(const QString& printer) {
    const QPrinterInfo info = PrinterNamed(printer);
    QList<QPageSize> sizes = info.isNull() ? QList<QPageSize>() : info.supportedPageSizes();
    if (sizes.isEmpty())
        for (const QPageSize::PageSizeId id : kCommonSizes) sizes << QPageSize(id);
    return sizes;
}

QPageSize CPrintSetupDlg::ShownPaper(const PrinterSetup& setup) {
    const QList<QPageSize> sizes = PaperSizes(setup.printer);
    if (const auto own = PageSizeOfKey(setup.paper))
        for (const QPageSize& s : sizes)
            if (s.isEquivalentTo(*own)) return s;
    const QPrinterInfo info = PrinterNamed(setup.printer);
    if (!info.isNull() && info.defaultPageSize().isValid()) return info.defaultPageSize();
    return QPageSize(QPageSize::A4);
}

bool CPrintSetupDlg::ExecWidget(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(DialogName());
    dialog.setWindowTitle(Text(kIdsCaption, "Print Setup"));
    auto* layout = new QVBoxLayout(&dialog);

    auto* printerBox = new QGroupBox(Text(kIdsPrinter, "Printer"), &dialog);
    auto* printerForm = new QFormLayout(printerBox);
    auto* printers = new QComboBox(printerBox);
    printers->setObjectName(QStringLiteral("Printer"));
    printers->addItem(Text(kIdsDefaultPrinter, "Default printer"), QString());
    for (const QString& name : QPrinterInfo::availablePrinterNames()) printers->addItem(name, name);
    // A printer that has gone stays chosen until another is.
    if (!m_setup.printer.isEmpty() && printers->findData(m_setup.printer) < 0)
        printers->addItem(m_setup.printer, m_setup.printer);
    printers->setCurrentIndex(std::max(0, printers->findData(m_setup.printer)));
    printerForm->addRow(Text(kIdsName, "Name:"), printers);
    layout->addWidget(printerBox);

    auto* paperBox = new QGroupBox(Text(kIdsPaper, "Paper"), &dialog);
    auto* paperForm = new QFormLayout(paperBox);
    auto* papers = new QComboBox(paperBox);
    papers->setObjectName(QStringLiteral("Paper"));
    paperForm->addRow(Text(kIdsSize, "Size:"), papers);
    layout->addWidget(paperBox);
    const auto fillPapers = [papers](const PrinterSetup& setup) {
        papers->clear();
        const QPageSize shown = ShownPaper(setup);
        for (const QPageSize& size : PaperSizes(setup.printer)) {
            papers->addItem(size.name(), size.key());
            if (size.isEquivalentTo(shown)) papers->setCurrentIndex(papers->count() - 1);
        }
    };
    fillPapers(m_setup);
    QObject::connect(printers, &QComboBox::currentIndexChanged, papers, [=] {
        PrinterSetup chosen;
        chosen.printer = printers->currentData().toString();
        chosen.paper = papers->currentData().toString();
        fillPapers(chosen);
    });

    auto* orientationBox = new QGroupBox(Text(kIdsOrientation, "Orientation"), &dialog);
    auto* orientationLayout = new QVBoxLayout(orientationBox);
    auto* portrait = new QRadioButton(Text(kIdsPortrait, "Portrait"), orientationBox);
    portrait->setObjectName(QStringLiteral("Portrait"));
    auto* landscape = new QRadioButton(Text(kIdsLandscape, "Landscape"), orientationBox);
    landscape->setObjectName(QStringLiteral("Landscape"));
    orientationLayout->addWidget(portrait);
    orientationLayout->addWidget(landscape);
    (m_setup.landscape ? landscape : portrait)->setChecked(true);
    layout->addWidget(orientationBox);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    if (dialog.exec() != QDialog::Accepted) return false;
    m_setup.printer = printers->currentData().toString();
    m_setup.paper = papers->currentData().toString();
    m_setup.landscape = landscape->isChecked();
    return true;
}
