// zelk-cli's batch runs on any session, with one job and with several.
//
// Input: 1 byte for the number of jobs, 1 for the size of the runs of
// lines, 1 for the size of the reads, 1 for the output buffer, 1 for how
// often the input says it has nothing ready, 1 for the format (tsv or json
// in bit 0) and --strict (bit 1), then the session. "xchg" loads element files from the
// (private) working folder.
// Checks: a run with one job, and one with several jobs cut into tiny chunks,
// both write exactly the result lines, the messages and the exit status of
// the lines given one by one to the console's functions; in the tsv and
// json formats (with the composition carried), the runs with one and with
// several jobs write the same bytes, one row per line, and every json row
// parses.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "batch/run.h"
#include "batch/session.h"
#include "batch/streams.h"
#include "tests/batch/string_streams.h"
#include "elements/loaddat.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_folder.h"
#include "tests/batch/line_by_line.h"

namespace {

using namespace zelk;

// Works in a private folder holding element files, so that "xchg" with a
// plain name has something to load (or to load nothing from) and nothing
// else to reach.
void EnterFolder()
{
    static const bool done = [] {
        fuzz::EnterPrivateFolder("zelk-fuzz-batch", {{"MW.DAT", "H,1,1.0080\r\nO,8,15.999\r\nNa,11,22.990\r\nCl,17,35.45\r\n"},
                                                     {"e.dat", "Xx,1,7\r\nX,0,3\r\nH,1,2\r\n"},
                                                     {"z.dat", "; no records\r\n"}});
        return true;
    }();
    (void)done;
}

batch::Outcome RunOn(const Common& start, const std::string& text, const batch::Settings& s, std::size_t piece,
                     unsigned idleEvery, std::string& results, std::string& messages)
{
    Common common = start;
    batch::StringInput in(text, piece, idleEvery);
    batch::StringOutput r;
    batch::StringOutput m;
    batch::Outcome o = batch::Run(common, in, r, m, s);
    results = r.text;
    messages = m.text;
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    EnterFolder();
    fuzz::Input in(data, size);
    batch::Settings several;
    several.jobs = 2 + in.Take<std::uint8_t>() % 7;
    several.block = 1 + in.Take<std::uint8_t>() % 64;
    const std::size_t piece = 1 + in.Take<std::uint8_t>() % 32;
    several.flushAt = 1 + in.Take<std::uint8_t>() % 128;
    const unsigned idleEvery = in.Take<std::uint8_t>() % 4;
    const auto shape = in.Take<std::uint8_t>();
    const std::string text(in.Rest());

    // "xchg" names a file; only plain names of the private folder are tried.
    for (std::string_view line : test::CutLines(text)) {
        if (batch::KindOf(line) == batch::LineKind::Reload && Recognise(line).argument.find('/') != std::string::npos)
            return 0;
    }

    static const Common loaded = fuzz::LoadedFromFolder(4);
    const test::Answers want = test::LineByLine(loaded, text);

    std::string results;
    std::string messages;
    batch::Outcome one = RunOn(loaded, text, batch::Settings{}, 1 << 20, 0, results, messages);
    ZELK_FUZZ_CHECK(one.fault == batch::Outcome::Fault::None);
    ZELK_FUZZ_CHECK(results == want.results);
    ZELK_FUZZ_CHECK(messages == want.messages);
    ZELK_FUZZ_CHECK(one.Status() == want.status);

    batch::Outcome many = RunOn(loaded, text, several, piece, idleEvery, results, messages);
    ZELK_FUZZ_CHECK(many.fault == batch::Outcome::Fault::None);
    ZELK_FUZZ_CHECK(results == want.results);
    ZELK_FUZZ_CHECK(messages == want.messages);
    ZELK_FUZZ_CHECK(many.Status() == want.status);

    Common keep = loaded;
    keep.KeepComposition = true;
    batch::Settings rows;
    rows.show.format = shape % 2 == 0 ? batch::Format::Json : batch::Format::Tsv;
    rows.show.strict = (shape & 2) != 0;
    std::string oneRows;
    std::string oneMessages;
    one = RunOn(keep, text, rows, 1 << 20, 0, oneRows, oneMessages);
    ZELK_FUZZ_CHECK(one.fault == batch::Outcome::Fault::None);
    const std::vector<std::string_view> lines = test::CutLines(text);
    const std::vector<std::string_view> written = test::CutLines(oneRows);
    ZELK_FUZZ_CHECK(written.size() == lines.size());
    if (rows.show.format == batch::Format::Json) {
        for (std::string_view row : written)
            ZELK_FUZZ_CHECK(nlohmann::json::accept(row));
    }
    several.show = rows.show;
    many = RunOn(keep, text, several, piece, idleEvery, results, messages);
    ZELK_FUZZ_CHECK(many.fault == batch::Outcome::Fault::None);
    ZELK_FUZZ_CHECK(results == oneRows);
    ZELK_FUZZ_CHECK(messages == oneMessages);
    ZELK_FUZZ_CHECK(many.Status() == one.Status());
    return 0;
}
