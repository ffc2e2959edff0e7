// The least a window with the same controls as Zelk's costs to start: a
// 332 × 212 pixel window with a plain text area and four buttons, nothing
// loaded, nothing laid out by rule. Start-up figures of the real window are
// compared with this one.

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Baseline window"));
    window.resize(332, 212);
    auto* text = new QPlainTextEdit(&window);
    text->setGeometry(0, 0, 313, 169);
    const char* captions[] = {"Data", "?", "Resume", "CLR"};
    const int lefts[] = {8, 56, 200, 264};
    const int widths[] = {41, 25, 57, 41};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(captions[i]), &window);
        b->setGeometry(lefts[i], 176, widths[i], 25);
    }
    window.show();
    return QApplication::exec();
}
