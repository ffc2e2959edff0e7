// Whole-console work in the real main window on a big console, beside a bare
// QPlainTextEdit doing the same edit. Prints one line per figure, "NAME MS",
// each the median of the runs:
//
//   resume          Resume of the save file, to the first paint after it
//   save, destroy   closing the window (its save), then destroying it
//   close           both: closing with save to the end of the window
//   clr, clear      the CLR button and the word "clear" on the last line
//   enter_first     Enter at the end of the first line (the rest is dropped)
//   type_end        one typed character at the end
//   enter_end       Enter after a formula typed at the end
//   bare_*          the bare widget doing the same edit
//
//   zelk_window_bench CONSOLE_FILE [runs]
//
// CONSOLE_FILE is a console save file (CR LF line breaks); each run copies it
// into a fresh working folder with the shipped MW.DAT. The figures are for
// bench/window_speed.sh, which sets them beside the bare widget's.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <fcntl.h>
#include <unistd.h>

#include "common/shared.h"
#include "console/text_area.h"
#include "console/zelk_window.h"
#include "runtime/data_dir.h"
#include "runtime/files.h"

namespace {

namespace fs = std::filesystem;

void Paint(QWidget* viewport)
{
    QCoreApplication::processEvents();
    viewport->repaint();
    QCoreApplication::processEvents();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// A fresh working folder with the shipped element data and the console file
// as its save file; the process works in it while the object lives.
class Folder {
public:
    Folder(const std::string& mwDat, const std::string& console)
    {
        std::string tmpl = (fs::temp_directory_path() / "zelk-window-bench-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
        fs::copy_file(mwDat, path_ / "MW.DAT");
        fs::copy_file(console, path_ / "Zelk.$$$");
        previous_ = fs::current_path();
        fs::current_path(path_);
    }
    ~Folder()
    {
        fs::current_path(previous_);
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

private:
    fs::path path_;
    fs::path previous_;
};

// The real window, found through its controls' names as a user sees them.
struct Window {
    Window()
    {
        window = std::make_unique<zelk::Zelk>(common, zelk::Desktop{});
        window->show();
        text = window->findChild<zelk::TextArea*>(QStringLiteral("Text1"));
        clr = window->findChild<QPushButton*>(QStringLiteral("Command1"));
        resume = window->findChild<QPushButton*>(QStringLiteral("Command2"));
        if (text == nullptr || clr == nullptr || resume == nullptr) {
            std::fprintf(stderr, "zelk_window_bench: the window's controls were not found\n");
            std::exit(1);
        }
        text->setFocus();
        Paint(text->viewport());
    }
    void Resume()
    {
        resume->click();
        Paint(text->viewport());
    }
    zelk::Common common;
    std::unique_ptr<zelk::Zelk> window;
    zelk::TextArea* text = nullptr;
    QPushButton* clr = nullptr;
    QPushButton* resume = nullptr;
};

// The bare widget: the least a QPlainTextEdit needs for the same text.
struct Bare {
    explicit Bare(const std::string& console)
    {
        widget = std::make_unique<QPlainTextEdit>();
        widget->resize(330, 210);
        widget->show();
        Paint(widget->viewport());
        const std::string bytes = zelk::ReadWholeFile(console).value_or(std::string());
        std::string lf;
        lf.reserve(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\r') {
                lf += '\n';
                if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                    ++i;
            } else {
                lf += bytes[i];
            }
        }
        widget->setPlainText(QString::fromUtf8(lf.data(), static_cast<qsizetype>(lf.size())));
        widget->moveCursor(QTextCursor::End);
        widget->setFocus();
        Paint(widget->viewport());
    }
    // toRawText, one pass to CR LF, a write with fsync and a rename.
    void Save() const
    {
        const QByteArray u = widget->document()->toRawText().toUtf8();
        QByteArray b(u.size() + 2, Qt::Uninitialized);
        char* o = b.data();
        const char* p = u.constData();
        const char* e = p + u.size();
        while (p < e) {
            if (static_cast<unsigned char>(p[0]) == 0xE2 && e - p >= 3 && static_cast<unsigned char>(p[1]) == 0x80 &&
                static_cast<unsigned char>(p[2]) == 0xA9) {
                *o++ = '\r';
                *o++ = '\n';
                p += 3;
            } else {
                *o++ = *p++;
            }
        }
        *o++ = '\r';
        *o++ = '\n';
        b.resize(o - b.data());
        const int fd = ::open("bare.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return;
        for (qsizetype off = 0; off < b.size();) {
            const ssize_t n = ::write(fd, b.constData() + off, static_cast<std::size_t>(b.size() - off));
            if (n <= 0)
                break;
            off += n;
        }
        ::fsync(fd);
        ::close(fd);
        ::rename("bare.tmp", "bare.sav");
    }
    std::unique_ptr<QPlainTextEdit> widget;
};

void CaretToEndOfFirstLine(QPlainTextEdit* text)
{
    QTextCursor cursor(text->document());
    cursor.setPosition(text->document()->firstBlock().length() - 1);
    text->setTextCursor(cursor);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zelk_window_bench CONSOLE_FILE [runs]\n");
        return 2;
    }
    const std::string console = fs::absolute(argv[1]).string();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::optional<std::string> mwDat = zelk::FindDataFile("MW.DAT");
    if (!mwDat) {
        std::fprintf(stderr, "zelk_window_bench: the shipped MW.DAT was not found (set ZELK_DATA_DIR)\n");
        return 1;
    }

    std::map<std::string, std::vector<double>> times;
    QElapsedTimer t;
    // Times one step of a fresh window with the console resumed.
    auto onResumed = [&](const char* name, const std::function<void(Window&)>& prepare,
                         const std::function<void(Window&)>& step) {
        const Folder folder(*mwDat, console);
        Window w;
        w.Resume();
        prepare(w);
        t.start();
        step(w);
        Paint(w.text->viewport());
        times[name].push_back(Ms(t));
    };
    auto onBare = [&](const char* name, const std::function<void(Bare&)>& prepare,
                      const std::function<void(Bare&)>& step) {
        const Folder folder(*mwDat, console);
        Bare b(console);
        prepare(b);
        t.start();
        step(b);
        Paint(b.widget->viewport());
        times[name].push_back(Ms(t));
    };
    const auto nothing = [](auto&) {};
    const auto typeAtEnd = [](QPlainTextEdit* text, const QString& s) {
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, s);
    };

    for (int run = 0; run < runs; ++run) {
        {
            const Folder folder(*mwDat, console);
            Window w;
            t.start();
            w.Resume();
            times["resume"].push_back(Ms(t));
            t.start();
            w.window->close();
            times["save"].push_back(Ms(t));
            QElapsedTimer d;
            d.start();
            w.window.reset();
            QCoreApplication::processEvents();
            times["destroy"].push_back(Ms(d));
            times["close"].push_back(Ms(t));
        }
        onResumed("clr", nothing, [](Window& w) { w.clr->click(); });
        onResumed(
            "clear", [&](Window& w) { typeAtEnd(w.text, QStringLiteral("clear")); },
            [](Window& w) { QTest::keyClick(w.text, Qt::Key_Return); });
        onResumed(
            "enter_first", [](Window& w) { CaretToEndOfFirstLine(w.text); },
            [](Window& w) { QTest::keyClick(w.text, Qt::Key_Return); });
        onResumed(
            "type_end", [&](Window& w) { typeAtEnd(w.text, QString()); },
            [](Window& w) { QTest::keyClick(w.text, Qt::Key_H); });
        onResumed(
            "enter_end", [&](Window& w) { typeAtEnd(w.text, QStringLiteral("CuSO4+5H2O")); },
            [](Window& w) { QTest::keyClick(w.text, Qt::Key_Return); });

        // The bare widget: CLR and "clear" save and empty it; Enter drops
        // the rest of the text and adds a result line; typing inserts.
        const auto saveAndEmpty = [](Bare& b) {
            b.Save();
            b.widget->clear();
        };
        onBare("bare_clr", nothing, saveAndEmpty);
        onBare("bare_clear", nothing, saveAndEmpty);
        onBare(
            "bare_enter_first", [](Bare& b) { CaretToEndOfFirstLine(b.widget.get()); },
            [](Bare& b) {
                QTextCursor cursor = b.widget->textCursor();
                cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
                cursor.insertText(QStringLiteral("\n=  249.677\n"));
                b.widget->setTextCursor(cursor);
            });
        onBare("bare_type_end", nothing, [](Bare& b) { QTest::keyClick(b.widget.get(), Qt::Key_H); });
        onBare(
            "bare_enter_end", [&](Bare& b) { typeAtEnd(b.widget.get(), QStringLiteral("CuSO4+5H2O")); },
            [](Bare& b) {
                QTest::keyClick(b.widget.get(), Qt::Key_Return);
                b.widget->textCursor().insertText(QStringLiteral("=  249.677\n"));
            });
    }
    for (const auto& [name, values] : times)
        std::printf("%s %.1f\n", name.c_str(), Median(values));
    return 0;
}
