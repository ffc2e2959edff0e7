#include "console/recovery_last_resort.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include "console/recovery_file.h"
#include "console/text_area.h"
#include "runtime/user_folder.h"

namespace zelk {

namespace {

QPlainTextEdit* gConsole = nullptr;
char* gReserve = nullptr;
std::terminate_handler gBefore = nullptr;
std::atomic<bool> gEnding{false};

// The console's text a block at a time, each converted on its own, so that
// the text is never copied whole: there may be little memory left.
class BlockPieces {
public:
    explicit BlockPieces(const QTextDocument& document) : block_(document.begin()) {}
    std::string_view Next()
    {
        for (;;) {
            if (std::string_view piece = pieces_ ? pieces_->Next() : std::string_view(); !piece.empty())
                return piece;
            pieces_.reset();
            if (!block_.isValid())
                return {};
            const bool breakBefore = started_;
            started_ = true;
            pieces_.emplace(block_.text());
            block_ = block_.next();
            if (breakBefore)
                return "\r\n";
        }
    }

private:
    QTextBlock block_;
    std::optional<ConsolePieces> pieces_;
    bool started_ = false;  // a block has been begun: the next is after a line break
};

std::string WorkingFolder()
{
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? std::string(".") : here.string();
}

[[noreturn]] void AtTerminate()
{
    if (gEnding.exchange(true))
        std::abort();  // a second end, or one from the copy itself
    std::free(gReserve);
    gReserve = nullptr;
    bool outOfMemory = false;
    std::string what = "an unexpected error";
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            what = "out of memory";
        } catch (const std::exception& e) {
            what = std::string("an unexpected error (") + e.what() + ")";
        } catch (...) {
        }
    }
    std::string kept = "there was no console to keep";
    if (gConsole != nullptr) {
        try {
            BlockPieces pieces(*gConsole->document());
            const Result<std::string> copy =
                WriteEmergencyCopy([&pieces] { return pieces.Next(); }, WorkingFolder(), DefaultStateFolder());
            kept = copy ? "the console is kept in the emergency copy \"" + *copy +
                              "\", which the next start in this folder offers to restore"
                        : "the console could not be kept: " + copy.error().message;
        } catch (...) {
            kept = "the console could not be kept: there was no memory left for it";
        }
    }
    std::fprintf(stderr, "zelk: the program ends: %s; %s\n", what.c_str(), kept.c_str());
    std::fflush(stderr);
    if (outOfMemory)
        ::_exit(1);
    std::abort();
}

}  // namespace

LastResort::LastResort(QWidget& window)
{
    gConsole = window.findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
    // Address space only: the pages are never touched, so they cost no
    // memory until they are given back.
    gReserve = static_cast<char*>(std::malloc(kReserve));
    gEnding = false;
    gBefore = std::set_terminate(AtTerminate);
}

LastResort::~LastResort()
{
    std::set_terminate(gBefore);
    gConsole = nullptr;
    std::free(gReserve);
    gReserve = nullptr;
}

}  // namespace zelk
