// zelk-cli: evaluates formula lines the way the console does, for scripts.
//
//   zelk-cli [--data FILE] [-e LINE]...
//
// Each line (from -e, or else from standard input) is evaluated with the
// previous result carried over, and answered with its result line on
// standard output. Formula messages go to standard error. "xchg NAME" loads
// another element data file as the console does; the other command words
// need the desktop, and say so on standard error.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "common/shared.h"
#include "common/version.h"
#include "console/commands.h"
#include "console/line_entry.h"
#include "elements/loaddat.h"

namespace {

constexpr const char* kUsage =
    "Usage: zelk-cli [--data FILE] [-e LINE]...\n"
    "Evaluates formula lines as the Zelk console does: each line is answered\n"
    "with \"= \" and its value, and the previous result carries from line to line.\n"
    "\"xchg FILE\" loads another element data file; the other command words\n"
    "(help, clear, clr, resume, data, web, calc, edit) need the desktop window.\n"
    "\n"
    "  --data FILE   element data file to load (default: MW.DAT of the working folder)\n"
    "  -e LINE       evaluate LINE; may be given several times. Without -e, each\n"
    "                line of standard input is evaluated.\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n"
    "Exit status: 0 when no line printed a formula message, 1 when one did,\n"
    "2 for a usage error or unreadable input.\n";

class StderrSurface : public zelk::PrintSurface {
public:
    void Print(std::string_view line) override
    {
        ++printed;
        std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
        std::cerr.put('\n');
    }
    // Lines already written to a stream cannot be taken back.
    void Cls() override {}
    long printed = 0;
};

// The command words that act on the desktop cannot be carried out here.
class NoDesktop : public zelk::CommandActions {
public:
    void Help() override { Say("help"); }
    void ClearConsole() override { Say("clear"); }
    void ResumeConsole() override { Say("resume"); }
    void ShowElementList() override { Say("data"); }
    void ShowHomePage() override { Say("web"); }
    void StartProgram(const std::string& commandLine) override
    {
        Say(commandLine.rfind("calc", 0) == 0 ? "calc" : "edit");
    }
    void ElementsReloaded() override {}

private:
    static void Say(const char* word)
    {
        std::cerr << "zelk-cli: \"" << word << "\" needs the desktop window (zelk)\n";
    }
};

int UsageError(const std::string& what)
{
    std::cerr << "zelk-cli: " << what << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    std::string dataFile = "MW.DAT";
    std::vector<std::string> lines;
    bool fromArgs = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "zelk-cli (Zelk) " << zelk::kVersion << "\n";
            return 0;
        }
        if (arg == "--data" || arg == "-e") {
            if (i + 1 >= argc)
                return UsageError(arg + " needs a value");
            std::string value = argv[++i];
            if (arg == "--data") {
                dataFile = value;
            } else {
                lines.push_back(value);
                fromArgs = true;
            }
            continue;
        }
        if (arg.rfind("--data=", 0) == 0) {
            dataFile = arg.substr(7);
            continue;
        }
        return UsageError("unknown argument \"" + arg + "\"");
    }

    zelk::Common common;
    StderrSurface surface;
    const zelk::Result<int> loaded = zelk::LoadDat(dataFile, common.ElemDat, surface);
    if (!loaded) {
        std::cerr << "zelk-cli: cannot read the element data file \"" << dataFile
                  << "\"; going on with an empty element table\n";
    }
    common.ElemCount = static_cast<std::int16_t>(loaded.value_or(0));

    std::string out;
    NoDesktop actions;
    auto evaluate = [&](std::string line) {
        common.CurLine = std::move(line);
        if (zelk::SpellChk(common, surface, actions).value_or(0) != 0)
            return;  // a command word: no result line
        float value = zelk::EvaluateCurLine(common, surface);
        out = zelk::ResultLine(value);
        out.push_back('\n');
        std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
    };

    if (fromArgs) {
        for (auto& line : lines)
            evaluate(line);
    } else {
        // Answers are flushed only when no more input is waiting, so a pipe
        // of many lines costs one write per buffer while a user typing lines
        // still sees each answer at once.
        std::cin.tie(nullptr);
        std::string line;
        for (;;) {
            if (std::cin.rdbuf()->in_avail() <= 0)
                std::cout.flush();
            if (!std::getline(std::cin, line))
                break;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            evaluate(std::move(line));
            line.clear();
        }
        if (std::cin.bad()) {
            std::cerr << "zelk-cli: cannot read standard input\n";
            return 2;
        }
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "zelk-cli: cannot write standard output\n";
        return 2;
    }
    return surface.printed > 0 ? 1 : 0;
}
