// The start-up figure's baseline: a bare QMainWindow started the way the
// editor is (application, window shown, drawn once, quit).

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1024, 768);
    window.show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
