#pragma once
// The plain way to answer a session, to judge the batch runs by: cut the
// input at every LF, drop one CR before it, and give each line in turn to
// the console's own functions, the way zelk-cli did it line by line.
// Also used by the batch fuzz target.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/shared.h"
#include "console/commands.h"
#include "console/line_entry.h"
#include "runtime/print_surface.h"

namespace zelk::test {

struct Answers {
    std::string results;
    std::string messages;
    int status = 0;  // 1 when a formula message was printed
};

inline std::vector<std::string_view> CutLines(std::string_view input)
{
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < input.size()) {
        std::size_t lf = input.find('\n', pos);
        std::size_t end = lf == std::string_view::npos ? input.size() : lf;
        std::string_view line = input.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

inline Answers LineByLine(Common common, std::string_view input)
{
    struct Surface : PrintSurface {
        explicit Surface(Answers& a) : a(a) {}
        void Print(std::string_view line) override
        {
            a.messages += std::string(line) + "\n";
            a.status = 1;
        }
        void Cls() override {}
        Answers& a;
    };
    struct Desktop : CommandActions {
        explicit Desktop(Answers& a) : a(a) {}
        void Say(const std::string& word) { a.messages += "zelk-cli: \"" + word + "\" needs the desktop window (zelk)\n"; }
        void Help() override { Say("help"); }
        void ClearConsole() override { Say("clear"); }
        void ResumeConsole() override { Say("resume"); }
        void ShowElementList() override { Say("data"); }
        void ShowHomePage() override { Say("web"); }
        void StartProgram(const std::string& commandLine) override
        {
            Say(commandLine == "calc.exe" ? "calc" : "edit");
        }
        void ElementsReloaded() override {}
        Answers& a;
    };
    Answers a;
    Surface surface(a);
    Desktop desktop(a);
    for (std::string_view line : CutLines(input)) {
        common.CurLine = std::string(line);
        if (SpellChk(common, surface, desktop).value_or(0) != 0)
            continue;
        a.results += ResultLine(EvaluateCurLine(common, surface)) + "\n";
    }
    return a;
}

}  // namespace zelk::test
