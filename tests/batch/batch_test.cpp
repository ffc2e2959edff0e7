// The batch runs behind zelk-cli: lines cut from blocks, the command-word
// check, which lines read the previous result, runs on several threads
// against the plain line-by-line answers, pipes answered line by line, and
// faults of the streams.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "batch/line_reader.h"
#include "batch/run.h"
#include "batch/session.h"
#include "batch/streams.h"
#include "formula/engine.h"
#include "tests/batch/line_by_line.h"
#include "tests/support/recording_surface.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_elements.h"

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

Ran RunOn(const std::string& input, Settings settings, std::size_t piece = 1 << 20, unsigned idleEvery = 0,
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

TEST(LineReader, hands_a_long_line_over_without_a_copy_and_goes_on_after_it)
{
    const std::string longLine(3 << 20, 'x');
    StringInput in(longLine + "\r\nshort\nlast", 1 << 16);
    LineReader reader(in, 1 << 16);
    std::string_view run;
    ASSERT_EQ(reader.Next(run), LineReader::Got::Lines);
    ASSERT_EQ(run.size(), longLine.size() + 2);
    std::string taken = "old text";
    ASSERT_TRUE(reader.TakeLine(taken));
    EXPECT_EQ(taken, longLine);
    std::vector<std::string> rest;
    for (LineReader::Got got; (got = reader.Next(run)) != LineReader::Got::End;) {
        ASSERT_EQ(got, LineReader::Got::Lines);
        ForEachLine(run, [&](std::string_view l) { rest.emplace_back(l); });
    }
    EXPECT_EQ(rest, (std::vector<std::string>{"short", "last"}));
}

// ---------------------------------------------------------------- the command-word check

TEST(MayBeCommand, agrees_with_the_recogniser_on_every_keyword_case_and_first_byte)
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
        // Every first byte in front of the rest of the keyword.
        for (int b = 0; b < 256; ++b)
            lines.push_back(std::string(1, static_cast<char>(b)) + w.substr(1) + "me");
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

TEST(Run, one_job_answers_as_the_lines_one_by_one)
{
    Files f;
    std::mt19937 rng(1);
    for (int seed = 0; seed < 150; ++seed) {
        const std::string session = RandomSession(rng, f);
        const Answers want = LineByLine(SampleCommon(), session);
        ExpectSame(want, RunOn(session, {}), "seed " + std::to_string(seed));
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
        EXPECT_EQ(o.fault, Outcome::Fault::Read);
        EXPECT_EQ(o.Status(), 2);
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

TEST(Run, a_program_on_pipes_gets_each_answer_before_it_sends_the_next_line)
{
    const Answers want = LineByLine(SampleCommon(), "H2O\n*2\nXx\nNaCl\n+H2O");
    std::vector<std::string> answers;
    for (std::string_view line : test::CutLines(want.results))
        answers.push_back(std::string(line) + "\n");
    ASSERT_EQ(answers.size(), 5U);
    for (unsigned jobs : {1U, 4U}) {
        std::array<int, 2> in{};
        std::array<int, 2> out{};
        std::array<int, 2> err{};
        ASSERT_EQ(::pipe(in.data()), 0);
        ASSERT_EQ(::pipe(out.data()), 0);
        ASSERT_EQ(::pipe(err.data()), 0);
        int status = -1;
        std::thread cli([&] {
            FdInput input(in[0]);
            FdOutput results(out[1]);
            FdOutput messages(err[1]);
            Common c = SampleCommon();
            Settings s;
            s.jobs = jobs;
            status = batch::Run(c, input, results, messages, s).Status();
            ::close(out[1]);
            ::close(err[1]);
        });
        auto send = [&](const char* text) { ASSERT_EQ(::write(in[1], text, std::strlen(text)), std::strlen(text)); };
        send("H2O\n");
        EXPECT_EQ(ReadAnswer(out[0]), answers[0]) << jobs;
        send("*2\r\n");
        EXPECT_EQ(ReadAnswer(out[0]), answers[1]) << jobs;
        send("Xx\n");
        EXPECT_EQ(ReadAnswer(out[0]), answers[2]) << jobs;
        // The line's message was written before its result.
        EXPECT_TRUE(Readable(err[0])) << jobs;
        EXPECT_EQ(ReadAnswer(err[0]), "zelk-cli: -:3: Formula ERR  (Unknown element)\n") << jobs;
        send("Na");  // half a line: no answer yet
        send("Cl\n+H2O");
        EXPECT_EQ(ReadAnswer(out[0]), answers[3]) << jobs;
        EXPECT_FALSE(Readable(out[0])) << jobs;
        ::close(in[1]);  // the last line has no LF
        EXPECT_EQ(ReadAnswer(out[0]), answers[4]) << jobs;
        cli.join();
        EXPECT_EQ(status, 1);
        ::close(in[0]);
        ::close(out[0]);
        ::close(err[0]);
    }
}

}  // namespace
}  // namespace zelk::batch
