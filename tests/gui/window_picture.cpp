// Takes the picture of an X window, for the scripts that drive the real
// program: window_picture WINDOW FILE, WINDOW an X window id (decimal, as
// xdotool prints it, or 0 for the whole screen), FILE a .png or .ppm file.
// Exits 1 when the picture cannot be taken or written.

#include <cstdio>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_picture WINDOW FILE\n");
        return 2;
    }
    const WId window = QString::fromLocal8Bit(argv[1]).toULongLong();
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(window);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "window_picture: no picture of window %s written to %s\n", argv[1], argv[2]);
        return 1;
    }
    return 0;
}
