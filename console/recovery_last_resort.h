#pragma once
// The last resort of the window's console: an exception that nothing
// catches (out of memory anywhere in the window, on any thread) ends the
// program through std::terminate, which would lose the console with no
// save file and no recovery copy. While a LastResort lives, that end first
// writes an emergency copy of the console into the user's state folder
// (console/recovery_file.h), which the next start in the folder offers, and
// says so on standard error: out of memory ends the program with status 1,
// any other exception as before, by SIGABRT.

#include <cstddef>

class QPlainTextEdit;
class QWidget;

namespace zelk {

class LastResort {
public:
    // Guards the console of `window` (its text area "Text1").
    explicit LastResort(QWidget& window);
    ~LastResort();
    LastResort(const LastResort&) = delete;
    LastResort& operator=(const LastResort&) = delete;

    // Memory kept aside for the end: given back to the heap before the copy
    // is written, when there may be none left for it.
    static constexpr std::size_t kReserve = std::size_t{32} << 20;
};

}  // namespace zelk
