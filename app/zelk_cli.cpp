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

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "batch/run.h"
#include "batch/streams.h"
#include "common/shared.h"
#include "common/version.h"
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

struct Arguments {
    std::string dataFile = "MW.DAT";
    std::vector<std::string> lines;  // from -e
    bool fromArgs = false;           // -e was given
    zelk::batch::Settings settings;
};

// Reads the options into `a`. Returns the exit status when the program ends
// here: after --help or --version, or on a usage error.
std::optional<int> ReadArguments(int argc, char** argv, Arguments& a)
{
    try {
        bool help = false;
        bool version = false;
        CLI::App app("Formula weight calculator", "zelk-cli");
        app.set_help_flag();  // the usage text above, not one made from the options
        app.add_flag("-h,--help", help);
        app.add_flag("--version", version);
        app.add_option("--data", a.dataFile)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        app.add_option("-e", a.lines)->allow_extra_args(false);
        app.add_option("-j,--jobs", a.settings.jobs)
            ->check(CLI::Range(0U, 4096U))
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        // CLI11 takes the arguments last first. "--data=" names the empty
        // file, as "--data ''" does.
        std::vector<std::string> args;
        for (int i = argc - 1; i >= 1; --i) {
            if (std::string_view(argv[i]) == "--data=") {
                args.emplace_back();
                args.emplace_back("--data");
            } else {
                args.emplace_back(argv[i]);
            }
        }
        app.parse(args);
        if (help) {
            std::cout << kUsage;
            return 0;
        }
        if (version) {
            std::cout << "zelk-cli (Zelk) " << zelk::kVersion << "\n";
            return 0;
        }
        a.fromArgs = app.count("-e") > 0;
        return std::nullopt;
    } catch (const CLI::Error& e) {
        return UsageError(e.what());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    Arguments a;
    if (std::optional<int> status = ReadArguments(argc, argv, a))
        return *status;
    const std::string& dataFile = a.dataFile;
    const std::vector<std::string>& lines = a.lines;
    const bool fromArgs = a.fromArgs;
    const zelk::batch::Settings& settings = a.settings;

    zelk::Common common;
    {
        // Loading prints nothing but clears the surface it is given.
        class Quiet : public zelk::PrintSurface {
        public:
            void Print(std::string_view) override {}
            void Cls() override {}
        } quiet;
        const auto loaded = zelk::LoadDat(dataFile, common.ElemDat, quiet);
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
