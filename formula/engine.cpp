#include "formula/engine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "formula/tokens.h"
#include "runtime/text.h"

namespace zelk {
namespace {

// The evaluation is a recursion over the text: each call looks at the first
// character, takes a token or cuts the text, and evaluates the rest in a
// nested call. Here the nested calls are not made on the C++ stack. A call
// that needs the value of a nested call pushes what it will do with that
// value (a continuation) and the machine starts the nested call; when a
// call completes, the machine pops the continuation that waits for it.
//
// Running values: a nested call either shares its caller's running value
// ("with m") or gets a fresh one holding 0 ("from 0"). Fresh values live on
// a stack of doubles; slot 0 is the top-level value, which is single
// precision, so every store into it is rounded.

// What a continuation does with r, the value of the nested call it waits for
// (0 when that call stopped on a fault). k is the number it was pushed with.
enum Op : std::uint8_t {
    OpAdd,     // m = k + r
    OpMul,     // m = k × r
    OpAssign,  // m = r
    OpThenB,   // r is a; now evaluate B from 0, then m = a + b
    OpThenBMul // r is a; now evaluate B from 0, then m = a × k + b
};
constexpr std::uint8_t kFresh = 0x80;  // the nested call had a fresh running value

struct Slice {
    std::size_t begin;
    std::size_t end;
};

// The largest double that rounds to a finite float: FLT_MAX plus half a unit
// in its last place. Anything at or above it rounds to infinity.
constexpr double kFloatLimit = 0x1.ffffffp127;

class Machine {
public:
    Machine(std::string_view line, float& top, ElementSource elements, PrintSurface& surface)
        : line_(line), top_(top), elements_(elements), surface_(surface)
    {
        slots_.push_back(static_cast<double>(top));
    }

    std::optional<double> Run();

private:
    enum class Step { Done, Fault, Nested };

    // Evaluates the front of one call; either it completes (Done/Fault) or it
    // has pushed a continuation and set next_ to the nested call's text.
    Step Begin(Slice s);
    void Nested(Slice s, std::uint8_t op, double k, bool fresh)
    {
        ops_.push_back(static_cast<std::uint8_t>(op | (fresh ? kFresh : 0)));
        nums_.push_back(k);
        if (fresh)
            slots_.push_back(0.0);
        next_ = s;
    }
    bool Store(double v);
    Step StoreOrFault(double v) { return Store(v) ? Step::Done : Fault(kErrOverflow); }
    Step Fault(std::string_view message)
    {
        surface_.Print(message);
        return Step::Fault;
    }
    std::string_view Text(Slice s) const { return line_.substr(s.begin, s.end - s.begin); }
    std::size_t FirstPlus(Slice s);
    std::size_t LastClose(Slice s);

    std::string_view line_;
    float& top_;
    ElementSource elements_;
    PrintSurface& surface_;

    std::vector<double> slots_;
    std::deque<std::uint8_t> ops_;  // kept apart from nums_ so that a pending
    std::deque<double> nums_;       // element costs 9 bytes, not 16
    std::vector<Slice> pendingB_;   // the B texts of OpThenB/OpThenBMul, innermost last
    Slice next_{};

    // For long lines: the positions of every "+" and every ")", in order,
    // so that finding the first or last one of any part costs a binary
    // search however the text is cut, and memory grows with the number of
    // those characters only. Short lines are scanned directly.
    static constexpr std::size_t kIndexFrom = 4096;
    std::vector<std::size_t> pluses_;
    std::vector<std::size_t> closes_;
    bool plusIndexed_ = false;
    bool closeIndexed_ = false;
};

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::size_t Machine::FirstPlus(Slice s)
{
    if (line_.size() < kIndexFrom) {
        std::size_t p = Text(s).find('+');
        return p == std::string_view::npos ? kNone : s.begin + p;
    }
    if (!plusIndexed_) {
        for (std::size_t i = 0; i < line_.size(); ++i) {
            if (line_[i] == '+')
                pluses_.push_back(i);
        }
        plusIndexed_ = true;
    }
    auto it = std::lower_bound(pluses_.begin(), pluses_.end(), s.begin);
    return it != pluses_.end() && *it < s.end ? *it : kNone;
}

// The last ")" of s, not counting its first character.
std::size_t Machine::LastClose(Slice s)
{
    if (s.end - s.begin < 2)
        return kNone;
    if (line_.size() < kIndexFrom) {
        std::size_t p = Text(s).find_last_of(')');
        return p == std::string_view::npos || p == 0 ? kNone : s.begin + p;
    }
    if (!closeIndexed_) {
        for (std::size_t i = 0; i < line_.size(); ++i) {
            if (line_[i] == ')')
                closes_.push_back(i);
        }
        closeIndexed_ = true;
    }
    auto it = std::lower_bound(closes_.begin(), closes_.end(), s.end);
    if (it == closes_.begin())
        return kNone;
    --it;
    return *it > s.begin ? *it : kNone;
}

bool Machine::Store(double v)
{
    if (!std::isfinite(v))
        return false;
    if (slots_.size() == 1) {
        // The top-level running value is single precision.
        double a = std::fabs(v);
        if (a >= kFloatLimit)
            return false;
        // Between FLT_MAX and the limit the nearest float is FLT_MAX itself.
        float f = a > FLT_MAX ? (v > 0 ? FLT_MAX : -FLT_MAX) : static_cast<float>(v);
        v = f;
    }
    slots_.back() = v;
    return true;
}

Machine::Step Machine::Begin(Slice s)
{
    std::string_view t = Text(s);
    const double m = slots_.back();
    switch (judge(t)) {
    case ClsPlus:
        // "+X": m + (X from 0).   "+H2O" → P + w(H2O)
        Nested({s.begin + 1, s.end}, OpAdd, m, true);
        return Step::Nested;

    case ClsNum: {
        // "18" → 18;  "2H2O" → 2 × H2O;  "2H2O+NaCl" → 2 × H2O + NaCl;  "2+3" → 5;  "5+" → fault
        std::string_view rest = t;
        std::optional<double> n = Suji(rest);
        if (!n)
            return Fault(kErrDivisionByZero);
        if (!std::isfinite(*n))
            return Fault(kErrOverflow);
        Slice r{s.end - rest.size(), s.end};
        if (rest.empty())
            return StoreOrFault(*n);
        if (rest == "+")
            return Fault(kErrSymbolUsage);
        std::size_t p = FirstPlus(r);
        if (p == r.begin) {
            Nested({r.begin + 1, r.end}, OpAdd, *n, true);
        } else if (p != kNone) {
            pendingB_.push_back({p + 1, r.end});
            Nested({r.begin, p}, OpThenBMul, *n, true);
        } else {
            Nested(r, OpMul, *n, true);
        }
        return Step::Nested;
    }

    case ClsOpen: {
        // "(A)" → A with m;  "(A)n" → A × n;  "(A)B" → A + B;  "(A)nB" → A × n + B
        std::size_t k = LastClose(s);
        if (k == kNone)
            return Fault(kErrParenUsage);
        Slice a{s.begin + 1, k};
        if (k + 1 == s.end) {
            Nested(a, OpAssign, 0.0, false);
            return Step::Nested;
        }
        std::string_view b = line_.substr(k + 1, s.end - k - 1);
        std::optional<double> n = Suji(b);
        if (!n)
            return Fault(kErrDivisionByZero);
        if (!std::isfinite(*n))
            return Fault(kErrOverflow);
        Slice bs{s.end - b.size(), s.end};
        if (*n == 0.0) {
            pendingB_.push_back(bs);
            Nested(a, OpThenB, 0.0, false);
        } else if (b.empty()) {
            Nested(a, OpMul, *n, false);
        } else {
            if (b.front() == '+')
                ++bs.begin;
            pendingB_.push_back(bs);
            Nested(a, OpThenBMul, *n, false);
        }
        return Step::Nested;
    }

    case ClsClose:
        return Fault(kErrParenUsage);

    case ClsUpper: {
        // "H" → w;  "H2" → 2w;  "HX" → w + X;  "H2X" → 2w + X (X with m, which now holds 0)
        std::string_view rest = t;
        std::string_view symbol = Moji(rest);
        Store(0.0);
        auto hit = elements_.table.Find(symbol, elements_.count);
        if (!hit)
            return Fault(kErrUnknownElement);
        const double w = hit->weight;
        if (!std::isfinite(w))
            return Fault(kErrOverflow);
        if (rest.empty())
            return StoreOrFault(w);
        std::optional<double> n = Suji(rest);
        if (!n)
            return Fault(kErrDivisionByZero);
        if (!std::isfinite(*n))
            return Fault(kErrOverflow);
        Slice r{s.end - rest.size(), s.end};
        if (*n == 0.0) {
            Nested(r, OpAdd, w, false);
        } else if (rest.empty()) {
            return StoreOrFault(w * *n);
        } else {
            Nested(r, OpAdd, w * *n, false);
        }
        return Step::Nested;
    }

    case ClsLower:
        return Fault(kErrElementName);

    case ClsMul:
    case ClsDiv:
    case ClsSub: {
        // "*2" → 2m;  "/4" → m / 4;  "-18" → m − 18;  "*2H2O" → 2m (only the number counts)
        const double x = Val(t.substr(1));
        if (!std::isfinite(x))
            return Fault(kErrOverflow);
        switch (t.front()) {
        case '*': return StoreOrFault(m * x);
        case '/':
            if (x == 0.0)
                return Fault(kErrDivisionByZero);
            return StoreOrFault(m / x);
        default: return StoreOrFault(m - x);
        }
    }

    default:
        // Empty text, a blank or another character of no class: m as it is.
        return Step::Done;
    }
}

std::optional<double> Machine::Run()
{
    Step step = Begin({0, line_.size()});
    for (;;) {
        while (step == Step::Nested)
            step = Begin(next_);
        // A call has completed; its value is the slot it ran on, or nothing.
        if (ops_.empty())
            break;
        const std::uint8_t code = ops_.back();
        const double k = nums_.back();
        ops_.pop_back();
        nums_.pop_back();
        const double r = step == Step::Done ? slots_.back() : 0.0;
        if ((code & kFresh) != 0)
            slots_.pop_back();
        switch (code & ~kFresh) {
        case OpAdd: step = StoreOrFault(k + r); break;
        case OpMul: step = StoreOrFault(k * r); break;
        case OpAssign: step = StoreOrFault(r); break;
        case OpThenB:
        case OpThenBMul: {
            const double a = (code & ~kFresh) == OpThenBMul ? r * k : r;
            Slice b = pendingB_.back();
            pendingB_.pop_back();
            Nested(b, OpAdd, a, true);
            step = Step::Nested;
            break;
        }
        default: break;
        }
    }
    top_ = static_cast<float>(slots_.front());
    if (step == Step::Fault)
        return std::nullopt;
    return slots_.front();
}

}  // namespace

std::optional<double> Engine(std::string_view text, float& running, ElementSource elements, PrintSurface& surface)
{
    return Machine(text, running, elements, surface).Run();
}

}  // namespace zelk
