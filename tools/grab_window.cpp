// Saves the picture of one X window as a PNG file, for the screenshots of
// the README:
//
//   zelk_grab_window WINDOW-ID OUT.png
//
// WINDOW-ID is the number xdotool or xwininfo gives (decimal or 0x hex).

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zelk_grab_window WINDOW-ID OUT.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    bool ok = false;
    const WId window = QString::fromLocal8Bit(argv[1]).toULongLong(&ok, 0);
    if (!ok || window == 0) {
        std::fprintf(stderr, "zelk_grab_window: \"%s\" is no window id\n", argv[1]);
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap picture = screen ? screen->grabWindow(window) : QPixmap();
    if (picture.isNull()) {
        std::fprintf(stderr, "zelk_grab_window: cannot grab window %s\n", argv[1]);
        return 1;
    }
    if (!picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "zelk_grab_window: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
