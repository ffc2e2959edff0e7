// Takes the README's screenshots of both windows under a dark desktop colour
// scheme: builds the main window with the Fusion style and a dark palette,
// as a desktop with a dark scheme gives them, types a few formulas and
// "data", and saves the main window and the element list window as PNG.
//
//   zelk_dark_screenshots OUT-FOLDER
//
// Run it in a folder that holds MW.DAT (tools/screenshots.sh does). It
// writes zelk-dark.png and board-dark.png into OUT-FOLDER.

#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QPixmap>
#include <QStyleFactory>
#include <QTest>

#include "board/board.h"
#include "common/shared.h"
#include "console/text_area.h"
#include "console/zelk_window.h"

namespace {

QPalette DarkPalette()
{
    QPalette dark;
    const QColor window(45, 45, 48);
    const QColor text(230, 230, 230);
    for (const auto role : {QPalette::Window, QPalette::Button, QPalette::AlternateBase, QPalette::ToolTipBase})
        dark.setColor(role, window);
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
        dark.setColor(role, text);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    return dark;
}

bool Save(QWidget* window, const QString& file)
{
    if (window->grab().save(file, "PNG"))
        return true;
    std::fprintf(stderr, "zelk_dark_screenshots: cannot write %s\n", qPrintable(file));
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelk_dark_screenshots OUT-FOLDER\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(DarkPalette());
    const QDir out(QString::fromLocal8Bit(argv[1]));

    zelk::Common common;
    zelk::Zelk window(common, zelk::Desktop{});
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    auto* console = window.findChild<zelk::TextArea*>(QStringLiteral("Text1"));
    for (const char* line : {"CuSO4+5H2O", "Ca(OH)2", "*2"}) {
        QTest::keyClicks(console, QString::fromLatin1(line));
        QTest::keyClick(console, Qt::Key_Return);
    }
    QTest::qWait(300);
    if (!Save(&window, out.filePath(QStringLiteral("zelk-dark.png"))))
        return 1;

    QTest::keyClicks(console, QStringLiteral("data"));
    QTest::keyClick(console, Qt::Key_Return);
    auto* board = window.findChild<zelk::Board*>();
    if (board == nullptr || !QTest::qWaitForWindowExposed(board))
        return 1;
    QTest::qWait(300);
    return Save(board, out.filePath(QStringLiteral("board-dark.png"))) ? 0 : 1;
}
