/*
 * Matches the front of a typed line against a keyword table and carries the command out. SpellChk
 * passes common.CurLine to Recognise, then calls one CommandActions method or, for xchg, loads the
 * element table itself and updates the shared composition and count. An empty result hands the
 * line back to the caller.
 */
#include "console/commands.h"

#include <array>
#include <utility>

#include "elements/loaddat.h"
#include "runtime/text.h"

namespace zelk {

Recognised Recognise(std::string_view line)
{
    // The cut to 6 characters below is the length of "resume"; a longer keyword would need a
    // longer cut to match.
    static constexpr std::array<std::pair<std::string_view, Keyword>, 9> kKeywords = {{
        {"help", Keyword::Help},
        {"clear", Keyword::Clear},
        {"clr", Keyword::Clr},
        {"resume", Keyword::Resume},
        {"data", Keyword::Data},
        {"web", Keyword::Web},
        {"calc", Keyword::Calc},
        {"edit", Keyword::Edit},
        {"xchg", Keyword::Xchg},
    }};
    // Only the front of the line can match, so only that much is lower-cased.
    const std::string lower = LCase(line.substr(0, 6));
    for (const auto& [keyword, word] : kKeywords) {
        if (std::string_view(lower).substr(0, keyword.size()) == keyword) {
            Recognised r{word, {}};
            // No blank is needed after the word: "editab.txt" gives "ab.txt". A bare word leaves
            // the argument empty.
            if ((word == Keyword::Edit || word == Keyword::Xchg) && line.size() > 4)
                r.argument = std::string(Trim(line.substr(4)));
            return r;
        }
    }
    return {};
}

std::optional<int> SpellChk(Common& common, PrintSurface& surface, CommandActions& actions)
{
    const Recognised r = Recognise(common.CurLine);
    switch (r.word) {
    case Keyword::None: return std::nullopt;
    case Keyword::Help: actions.Help(); return 2;
    case Keyword::Clear:
    case Keyword::Clr: actions.ClearConsole(); return 2;
    case Keyword::Resume: actions.ResumeConsole(); return 2;
    case Keyword::Data: actions.ShowElementList(); return 2;
    case Keyword::Web: actions.ShowHomePage(); return 3;
    case Keyword::Calc: actions.StartProgram("calc.exe"); return 4;
    case Keyword::Edit: actions.StartProgram("notepad.exe " + r.argument); return 5;
    case Keyword::Xchg: {
        if (common.CurLine.size() == 4)
            return std::nullopt;
        const Result<int> n = LoadDat(r.argument, common.ElemDat, surface);
        actions.ElementFileRead(r.argument, n);
        // The previous result's composition names rows of the table just
        // replaced: from now on it has none. (A failed load leaves the table.)
        if (n)
            common.LastComposition = AffineForm::Unknown();
        // A failed load and one of 0 entries both leave here, with ElemCount unchanged.
        if (n.value_or(0) == 0)
            return std::nullopt;
        // Set before ElementsReloaded, because a list rebuilt there covers rows 1..ElemCount.
        common.ElemCount = static_cast<std::int16_t>(*n);
        actions.ElementsReloaded();
        return 5;
    }
    }
    return std::nullopt;
}

}  // namespace zelk
