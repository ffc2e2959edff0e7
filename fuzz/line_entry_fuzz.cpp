// Console line entry on any console text and caret.
//
// Input: 2 bytes of caret position, 4 bytes of the previous result, then
// the console text. The commands do nothing here, except "xchg", which
// loads element files from the (private) working folder.
// Checks: an empty console is left alone; otherwise the text before the
// caret is kept and nothing after it; the evaluated line is the one that
// ends at the caret, cut by the line-break rule step by step; a formula
// line appends CR LF, "= " and the stored value as text, which reads back as
// that value, and puts the caret at the end; a command appends nothing and
// keeps the previous result.

#include <unistd.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/shared.h"
#include "console/commands.h"
#include "console/console_text.h"
#include "console/line_entry.h"
#include "elements/loaddat.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_folder.h"
#include "runtime/text.h"
#include "tests/support/null_console.h"

namespace {

using namespace zelk;

using test::NoCommandActions;
using test::QuietSurface;

// Works in a private folder holding two element files, so that "xchg" with
// a plain name has something to load and nothing else to reach.
void EnterFolder()
{
    static const bool done = [] {
        fuzz::EnterPrivateFolder("zelk-fuzz-entry", {{"MW.DAT", "H,1,1.0080\r\nO,8,15.999\r\nNa,11,22.990\r\nCl,17,35.45\r\n"},
                                                     {"e.dat", "Xx,1,7\r\n"}});
        return true;
    }();
    (void)done;
}

std::string CurrentLineByTheSteps(std::string line)
{
    for (std::size_t p; (p = line.find('\r')) != std::string::npos;)
        line = p + 2 <= line.size() ? line.substr(p + 2) : std::string();
    return line;
}

}  // namespace

namespace {
// The seven significant digits and the exponent of |x|, correctly rounded.
std::string Seven(double x)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 6);
    return {buf, res.ptr};
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    EnterFolder();
    fuzz::Input in(data, size);
    const auto caret = static_cast<std::size_t>(in.Take<std::uint16_t>());
    auto bits = in.Take<std::uint32_t>();
    float previous;
    std::memcpy(&previous, &bits, sizeof previous);
    if (!std::isfinite(previous))
        previous = 1.0F;
    const std::string text(in.Rest());

    const std::string before = text.substr(0, std::min(caret, text.size()));
    const Recognised word = Recognise(CurrentLineByTheSteps(before));
    // "xchg" names a file; only plain names of the private folder are tried.
    if (word.word == Keyword::Xchg && word.argument.find('/') != std::string::npos)
        return 0;

    static const Common loaded = fuzz::LoadedFromFolder(4);
    Common common = loaded;
    QuietSurface surface;
    NoCommandActions actions;
    common.LastValue = previous;
    StringConsole console(text, caret);
    Evaluator evaluator;
    const EnterOutcome outcome = PressEnter(console, common, surface, actions, evaluator);

    if (text.empty()) {
        ZELK_FUZZ_CHECK(outcome == EnterOutcome::Nothing);
        ZELK_FUZZ_CHECK(console.Text().empty());
        ZELK_FUZZ_CHECK(std::bit_cast<std::uint32_t>(common.LastValue) == std::bit_cast<std::uint32_t>(previous));
        return 0;
    }
    const std::string after = console.Text();
    ZELK_FUZZ_CHECK(after.compare(0, before.size(), before) == 0);
    ZELK_FUZZ_CHECK(common.CurLine == CurrentLineByTheSteps(before));
    ZELK_FUZZ_CHECK(std::isfinite(common.LastValue));
    if (outcome == EnterOutcome::Evaluated) {
        ZELK_FUZZ_CHECK(after == before + "\r\n" + ResultLine(common.LastValue));
        ZELK_FUZZ_CHECK(console.SelStart() == after.size());
        // The result shows the value to seven significant digits: read back,
        // it rounds to the same seven digits as the value itself.
        ZELK_FUZZ_CHECK(Seven(Val(after.substr(before.size() + 4))) == Seven(common.LastValue));
    } else {
        ZELK_FUZZ_CHECK(outcome == EnterOutcome::Command);
        ZELK_FUZZ_CHECK(word.word != Keyword::None);
        ZELK_FUZZ_CHECK(after == before);
        ZELK_FUZZ_CHECK(std::bit_cast<std::uint32_t>(common.LastValue) == std::bit_cast<std::uint32_t>(previous));
    }
    return 0;
}
