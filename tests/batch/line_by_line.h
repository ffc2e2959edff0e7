#pragma once
// The plain way to answer a session, to judge the batch runs by: drop a
// byte-order mark at the start, cut the input at every LF, drop one CR
// before it, and give each line in turn to the console's own functions, the
// way zelk-cli did it line by line; results as "= " and the 7-digit text
// (the round-trip text when exact), each message after "zelk-cli: -:LINE: ".
// Also used by the batch fuzz target.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/shared.h"
#include "console/commands.h"
#include "console/line_entry.h"
#include "runtime/print_surface.h"
#include "runtime/text.h"

namespace zelk::test {

struct Answers {
    std::string results;
    std::string messages;
    int status = 0;  // 1 when a formula message was printed
};

inline std::vector<std::string_view> CutLines(std::string_view input)
{
    std::vector<std::string_view> lines;
    if (input.starts_with("\xEF\xBB\xBF"))
        input.remove_prefix(3);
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

inline Answers LineByLine(Common common, std::string_view input, bool exact = false)
{
    std::size_t number = 0;
    struct Surface : PrintSurface {
        Surface(Answers& a, std::size_t& n) : a(a), n(n) {}
        void Print(std::string_view line) override
        {
            a.messages += "zelk-cli: -:" + std::to_string(n) + ": " + std::string(line) + "\n";
            a.status = 1;
        }
        void Cls() override {}
        Answers& a;
        std::size_t& n;
    };
    struct Desktop : CommandActions {
        Desktop(Answers& a, std::size_t& n) : a(a), n(n) {}
        void Say(const std::string& word)
        {
            a.messages += "zelk-cli: -:" + std::to_string(n) + ": \"" + word + "\" needs the desktop window (zelk)\n";
        }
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
        std::size_t& n;
    };
    Answers a;
    Surface surface(a, number);
    Desktop desktop(a, number);
    Evaluator evaluator;
    for (std::string_view line : CutLines(input)) {
        ++number;
        common.CurLine = std::string(line);
        if (SpellChk(common, surface, desktop).value_or(0) != 0)
            continue;
        const float value = EvaluateCurLine(common, surface, evaluator);
        char text[kStrCapacity];
        a.results += "= " + std::string(text, exact ? StrTo(text, value) : StrShown(text, value)) + "\n";
    }
    return a;
}

}  // namespace zelk::test
