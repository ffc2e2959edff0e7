// zelk-cli: evaluates formula lines the way the console does, for scripts.
//
//   zelk-cli [--data FILE] [--jobs N] [-e LINE]...
//
// Each line (from -e, or else from standard input) is evaluated with the
// previous result carried over, and answered with its result line on
// standard output. Formula messages go to standard error. "xchg NAME" loads
// another element data file as the console does; the other command words
// need the desktop, and say so on standard error.

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "batch/run.h"
#include "batch/streams.h"
#include "common/shared.h"
#include "elements/loaddat.h"

namespace {

constexpr const char* kUsage =
    "Usage: zelk-cli [--data FILE] [--jobs N] [-e LINE]...\n"
    "Evaluates formula lines as the Zelk console does: each line is answered\n"
    "with \"= \" and its value, and the previous result carries from line to line.\n"
    "\"xchg FILE\" loads another element data file; the other command words\n"
    "(help, clear, clr, resume, data, web, calc, edit) need the desktop window.\n"
    "\n"
    "  --data FILE   element data file to load (default: MW.DAT of the working folder)\n"
    "  -e LINE       evaluate LINE; may be given several times. Without -e, each\n"
    "                line of standard input is evaluated (lines end at LF; a CR\n"
    "                before it is dropped).\n"
    "  --jobs N, -j N\n"
    "                evaluate standard input on N threads (default 1; 0: one per\n"
    "                core). The output is the same as with one: results in order\n"
    "                on standard output, each line's messages in order on\n"
    "                standard error, written no later than its result.\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n"
    "Answers are written when no more input is waiting, so a program may send a\n"
    "line and wait for its answer.\n"
    "\n"
    "Exit status: 0 when no line printed a formula message, 1 when one did,\n"
    "2 for a usage error, unreadable input, unwritable output or a line too\n"
    "long for the memory there is.\n";

int UsageError(const std::string& what)
{
    std::cerr << "zelk-cli: " << what << "\n" << kUsage;
    return 2;
}

int JobsError(const std::string& value)
{
    std::string what = "--jobs needs a count of threads (0 to 4096), not \"";
    what += value;
    what += '"';
    return UsageError(what);
}

// "--jobs" takes a count of threads: digits only, 0 for one per core.
bool ParseJobs(const std::string& text, unsigned& jobs)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, jobs);
    return !text.empty() && ec == std::errc() && ptr == end && jobs <= 4096;
}

}  // namespace

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    std::string dataFile = "MW.DAT";
    std::vector<std::string> lines;
    bool fromArgs = false;
    zelk::batch::Settings settings;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "zelk-cli (Zelk) 1.20\n";
            return 0;
        }
        if (arg == "--data" || arg == "-e" || arg == "--jobs" || arg == "-j") {
            if (i + 1 >= argc)
                return UsageError(arg + " needs a value");
            std::string value = argv[++i];
            if (arg == "--data") {
                dataFile = value;
            } else if (arg == "-e") {
                lines.push_back(value);
                fromArgs = true;
            } else if (!ParseJobs(value, settings.jobs)) {
                return JobsError(value);
            }
            continue;
        }
        if (arg.rfind("--data=", 0) == 0) {
            dataFile = arg.substr(7);
            continue;
        }
        if (arg.rfind("--jobs=", 0) == 0) {
            if (!ParseJobs(arg.substr(7), settings.jobs))
                return JobsError(arg.substr(7));
            continue;
        }
        return UsageError("unknown argument \"" + arg + "\"");
    }

    zelk::Common common;
    {
        // Loading prints nothing but clears the surface it is given.
        class Quiet : public zelk::PrintSurface {
        public:
            void Print(std::string_view) override {}
            void Cls() override {}
        } quiet;
        std::optional<int> loaded = zelk::LoadDat(dataFile, common.ElemDat, quiet);
        if (!loaded) {
            std::cerr << "zelk-cli: cannot read the element data file \"" << dataFile
                      << "\"; going on with an empty element table\n";
        }
        common.ElemCount = static_cast<std::int16_t>(loaded.value_or(0));
    }

    zelk::batch::FdOutput results(STDOUT_FILENO);
    zelk::batch::FdOutput messages(STDERR_FILENO);
    zelk::batch::Outcome outcome;
    if (fromArgs) {
        outcome = zelk::batch::RunLines(common, lines, results, messages);
    } else {
        zelk::batch::FdInput input(STDIN_FILENO);
        outcome = zelk::batch::Run(common, input, results, messages, settings);
    }
    switch (outcome.fault) {
    case zelk::batch::Outcome::Fault::None: break;
    case zelk::batch::Outcome::Fault::Read: std::cerr << "zelk-cli: cannot read standard input\n"; break;
    case zelk::batch::Outcome::Fault::Write: std::cerr << "zelk-cli: cannot write standard output\n"; break;
    case zelk::batch::Outcome::Fault::Memory:
        std::cerr << "zelk-cli: line " << outcome.line << " is too long for the memory there is\n";
        break;
    }
    return outcome.Status();
}
