// Resume, save, paste and Enter of one big console in the real main window,
// each in a fresh window and working folder. Prints "NAME MS" for each and
// the peak memory of the process:
//
//   resume   Resume of the save file to the first paint after its load ended
//   stall    the longest the event loop did not turn during that Resume: how
//            long a quit signal or a close may wait at worst
//   save     closing the window with its save (after a Resume)
//   paste    Ctrl+V of the same text into an empty console, to its paint;
//            paste_stall as stall
//   bare_paste  the same text put into a bare QPlainTextEdit of the same
//            size, in pieces of 256 Ki characters from the last to the
//            first as the console puts a big text in, to its paint: what
//            the text widget itself needs
//   again    with "again": a second Resume of the same file, over the
//            console the first one gave (the text it replaces taken away);
//            again_stall as stall
//   enter    Enter at the end of the resumed console, to its paint
//
//   zelk_large_text_bench lines|line BYTES [again]
//
// "lines" is a console of formula lines of 80 characters (CR LF line
// breaks), "line" one line of BYTES without a blank (the worst case for
// word wrapping). Run by bench/large_text_speed.sh.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include "bench/formula_console.h"
#include "common/shared.h"
#include "console/large_text.h"
#include "console/text_area.h"
#include "console/zelk_window.h"
#include "runtime/data_dir.h"
#include "runtime/files.h"
#include "runtime/memory.h"

namespace {

namespace fs = std::filesystem;

double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// The longest gap between two turns of the event loop while it runs.
class Stall {
public:
    Stall()
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, Ms(since_));
            since_.start();
        });
        since_.start();
        timer_.start();
    }
    // Until now: a work that ends without a turn of the event loop counts.
    double Longest() const { return std::max(longest_, Ms(since_)); }

private:
    QTimer timer_;
    QElapsedTimer since_;
    double longest_ = 0;
};

struct Window {
    Window()
    {
        window = std::make_unique<zelk::Zelk>(common, zelk::Desktop{});
        window->show();
        text = window->findChild<zelk::TextArea*>(QStringLiteral("Text1"));
        resume = window->findChild<QPushButton*>(QStringLiteral("Command2"));
        large = window->findChild<zelk::LargeText*>(QStringLiteral("LargeText"));
        if (text == nullptr || resume == nullptr || large == nullptr) {
            std::fprintf(stderr, "zelk_large_text_bench: the window's controls were not found\n");
            std::exit(1);
        }
        text->setFocus();
        Settle();
    }
    // Clicks Resume and waits for its load to end; gives the longest the
    // event loop did not turn meanwhile.
    double Resume() const
    {
        const Stall stall;
        resume->click();
        WhileLoading();
        return stall.Longest();
    }
    // Until a stepwise load has ended, then the first paint.
    void Settle() const
    {
        WhileLoading();
        QCoreApplication::processEvents();
        text->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    // Turns the event loop until a stepwise load has ended, one batch of
    // events at a time: processEvents with a time limit goes on for all of
    // it while any event is pending, and the stall timer always is one (a
    // load that ended early in such a call counted up to 50 ms more).
    void WhileLoading() const
    {
        while (large->Loading())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    zelk::Common common;
    std::unique_ptr<zelk::Zelk> window;
    zelk::TextArea* text = nullptr;
    QPushButton* resume = nullptr;
    zelk::LargeText* large = nullptr;
};

}  // namespace

int main(int argc, char** argv)
{
    zelk::KeepLargeBlocksInHeap();  // as the program does
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: zelk_large_text_bench lines|line BYTES [again]\n");
        return 2;
    }
    const bool oneLine = std::string(argv[1]) == "line";
    const bool again = argc > 3 && std::string(argv[3]) == "again";
    const auto bytes = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
    const std::optional<std::string> mwDat = zelk::FindDataFile("MW.DAT");
    if (!mwDat) {
        std::fprintf(stderr, "zelk_large_text_bench: the shipped MW.DAT was not found (set ZELK_DATA_DIR)\n");
        return 1;
    }
    std::string tmpl = (fs::temp_directory_path() / "zelk-large-bench-XXXXXX").string();
    const fs::path folder = ::mkdtemp(tmpl.data());
    fs::copy_file(*mwDat, folder / "MW.DAT");
    fs::current_path(folder);
    const std::string console = zelk::bench::FormulaConsole(oneLine, bytes, "\r\n");
    QElapsedTimer t;
    {
        (void)zelk::WriteFileAtomic("Zelk.$$$", console);
        Window w;
        t.start();
        double stalled = w.Resume();
        w.Settle();
        std::printf("resume %.1f\n", Ms(t));
        std::printf("stall %.1f\n", stalled);
        if (again) {
            t.start();
            stalled = w.Resume();
            w.Settle();
            std::printf("again %.1f\n", Ms(t));
            std::printf("again_stall %.1f\n", stalled);
        }
        w.text->moveCursor(QTextCursor::End);
        t.start();
        QTest::keyClick(w.text, Qt::Key_Return);
        w.Settle();
        std::printf("enter %.1f\n", Ms(t));
        t.start();
        w.window->close();
        std::printf("save %.1f\n", Ms(t));
    }
    {
        Window w;
        QApplication::clipboard()->setText(QString::fromStdString(console));
        t.start();
        double stalled = 0;
        {
            const Stall stall;
            QTest::keyClick(w.text, Qt::Key_V, Qt::ControlModifier);
            w.WhileLoading();
            stalled = stall.Longest();
        }
        w.Settle();
        std::printf("paste %.1f\n", Ms(t));
        std::printf("paste_stall %.1f\n", stalled);
    }
    {
        Window w;  // for the same size and font
        QPlainTextEdit bare;
        bare.setFont(w.text->font());
        bare.resize(w.text->size());
        bare.show();
        QCoreApplication::processEvents();
        const QString text = zelk::ToWidgetText(std::string_view(console));
        constexpr qsizetype kPiece = qsizetype{256} * 1024;
        t.start();
        QTextCursor at(bare.document());
        at.beginEditBlock();
        for (qsizetype rest = text.size(); rest > 0;) {
            qsizetype begin = std::max<qsizetype>(rest - kPiece, 0);
            begin = begin > 0 ? text.lastIndexOf(u'\n', begin - 1) + 1 : 0;
            at.setPosition(0);
            at.insertText(QStringView(text).sliced(begin, rest - begin).toString());
            rest = begin;
        }
        at.endEditBlock();
        QCoreApplication::processEvents();
        bare.viewport()->repaint();
        QCoreApplication::processEvents();
        std::printf("bare_paste %.1f\n", Ms(t));
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_kib %ld\n", usage.ru_maxrss);
    fs::current_path("/");
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
