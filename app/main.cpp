// The editor's start-up comes with the shell; until then the program only
// tells what it is.
#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("skenvar"));
    QMessageBox::information(nullptr, QStringLiteral("skenvar"),
                             QStringLiteral("The editor's main window is not built yet."));
    return 0;
}
