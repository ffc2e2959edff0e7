// The batch runs behind zelk-cli: lines cut from blocks, the command-word
// check, which lines read the previous result, runs on several threads
// against the plain line-by-line answers, pipes answered line by line, and
// faults of the streams.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "batch/line_reader.h"
#include "batch/rows.h"
#include "batch/run.h"
#include "batch/session.h"
#include "batch/streams.h"
#include "tests/batch/string_streams.h"
#include "formula/engine.h"
#include "tests/batch/line_by_line.h"
#include "tests/support/recording_surface.h"
#include "tests/support/sanitizers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_elements.h"
#include "tests/support/in_folder.h"

namespace zelk::batch {
namespace {

using test::Answers;
using test::LineByLine;

Common SampleCommon()
{
    Common c;
    c.ElemCount = static_cast<std::int16_t>(test::Fill(c.ElemDat, test::SampleElements()));
    return c;
}

struct Ran {
    std::string results;
    std::string messages;
    int status;
};

Ran RunOn(const std::string& input, const Settings& settings, std::size_t piece = 1 << 20, unsigned idleEvery = 0,
          Common common = SampleCommon())
{
    StringInput in(input, piece, idleEvery);
    StringOutput results;
    StringOutput messages;
    Outcome o = Run(common, in, results, messages, settings);
    return {results.text, messages.text, o.Status()};
}

// ---------------------------------------------------------------- lines

std::vector<std::string> ReadAll(const std::string& input, std::size_t block, std::size_t piece, unsigned idleEvery)
{
    StringInput in(input, piece, idleEvery);
    LineReader reader(in, block);
    std::vector<std::string> lines;
    for (;;) {
        std::string_view run;
        LineReader::Got got = reader.Next(run);
        if (got == LineReader::Got::Idle)
            continue;
        if (got != LineReader::Got::Lines)
            break;
        EXPECT_FALSE(run.empty());
        ForEachLine(run, [&](std::string_view line) { lines.emplace_back(line); });
    }
    return lines;
}

TEST(LineReader, cuts_lines_the_same_whatever_the_block_and_read_sizes)
{
    const std::vector<std::string> inputs = {
        "",
        "\n",
        "H2O\n",
        "H2O",                      // last line without LF
        "H2O\r\nNaCl\r\n",          // CR LF
        "a\rb\r\n\r\n\n",           // a lone CR stays in the line; empty lines
        "x\r",                      // a CR at the very end is a line end too
        "x\r\r\n",                  // only one CR goes
        "one\ntwo\nthree\nfour without end",
        std::string(5000, 'H') + "\n" + std::string(3, 'O') + "\n" + std::string(7000, 'C'),
        "\xEF\xBB\xBFH2O\r\nNaCl",      // a byte-order mark at the start goes
        "\xEF\xBB\xBF",
        "\xEF\xBB\xBF\n",
        "\xEF\xBBH\n",                 // half of one stays
        "a\n\xEF\xBB\xBF\n",           // and so does one after the start
    };
    for (const std::string& input : inputs) {
        std::vector<std::string> want;
        for (std::string_view l : test::CutLines(input))
            want.emplace_back(l);
        for (std::size_t block : {1, 2, 3, 7, 64, 1 << 20}) {
            for (std::size_t piece : {1, 2, 5, 1 << 20}) {
                for (unsigned idle : {0U, 2U, 3U}) {
                    EXPECT_EQ(ReadAll(input, block, piece, idle), want)
                        << "input " << testing::PrintToString(input.substr(0, 40)) << " block " << block
                        << " piece " << piece << " idle " << idle;
                }
            }
        }
    }
}

TEST(LineReader, hands_a_long_line_out_alone_and_goes_on_after_it)
{
    const std::string longLine(3 << 20, 'x');
    StringInput in(longLine + "\r\nshort\nlast", 1 << 16);
    LineReader reader(in, 1 << 16);
    std::string_view run;
    ASSERT_EQ(reader.Next(run), LineReader::Got::Lines);
    EXPECT_TRUE(run == longLine + "\r\n");
    std::vector<std::string> rest;
    for (LineReader::Got got; (got = reader.Next(run)) != LineReader::Got::End;) {
        ASSERT_EQ(got, LineReader::Got::Lines);
        ForEachLine(run, [&](std::string_view l) { rest.emplace_back(l); });
    }
    EXPECT_EQ(rest, (std::vector<std::string>{"short", "last"}));
}

// ---------------------------------------------------------------- the command-word check

TEST(MayBeCommand, agrees_with_the_recogniser_on_every_keyword_case_and_leading_byte)
{
    const std::vector<std::string> words = {"help", "clear", "clr", "resume", "data", "web", "calc", "edit", "xchg"};
    std::vector<std::string> lines;
    for (const std::string& w : words) {
        // Every mix of capitals, whole and cut short, with and without more behind.
        for (unsigned mask = 0; mask < (1U << w.size()); ++mask) {
            std::string v = w;
            for (std::size_t i = 0; i < v.size(); ++i) {
                if ((mask >> i & 1U) != 0)
                    v[i] = static_cast<char>(v[i] - 'a' + 'A');
            }
            for (std::size_t n = 0; n <= v.size(); ++n) {
                lines.push_back(v.substr(0, n));
                lines.push_back(v.substr(0, n) + " 1");
            }
        }
        // Every byte in each of the first three places of the keyword, whole and cut short there.
        for (std::size_t at = 0; at < 3; ++at) {
            for (int b = 0; b < 256; ++b) {
                std::string line = w + "me";
                line[at] = static_cast<char>(b);
                lines.push_back(line);
                lines.push_back(line.substr(0, at + 1));
            }
        }
    }
    std::mt19937 rng(7);
    const std::string alphabet = "hHeElLpPcCaArRsSuUmMdDtTwWbBiIxXgG2(+ ";
    for (int i = 0; i < 20000; ++i) {
        std::string s(rng() % 8, ' ');
        for (char& c : s)
            c = alphabet[rng() % alphabet.size()];
        lines.push_back(s);
    }
    for (const std::string& line : lines)
        EXPECT_EQ(MayBeCommand(line), Recognise(line).word != Keyword::None) << testing::PrintToString(line);
}

TEST(KindOf, tells_reloads_and_commands_from_formulas)
{
    EXPECT_EQ(KindOf("xchg other.dat"), LineKind::Reload);
    EXPECT_EQ(KindOf("XCHG   "), LineKind::Reload);  // the empty name is still tried
    EXPECT_EQ(KindOf("xchg"), LineKind::Formula);    // alone it is never a command
    EXPECT_EQ(KindOf("helpme"), LineKind::Command);
    EXPECT_EQ(KindOf("Edit"), LineKind::Command);
    EXPECT_EQ(KindOf(" help"), LineKind::Formula);
    EXPECT_EQ(KindOf("H2O"), LineKind::Formula);
}

// ---------------------------------------------------------------- which lines read the previous result

// Lines of every first character, built from pieces the evaluator treats
// differently.
std::string RandomFormula(std::mt19937& rng)
{
    static const std::vector<std::string> pieces = {
        "H", "O", "Na", "Cl", "Cu", "2", "1/2", "0", ".", "(", ")", "+", "*", "/", "-", "e3", "Xx",
        "h", "{", "`", " ", "1e38", "9", "SO4", "(OH)2", "+5H2O", "3/0", "#",
    };
    std::string s;
    for (unsigned n = rng() % 6; n > 0; --n)
        s += pieces[rng() % pieces.size()];
    return s;
}

TEST(ReadsPrevious, a_line_judged_not_to_read_it_gives_the_same_value_and_messages_from_any_start)
{
    const Common c = SampleCommon();
    const std::array<float, 5> starts = {0.0F, 1.5F, -7e30F, 3.4e38F, 18.015F};
    std::mt19937 rng(11);
    int independent = 0;
    int dependent = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string line = RandomFormula(rng);
        std::vector<std::uint32_t> values;
        std::vector<std::vector<std::string>> messages;
        for (float start : starts) {
            float running = start;
            test::RecordingSurface surface;
            std::optional<double> v = Engine(line, running, {c.ElemDat, c.ElemCount}, surface);
            values.push_back(std::bit_cast<std::uint32_t>(static_cast<float>(v.value_or(0.0))));
            messages.push_back(surface.lines);
        }
        bool same = true;
        for (std::size_t k = 1; k < starts.size(); ++k)
            same = same && values[k] == values[0] && messages[k] == messages[0];
        if (!ReadsPrevious(line)) {
            ++independent;
            EXPECT_TRUE(same) << testing::PrintToString(line);
        } else if (!same) {
            ++dependent;
        }
    }
    // Both kinds were tried.
    EXPECT_GT(independent, 1000);
    EXPECT_GT(dependent, 1000);
}

TEST(ReadsPrevious, by_the_first_character)
{
    for (const char* line : {"+H2O", "*2", "/4", "-18", "(H2O)", "(*2)", "", " H2O", "#", "\xc3\xa9"})
        EXPECT_TRUE(ReadsPrevious(line)) << line;
    for (const char* line : {"H2O", "2H2O", ".5", "h2o", "Xx", ")", "`", "{"})
        EXPECT_FALSE(ReadsPrevious(line)) << line;
}

// ---------------------------------------------------------------- sessions

// Element files that the sessions load with "xchg".
struct Files {
    Files()
    {
        a = dir.Write("a.dat", "H,1,1.0080\r\nO,8,15.999\r\nNa,11,22.990\r\nCl,17,35.45\r\n");
        b = dir.Write("b.dat", "H,1,2\r\nO,8,16\r\nXx,0,7\r\nX,0,3\r\n");
        empty = dir.Write("empty.dat", "; comments only\r\n");
        missing = dir / "missing.dat";
    }
    test::TempDir dir;
    std::string a, b, empty, missing;
};

std::string RandomSession(std::mt19937& rng, const Files& f)
{
    static const std::vector<std::string> formulas = {
        "H2O", "CuSO4+5H2O", "Ca(OH)2", "(NH4)2SO4", "NaCl", "2H2O+NaCl", "O1/2", "Xx", "X", "h2o",
        "Ca(OH", "1/0", "18", "1/3", "2+3", "5+", ".5", "0", ")", "`", "{", "Q2",
    };
    static const std::vector<std::string> running = {
        "*2", "/4", "-18", "+H2O", "*0", "/0", "*1e38", "*-1e38", "+", "-", "*", "/", "+(H2O)2", "(*2)",
        "(+H2O)3", "(H2O)", "()", "(", "((H))", "", " ", " H2O", "\t*2", "#", "=", "\xc3\xa9",
    };
    static const std::vector<std::string> words = {
        "help", "HELP", "clear", "Clr", "resume", "data", "web", "calc", "edit x", "edit", "helpme", " help",
        "xchg", "XCHG", "Xchg",
    };
    const std::vector<std::string> reloads = {
        "xchg " + f.a, "xchg " + f.b, "XCHG " + f.b, "xchg " + f.missing, "xchg " + f.empty, "xchg   " + f.a + "  ",
        "xchg" + f.b,
    };
    std::string s;
    const unsigned n = rng() % 160;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned r = rng() % 100;
        if (r < 40)
            s += formulas[rng() % formulas.size()];
        else if (r < 85)
            s += running[rng() % running.size()];
        else if (r < 96)
            s += words[rng() % words.size()];
        else
            s += reloads[rng() % reloads.size()];
        const unsigned e = rng() % 20;
        s += e < 16 ? "\n" : e < 19 ? "\r\n" : "\r\r\n";
    }
    if (rng() % 3 == 0)
        s += formulas[rng() % formulas.size()];  // a last line without LF
    return s;
}

void ExpectSame(const Answers& want, const Ran& got, const std::string& what)
{
    EXPECT_EQ(got.results, want.results) << what;
    EXPECT_EQ(got.messages, want.messages) << what;
    EXPECT_EQ(got.status, want.status) << what;
}

// The same for large outputs: a difference is shown where it begins, not
// as a comparison of the whole texts.
void ExpectSameLarge(const Answers& want, const Ran& got, const std::string& what)
{
    const auto same = [&](const std::string& a, const std::string& b, const char* which) {
        const auto at = static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
        const std::size_t from = at < 80 ? 0 : at - 80;
        EXPECT_TRUE(a == b) << what << ": " << which << " differ at byte " << at << " of " << a.size() << " / "
                            << b.size() << "\nwanted: ..." << a.substr(from, 160) << "\ngot:    ..."
                            << b.substr(from, 160);
    };
    same(want.results, got.results, "results");
    same(want.messages, got.messages, "messages");
    EXPECT_EQ(got.status, want.status) << what;
}

TEST(Run, one_job_answers_as_the_lines_one_by_one)
{
    Files f;
    std::mt19937 rng(1);
    for (int seed = 0; seed < 150; ++seed) {
        const std::string session = RandomSession(rng, f);
        const Answers want = LineByLine(SampleCommon(), session);
        ExpectSame(want, RunOn(session, {}), "seed " + std::to_string(seed));
        Settings exact;
        exact.show.exact = true;
        ExpectSame(LineByLine(SampleCommon(), session, true), RunOn(session, exact),
                   "exact, seed " + std::to_string(seed));
        Settings tiny;
        tiny.block = 1 + rng() % 16;
        tiny.flushAt = 1 + rng() % 64;
        ExpectSame(want, RunOn(session, tiny, 1 + rng() % 7, rng() % 4),
                   "seed " + std::to_string(seed) + " block " + std::to_string(tiny.block));
    }
}

TEST(Run, several_jobs_answer_byte_for_byte_as_one_wherever_the_runs_end)
{
    Files f;
    std::mt19937 rng(2);
    for (int seed = 0; seed < 400; ++seed) {
        const std::string session = RandomSession(rng, f);
        const Answers want = LineByLine(SampleCommon(), session);
        Settings s;
        s.jobs = 2 + rng() % 6;
        s.block = 1 + rng() % 48;
        s.flushAt = 1 + rng() % 256;
        ExpectSame(want, RunOn(session, s, 1 + rng() % 64, rng() % 3),
                   "seed " + std::to_string(seed) + " jobs " + std::to_string(s.jobs) + " block " +
                       std::to_string(s.block));
    }
}

TEST(Run, several_jobs_write_the_rows_of_every_format_byte_for_byte_as_one)
{
    // The rows carry the composition, which operators take from the
    // previous result like its value.
    Files f;
    std::mt19937 rng(3);
    Common keep = SampleCommon();
    keep.KeepComposition = true;
    for (Format format : {Format::Tsv, Format::Json}) {
        for (int seed = 0; seed < 150; ++seed) {
            const std::string session = RandomSession(rng, f);
            Settings one;
            one.show.format = format;
            one.show.strict = seed % 2 == 0;
            one.show.exact = seed % 3 == 0;
            const Ran want = RunOn(session, one, 1 << 20, 0, keep);
            Settings s = one;
            s.jobs = 2 + rng() % 6;
            s.block = 1 + rng() % 48;
            s.flushAt = 1 + rng() % 256;
            const Ran got = RunOn(session, s, 1 + rng() % 64, rng() % 3, keep);
            const std::string what = "format " + std::to_string(static_cast<int>(format)) + " seed " +
                                     std::to_string(seed) + " jobs " + std::to_string(s.jobs);
            EXPECT_EQ(got.results, want.results) << what;
            EXPECT_EQ(got.messages, want.messages) << what;
            EXPECT_EQ(got.status, want.status) << what;
            // One row per line, and the messages on standard error are those of the text format.
            EXPECT_EQ(std::count(want.results.begin(), want.results.end(), '\n'),
                      static_cast<std::ptrdiff_t>(test::CutLines(session).size()))
                << what;
            Settings text = one;
            text.show.format = Format::Text;
            EXPECT_EQ(want.messages, RunOn(session, text).messages) << what;
        }
    }
}

TEST(Run, several_jobs_reevaluate_everything_after_a_reload_that_changed_the_table)
{
    // Thousands of lines in flight on the threads when the table changes.
    Files f;
    std::string session;
    for (int i = 0; i < 3000; ++i)
        session += i % 3 == 0 ? "Xx\n" : i % 3 == 1 ? "*2\n" : "H2O\n";
    session += "xchg " + f.b + "\n" + session + "xchg " + f.missing + "\n" + session + "xchg " + f.empty + "\n" +
               session;
    const Answers want = LineByLine(SampleCommon(), session);
    for (unsigned jobs : {2U, 4U, 9U}) {
        Settings s;
        s.jobs = jobs;
        s.block = 97;
        ExpectSame(want, RunOn(session, s), "jobs " + std::to_string(jobs));
    }
    // Lines that are faults only with the old table: their messages from
    // the evaluation with it are neither written nor counted.
    std::string clean = "H2O\nxchg " + f.b + "\n";
    for (int i = 0; i < 3000; ++i)
        clean += "Xx\n*2\n";
    const Answers cleanWant = LineByLine(SampleCommon(), clean);
    ASSERT_EQ(cleanWant.status, 0);
    Settings s;
    s.jobs = 4;
    s.block = 64;
    ExpectSame(cleanWant, RunOn(clean, s), "no message with the new table");
}

TEST(Run, several_jobs_answer_large_inputs_as_one_with_the_sizes_zelk_cli_uses)
{
    // Large reads cut into many runs, runs of hundreds of lines (their
    // lines counted for the line numbers of messages and rows), every
    // format, and as many threads as a large machine has.
    Files f;
    std::mt19937 rng(5);
    Common keep = SampleCommon();
    keep.KeepComposition = true;
    for (int round = 0; round < 3; ++round) {
        std::string session;
        while (session.size() < (std::size_t{300} << 10))
            session += RandomSession(rng, f) + "\n";
        for (Format format : {Format::Text, Format::Tsv, Format::Json}) {
            Settings one;
            one.show.format = format;
            const Common& start = format == Format::Text ? SampleCommon() : keep;
            const Ran want = RunOn(session, one, 1 << 20, 0, start);
            Settings s = one;
            s.jobs = round == 0 ? 2 : round == 1 ? 7 : 16;
            const std::string what = "round " + std::to_string(round) + " format " +
                                     std::to_string(static_cast<int>(format));
            ExpectSameLarge({want.results, want.messages, want.status}, RunOn(session, s, 1 << 20, 0, start), what);
            // Read as a pipe delivers it: in pieces, with the input now and then not ready.
            ExpectSameLarge({want.results, want.messages, want.status}, RunOn(session, s, 4093, 5, start),
                            what + " in pieces");
        }
    }
}

TEST(Run, several_jobs_answer_long_lines_as_one_however_few_are_evaluated_side_by_side)
{
    // Lines of a few hundred KiB: only one or two of them are evaluated at a
    // time, the others wait their turn between short lines.
    std::string session;
    for (int i = 0; i < 12; ++i) {
        session += i % 3 == 0 ? "*2\n" : "H2O\n";
        session += std::string(i % 4 == 0 ? "+" : "H2O+") + std::string((200 + 40 * i) << 10, 'H') + "\n";
        session += i % 2 == 0 ? "Xx\n" : "NaCl\n";
    }
    const Answers want = LineByLine(SampleCommon(), session);
    for (unsigned jobs : {2U, 5U, 12U}) {
        Settings s;
        s.jobs = jobs;
        ExpectSameLarge(want, RunOn(session, s), "jobs " + std::to_string(jobs));
    }
}

TEST(Run, several_jobs_read_a_regular_file_from_where_its_descriptor_stands)
{
    // A byte-order mark begins the input, not the file; after the run the
    // descriptor stands at the end, as after reading.
    test::TempDir dir;
    Files f;
    std::mt19937 rng(6);
    for (int round = 0; round < 6; ++round) {
        const std::string before = round % 2 == 0 ? "ignored line\n" : "";
        std::string session = round < 2 ? "\xEF\xBB\xBF" : "";
        while (session.size() < (std::size_t{40} << 10))
            session += RandomSession(rng, f) + "\n";
        if (round == 5)
            session += "\xEF\xBB\xBFH2O";  // no mark here, and a last line without LF
        const std::string name = dir.Write("in" + std::to_string(round) + ".txt", before + session);
        const int fd = ::open(name.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, static_cast<off_t>(before.size()), SEEK_SET), static_cast<off_t>(before.size()));
        FdInput in(fd);
        StringOutput results;
        StringOutput messages;
        Common c = SampleCommon();
        Settings s;
        s.jobs = 2 + round;
        s.block = round < 3 ? 1 + rng() % 64 : 0;
        const Outcome o = batch::Run(c, in, results, messages, s);
        const Answers want = LineByLine(SampleCommon(), session);
        ExpectSameLarge(want, {results.text, messages.text, o.Status()}, "round " + std::to_string(round));
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(before.size() + session.size())) << round;
        ::close(fd);
    }
}

// A thread that cannot be started is left out: the calling thread answers
// every line alone, and no thread waits for the others to be started. Here
// no thread can be: the process may map only a little more memory than it
// has, less than a thread's stack.
TEST(Run, several_jobs_answer_when_no_thread_can_be_started)
{
#if defined(ZELK_TEST_ASAN) || defined(ZELK_TEST_TSAN)
    GTEST_SKIP() << "the sanitizers map more memory than a limit leaves";
#else
    Files f;
    std::mt19937 rng(11);
    std::string session;
    while (session.size() < (std::size_t{60} << 10))
        session += RandomSession(rng, f) + "\n";
    const Answers want = LineByLine(SampleCommon(), session);
    Settings s;
    s.jobs = 4;
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    ASSERT_GT(pages, 0U);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{4} << 20);
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
    bool started = true;
    try {
        std::thread([] {}).join();
    } catch (const std::system_error&) {
        started = false;
    }
    Ran got{};
    if (!started)
        got = RunOn(session, s);
    ::setrlimit(RLIMIT_AS, &saved);
    if (started)
        GTEST_SKIP() << "a thread started under the limit: the C library kept the stack of an earlier test's thread";
    ExpectSameLarge(want, got, "no thread");
#endif
}

// --jobs 0 stands for the processors the process may run on (taskset, a
// container's share), not for all the machine has.
TEST(JobsFor, zero_is_one_per_processor_the_process_may_run_on)
{
    EXPECT_EQ(JobsFor(3), 3U);
#ifdef __linux__
    cpu_set_t saved;
    ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(JobsFor(0), static_cast<unsigned>(CPU_COUNT(&saved)));
    int first = 0;
    while (!CPU_ISSET(first, &saved))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(JobsFor(0), 1U);
    ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
#endif
}

TEST(Run, long_lines_are_answered_by_every_path)
{
    const std::string session = "H2O\n*2\n" + std::string(3 << 20, '1') + "\n*2\n+" + std::string(1 << 20, 'H') +
                                "\r\nNaCl\n";
    const Answers want = LineByLine(SampleCommon(), session);
    ExpectSame(want, RunOn(session, {}), "one job");
    Settings s;
    s.jobs = 3;
    s.block = 1000;
    ExpectSame(want, RunOn(session, s), "three jobs");
    s.block = 0;
    ExpectSame(want, RunOn(session, s, 4096), "three jobs, windows of the usual size read in pieces");
    // A long line after short ones in the same run, also after a reload
    // that changes the table, and as the last line without LF.
    Files f;
    for (const std::string& before : {std::string("H2O\nXx\n"), "Xx\nxchg " + f.b + "\nXx\n*2\n"}) {
        for (const char* after : {"\n*2\nXx\n", "", "\r\n"}) {
            const std::string mixed = before + "+Xx" + std::string((1 << 20) + 5, 'H') + after;
            const Answers mixedWant = LineByLine(SampleCommon(), mixed);
            for (std::size_t block : {std::size_t{0}, std::size_t{64}}) {
                s.block = block;
                ExpectSame(mixedWant, RunOn(mixed, s), "block " + std::to_string(block) + ", read as it comes");
            }
        }
    }
}

TEST(Run, lines_given_whole_are_answered_in_order)
{
    Common c = SampleCommon();
    StringOutput results;
    StringOutput messages;
    Outcome o = RunLines(c, {"H2O", "*2", "help", "Xx"}, results, messages, {});
    EXPECT_EQ(results.text, LineByLine(SampleCommon(), "H2O\n*2\nhelp\nXx\n").results);
    EXPECT_EQ(messages.text,
              "zelk-cli: -:3: \"help\" needs the desktop window (zelk)\nzelk-cli: -:4: Formula ERR  (Unknown element)\n");
    EXPECT_EQ(o.Status(), 1);
    EXPECT_EQ(o.lines, 4U);
}

TEST(Run, messages_name_the_input_and_rows_number_the_lines_of_the_session)
{
    Common c = SampleCommon();
    c.KeepComposition = true;
    StringOutput results;
    StringOutput messages;
    Presentation show;
    show.format = Format::Json;
    show.source = "more.txt";
    show.linesBefore = 10;
    StringInput in("\xEF\xBB\xBF*2\nXx\r\n");
    c.LastValue = 18.015F;
    c.LastComposition = AffineForm::Element(1, 2.0);
    Settings s;
    s.show = show;
    const Outcome o = batch::Run(c, in, results, messages, s);
    EXPECT_EQ(o.lines, 2U);
    EXPECT_EQ(messages.text, "zelk-cli: more.txt:2: Formula ERR  (Unknown element)\n");
    const std::vector<std::string_view> rows = test::CutLines(results.text);
    ASSERT_EQ(rows.size(), 2U);
    const auto first = nlohmann::json::parse(rows[0]);
    EXPECT_EQ(first["line"], 11);
    EXPECT_EQ(first["input"], "*2");  // the byte-order mark is not part of the line
    EXPECT_EQ(first["hill"], "H4");   // the previous result's composition, doubled
    EXPECT_EQ(nlohmann::json::parse(rows[1])["line"], 12);
}

TEST(Run, strict_reports_a_line_not_read_to_its_end_and_counts_it_as_failed)
{
    struct Case {
        const char* line;
        const char* report;  // empty: none
    };
    const std::vector<Case> cases = {
        {"H2O", ""},
        {"CuSO4+5H2O", ""},
        {"2 H2O", "zelk-cli: -:1: not read past column 1\n"},
        {"K4[Fe(CN)6]", "zelk-cli: -:1: not read past column 1\n"},  // no K in the sample table: the message first
        {"Ca(OH)2 ", "zelk-cli: -:1: not read past column 7\n"},
        {"help", ""},  // a command is not evaluated
    };
    for (const Case& c : cases) {
        Settings strict;
        strict.show.strict = true;
        const Ran got = RunOn(std::string(c.line) + "\n", strict);
        const Ran plain = RunOn(std::string(c.line) + "\n", {});
        EXPECT_EQ(got.results, plain.results) << c.line;  // no value changes
        EXPECT_EQ(got.messages, plain.messages + c.report) << c.line;
        const bool reported = std::string_view(c.report).find("not read") != std::string_view::npos;
        EXPECT_EQ(got.status, reported ? 1 : plain.status) << c.line;
    }
}

// The rows written for `lines`, given whole to a run on the sample table that
// keeps the composition.
std::string RowsOf(const std::vector<std::string>& lines, const Presentation& show)
{
    Common c = SampleCommon();
    c.KeepComposition = true;
    StringOutput results;
    StringOutput messages;
    (void)RunLines(c, lines, results, messages, show);
    return results.text;
}

// The JSON row of the last of `lines`, parsed with its members in order.
nlohmann::ordered_json JsonRow(const std::vector<std::string>& lines, bool exact = false)
{
    Presentation show;
    show.format = Format::Json;
    show.exact = exact;
    const std::string text = RowsOf(lines, show);
    const std::vector<std::string_view> rows = test::CutLines(text);
    EXPECT_EQ(rows.size(), lines.size());
    return nlohmann::ordered_json::parse(rows.back());
}

TEST(Rows, json_rows_hold_exactly_the_members_with_their_values)
{
    Common c = SampleCommon();
    c.CurLine = "H2O";
    test::RecordingSurface quiet;
    Evaluator evaluator;
    const float water = EvaluateCurLine(c, quiet, evaluator);
    const nlohmann::ordered_json row = JsonRow({"H2O"});
    std::vector<std::string> names;
    for (const auto& [key, value] : row.items())
        names.push_back(key);
    EXPECT_EQ(names, (std::vector<std::string>{"line", "input", "value", "text", "messages", "hill", "composition"}));
    EXPECT_EQ(row["line"], 1);
    EXPECT_EQ(row["input"], "H2O");
    EXPECT_EQ(static_cast<float>(row["value"].get<double>()), water);
    EXPECT_EQ(row["text"], "18.015");
    EXPECT_EQ(row["messages"], nlohmann::ordered_json::array());
    EXPECT_EQ(row["hill"], "H2O");
    ASSERT_EQ(row["composition"].size(), 2U);
    EXPECT_EQ(row["composition"][0]["element"], "H");
    EXPECT_EQ(row["composition"][0]["count"], 2.0);
    EXPECT_DOUBLE_EQ(row["composition"][0]["mass"].get<double>(), 2 * 1.008);
    EXPECT_DOUBLE_EQ(row["composition"][0]["percent"].get<double>() + row["composition"][1]["percent"].get<double>(),
                     100.0);
    EXPECT_EQ(row["composition"][1]["element"], "O");
}

TEST(Rows, json_rows_of_the_kinds_of_lines)
{
    // NaCl: 58.44000244140625 as a float; 7 digits "58.44", round-trip "58.440002".
    EXPECT_EQ(JsonRow({"NaCl"})["text"], "58.44");
    EXPECT_EQ(JsonRow({"NaCl"}, true)["text"], "58.440002");
    EXPECT_EQ(JsonRow({"NaCl"})["value"].dump(), "58.440002");
    EXPECT_EQ(JsonRow({"NaCl", "-60"})["text"], "-1.559998");
    const nlohmann::ordered_json number = JsonRow({"18"});
    EXPECT_EQ(number["hill"], "");
    EXPECT_EQ(number["composition"], nlohmann::ordered_json::array());
    const nlohmann::ordered_json failed = JsonRow({"Xx"});
    EXPECT_EQ(failed["messages"], nlohmann::ordered_json::array({"Formula ERR  (Unknown element)"}));
    EXPECT_EQ(failed["text"], "0");
    EXPECT_EQ(failed["composition"], nlohmann::ordered_json::array());
    const nlohmann::ordered_json command = JsonRow({"H2O", "calc"});
    EXPECT_TRUE(command["value"].is_null());
    EXPECT_TRUE(command["text"].is_null());
    EXPECT_TRUE(command["hill"].is_null());
    EXPECT_TRUE(command["composition"].is_null());
    EXPECT_EQ(command["messages"], nlohmann::ordered_json::array({"\"calc\" needs the desktop window (zelk)"}));
    EXPECT_EQ(JsonRow({"H2O", "calc", "*2"})["hill"], "H4O2");  // a command leaves the previous result
    // Bytes that are not UTF-8 become U+FFFD; control characters are escaped.
    const nlohmann::ordered_json odd = JsonRow({"H\xff\x01\t\xc3\xa9\"\\"});
    EXPECT_EQ(odd["input"], "H\xEF\xBF\xBD\x01\t\xc3\xa9\"\\");
}

TEST(Rows, json_rows_have_no_composition_for_a_value_from_before_a_reload)
{
    Files f;
    const nlohmann::ordered_json row = JsonRow({"H2O", "xchg " + f.a, "*2"});
    EXPECT_EQ(row["text"], "36.03");
    EXPECT_TRUE(row["hill"].is_null());
    EXPECT_TRUE(row["composition"].is_null());
    EXPECT_EQ(JsonRow({"H2O", "xchg " + f.a, "H2O"})["hill"], "H2O");
}

TEST(Rows, json_strings_escape_controls_and_replace_each_byte_that_is_not_utf8)
{
    const std::string fffd = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"H2O", "\"H2O\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string("\t\n\r\b\f\x01\x1f\x7f", 8), "\"\\t\\n\\r\\b\\f\\u0001\\u001f\x7f\""},
        {std::string("\0", 1), "\"\\u0000\""},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},  // é € 😀 kept
        {"\xff", "\"" + fffd + "\""},
        {"\x80x", "\"" + fffd + "x\""},                    // a stray continuation byte
        {"\xc3", "\"" + fffd + "\""},                      // cut short at the end
        {"\xe2\x82x", "\"" + fffd + fffd + "x\""},        // cut short: each byte
        {"\xc0\xaf", "\"" + fffd + fffd + "\""},          // overlong
        {"\xed\xa0\x80", "\"" + fffd + fffd + fffd + "\""},  // a surrogate
        {"\xf4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},  // above U+10FFFF
        {"\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},    // U+10FFFF itself
    };
    for (const auto& [text, want] : cases) {
        std::string got;
        AppendJsonString(got, text);
        EXPECT_EQ(got, want) << testing::PrintToString(text);
    }
    // Any bytes give a string a JSON parser takes; valid UTF-8 reads back as it was.
    std::mt19937 rng(5);
    for (int i = 0; i < 20000; ++i) {
        std::string bytes(rng() % 12, '\0');
        for (char& c : bytes)
            c = static_cast<char>(rng() % 3 == 0 ? rng() % 0x20 : rng() % 3 == 0 ? 0x80 + rng() % 0x80 : rng() % 256);
        std::string json;
        AppendJsonString(json, bytes);
        ASSERT_TRUE(nlohmann::json::accept(json)) << testing::PrintToString(bytes);
        std::string utf8;
        for (int k = static_cast<int>(rng() % 6); k > 0; --k) {
            char32_t cp = rng() % 0x110000;
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            if (cp < 0x80) {
                utf8 += static_cast<char>(cp);
            } else if (cp < 0x800) {
                utf8 += static_cast<char>(0xC0 | cp >> 6);
                utf8 += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                utf8 += static_cast<char>(0xE0 | cp >> 12);
                utf8 += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
                utf8 += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                utf8 += static_cast<char>(0xF0 | cp >> 18);
                utf8 += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
                utf8 += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
                utf8 += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
        json.clear();
        AppendJsonString(json, utf8);
        ASSERT_EQ(nlohmann::json::parse(json).get<std::string>(), utf8) << testing::PrintToString(utf8);
    }
}

TEST(Rows, json_values_are_the_round_trip_digits_of_the_float)
{
    // Every value parsed back is the float it was written from.
    std::mt19937 rng(9);
    for (int i = 0; i < 20000; ++i) {
        std::uint32_t bits = rng();
        float v = std::bit_cast<float>(bits);
        if (!std::isfinite(v))
            continue;
        Row row;
        row.line = 1;
        row.value = v;
        std::string out;
        AppendRow(out, row, Format::Json, false);
        const auto parsed = nlohmann::json::parse(out);
        ASSERT_EQ(static_cast<float>(parsed["value"].get<double>()), v) << out;
    }
}

TEST(Rows, tsv_rows_escape_what_would_break_a_field_and_leave_empty_fields_empty)
{
    Presentation show;
    show.format = Format::Tsv;
    const std::string rows = RowsOf({"NaCl", "a\tb\\c\rd", "help", "18", "(H2O"}, show);
    std::string want;
    AppendTsvHeader(want);
    EXPECT_EQ(want, "line\tinput\tvalue\texact\thill\tmessages\n");
    want += "1\tNaCl\t58.44\t58.440002\tClNa\t\n"
            "2\ta\\tb\\\\c\\rd\t0\t0\t\tFormula ERR  (Element name)\n"
            "3\thelp\t\t\t\t\"help\" needs the desktop window (zelk)\n"
            "4\t18\t18\t18\t\t\n"
            "5\t(H2O\t0\t0\t\tFormula ERR  (Paren usage)\n";
    EXPECT_EQ("line\tinput\tvalue\texact\thill\tmessages\n" + rows, want);
    std::string field;
    AppendTsvField(field, "x\ny\\n");
    EXPECT_EQ(field, "x\\ny\\\\n");
}

// ---------------------------------------------------------------- faults of the streams

class FailingInput : public Input {
public:
    explicit FailingInput(std::string before) : before_(std::move(before)) {}
    long Read(char* into, std::size_t size) override
    {
        if (given_)
            return -1;
        given_ = true;
        std::size_t n = std::min(size, before_.size());
        std::memcpy(into, before_.data(), n);
        return static_cast<long>(n);
    }
    bool Ready() override { return true; }

private:
    std::string before_;
    bool given_ = false;
};

TEST(Run, an_unreadable_input_ends_the_run_with_status_2_after_the_lines_before)
{
    for (unsigned jobs : {1U, 3U}) {
        FailingInput in("H2O\nNa");
        StringOutput results;
        StringOutput messages;
        Common c = SampleCommon();
        Settings s;
        s.jobs = jobs;
        Outcome o = batch::Run(c, in, results, messages, s);
        EXPECT_EQ(o.fault, Outcome::Fault::Read) << jobs;
        EXPECT_EQ(o.Status(), 2) << jobs;
        EXPECT_EQ(results.text, LineByLine(SampleCommon(), "H2O\nNa").results) << jobs;
    }
}

TEST(Run, an_unwritable_output_stops_the_run_with_status_2)
{
    std::string session;
    for (int i = 0; i < 100000; ++i)
        session += "H2O\n";
    for (unsigned jobs : {1U, 4U}) {
        StringInput in(session, 4096);
        StringOutput results;
        results.failAfter = 1000;
        StringOutput messages;
        Common c = SampleCommon();
        Settings s;
        s.jobs = jobs;
        s.block = 4096;
        s.flushAt = 512;
        Outcome o = batch::Run(c, in, results, messages, s);
        EXPECT_EQ(o.fault, Outcome::Fault::Write);
        EXPECT_EQ(o.Status(), 2);
        // It stopped soon after, not at the end of the input.
        EXPECT_LT(results.writes, 100U) << jobs;
    }
}

// ---------------------------------------------------------------- pipes

// Reads what is there within 10 seconds, up to and with an LF.
std::string ReadAnswer(int fd)
{
    std::string got;
    while (got.empty() || got.back() != '\n') {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            return got + "<no answer within 10 s>";
        char c;
        if (::read(fd, &c, 1) != 1)
            return got + "<end>";
        got.push_back(c);
    }
    return got;
}

bool Readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// A run on pipes, on a thread of its own, seen as a program that talks to
// zelk-cli through them sees it.
class PipedRun {
public:
    PipedRun(unsigned jobs, Common common)
    {
        EXPECT_EQ(::pipe(in_.data()), 0);
        EXPECT_EQ(::pipe(out_.data()), 0);
        EXPECT_EQ(::pipe(err_.data()), 0);
        cli_ = std::thread([this, jobs, c = std::move(common)]() mutable {
            FdInput input(in_[0]);
            FdOutput results(out_[1]);
            FdOutput messages(err_[1]);
            Settings s;
            s.jobs = jobs;
            status_ = batch::Run(c, input, results, messages, s).Status();
            ::close(out_[1]);
            ::close(err_[1]);
        });
    }
    PipedRun(const PipedRun&) = delete;
    PipedRun& operator=(const PipedRun&) = delete;
    ~PipedRun()
    {
        End();
        for (int fd : {in_[0], out_[0], err_[0]})
            ::close(fd);
    }
    void Send(std::string_view text)
    {
        EXPECT_EQ(::write(in_[1], text.data(), text.size()), static_cast<long>(text.size()));
    }
    std::string Answer() { return ReadAnswer(out_[0]); }
    bool AnswerReady() { return Readable(out_[0]); }
    std::string Message() { return ReadAnswer(err_[0]); }
    bool MessageReady() { return Readable(err_[0]); }
    // Ends the input and waits for the run: its status.
    int End()
    {
        if (cli_.joinable()) {
            ::close(in_[1]);
            cli_.join();
        }
        return status_;
    }

private:
    std::array<int, 2> in_{};
    std::array<int, 2> out_{};
    std::array<int, 2> err_{};
    int status_ = -1;
    std::thread cli_;
};

TEST(Run, a_program_on_pipes_gets_each_answer_before_it_sends_the_next_line)
{
    const Answers want = LineByLine(SampleCommon(), "H2O\n*2\nXx\nNaCl\n+H2O");
    std::vector<std::string> answers;
    for (std::string_view line : test::CutLines(want.results))
        answers.push_back(std::string(line) + "\n");
    ASSERT_EQ(answers.size(), 5U);
    for (unsigned jobs : {1U, 4U}) {
        PipedRun run(jobs, SampleCommon());
        run.Send("H2O\n");
        EXPECT_EQ(run.Answer(), answers[0]) << jobs;
        run.Send("*2\r\n");
        EXPECT_EQ(run.Answer(), answers[1]) << jobs;
        run.Send("Xx\n");
        EXPECT_EQ(run.Answer(), answers[2]) << jobs;
        // The line's message was written before its result.
        EXPECT_TRUE(run.MessageReady()) << jobs;
        EXPECT_EQ(run.Message(), "zelk-cli: -:3: Formula ERR  (Unknown element)\n") << jobs;
        run.Send("Na");  // half a line: no answer yet
        run.Send("Cl\n+H2O");
        EXPECT_EQ(run.Answer(), answers[3]) << jobs;
        EXPECT_FALSE(run.AnswerReady()) << jobs;
        EXPECT_EQ(run.End(), 1);  // the last line has no LF
        EXPECT_EQ(run.Answer(), answers[4]) << jobs;
    }
}

// Each reload looks for its file once its line has come, as with one job:
// a data file that a program makes after it was told of a missing one is
// loaded by the next reload of it, with one job and with several. Named by
// its path and by its name alone in the working folder, the file written
// in place or moved in.
TEST(Run, a_program_on_pipes_gets_a_data_file_loaded_that_it_made_after_a_failed_reload)
{
    for (const bool byPath : {true, false}) {
        for (const bool movedIn : {false, true}) {
            for (unsigned jobs : {1U, 4U}) {
                const std::string how = std::to_string(jobs) + (byPath ? " by path" : " by name") +
                                        (movedIn ? ", moved in" : ", written");
                test::TempDir dir;
                const test::InFolder current(dir.path());
                const std::string late = byPath ? dir / "late.dat" : "late.dat";
                PipedRun run(jobs, SampleCommon());
                // Asked twice, so that a remembered answer would be given.
                std::string twice = "xchg " + late;
                twice += "\n" + twice + "\nH2O\n";
                run.Send(twice);
                EXPECT_EQ(run.Answer(), "=  0\n") << how;  // no file: the line is a formula
                EXPECT_EQ(run.Answer(), "=  0\n") << how;
                EXPECT_EQ(run.Answer(), "=  18.015\n") << how;
                EXPECT_EQ(run.Message(), "zelk-cli: -:1: Formula ERR  (Element name)\n") << how;
                EXPECT_EQ(run.Message(), "zelk-cli: -:2: Formula ERR  (Element name)\n") << how;
                if (movedIn) {
                    test::TempDir elsewhere;
                    elsewhere.Write("made.dat", "H,1,2\r\nO,8,16\r\n");
                    std::filesystem::rename(elsewhere / "made.dat", dir / "late.dat");
                } else {
                    dir.Write("late.dat", "H,1,2\r\nO,8,16\r\n");
                }
                std::string lines = "xchg " + late;
                lines += "\nH2O\nxchg " + late;
                lines += "x\n*2\n";
                run.Send(lines);
                EXPECT_EQ(run.Answer(), "=  20\n") << how;
                EXPECT_EQ(run.Answer(), "=  0\n") << how;  // "late.datx" is not there
                EXPECT_EQ(run.Answer(), "=  0\n") << how;
                EXPECT_EQ(run.End(), 1) << how;
            }
        }
    }
}

}  // namespace
}  // namespace zelk::batch
