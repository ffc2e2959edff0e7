/*
 * Evaluates a formula text by recursion: Eval picks a rule from what judge says of the text, takes
 * its part off the front and evaluates the rest with nested calls. Results go through Done into a
 * running value, which is a float for the caller's value and a double wherever FromZero starts
 * afresh. Some nested calls share the running value of their caller, so the order of evaluation
 * and store matters. A fault prints its message and returns nothing, and the enclosing rule counts
 * that part as 0 and goes on.
 */
#include "tests/literal_engine.h"

#include <cfloat>
#include <cmath>
#include <type_traits>

#include "formula/engine.h"
#include "formula/tokens.h"
#include "runtime/text.h"

namespace zelk::test {
namespace {

struct Ctx {
    const ElementTable& table;
    int count;
    PrintSurface& out;
};

using R = std::optional<double>;

// A store into a running value of type T; false when the value does not fit.
template <class T>
bool Put(T& m, double v)
{
    if (std::isnan(v) || std::isinf(v))
        return false;
    if constexpr (std::is_same_v<T, float>) {
        if (std::fabs(v) > FLT_MAX) {
            // Round to nearest: within half a unit of FLT_MAX it is FLT_MAX.
            if (std::fabs(v) - FLT_MAX >= std::ldexp(1.0, 103))
                return false;
            // Floats just below FLT_MAX are 2^104 apart, so half a unit is 2^103; a value exactly
            // that far above is already refused.
            m = v > 0 ? FLT_MAX : -FLT_MAX;
            return true;
        }
        m = static_cast<float>(v);
    } else {
        m = v;
    }
    return true;
}

R Err(Ctx& c, std::string_view message)
{
    c.out.Print(message);
    return std::nullopt;
}

template <class T>
R Eval(std::string& s, T& m, Ctx& c);

// Stores v into m and returns m, as a call that ends normally does.
template <class T>
R Done(T& m, double v, Ctx& c)
{
    // Put writes only when the value fits, so an overflow leaves m as it was.
    if (!Put(m, v))
        return Err(c, kErrOverflow);
    // The value is read back from m, so with a float the caller goes on with the rounded number.
    return static_cast<double>(m);
}

// Reads a count with Suji off the front of s. Nothing, with the fault
// printed, when it divides by zero or is beyond range.
R Count(std::string& s, Ctx& c)
{
    std::string_view v = s;
    std::optional<double> n = Suji(v);
    // The view points into s, so the rest is copied into a temporary before s is overwritten.
    s = std::string(v);
    if (!n)
        return Err(c, kErrDivisionByZero);
    if (!std::isfinite(*n))
        return Err(c, kErrOverflow);
    return n;
}

// Evaluates a part that must not see the running value. The text is a copy, so the caller's string
// stays whole, and the double avoids single-precision rounding.
R FromZero(std::string s, Ctx& c)
{
    double fresh = 0;
    return Eval(s, fresh, c);
}

template <class T>
R Eval(std::string& s, T& m, Ctx& c)
{
    switch (judge(s)) {
    case ClsPlus: {
        s.erase(0, 1);
        double v = m;
        double r = FromZero(s, c).value_or(0);
        return Done(m, v + r, c);
    }
    case ClsNum: {
        const R n = Count(s, c);
        if (!n)
            return std::nullopt;
        if (s.empty())
            return Done(m, *n, c);
        if (s == "+")
            return Err(c, kErrSymbolUsage);
        std::size_t p = s.find('+');
        // In "18+H2O" the number is a term of its own; without this case it would multiply the
        // empty text before the plus.
        if (p == 0) {
            double r = FromZero(s.substr(1), c).value_or(0);
            return Done(m, *n + r, c);
        }
        // The coefficient reaches only to the first plus: "2H2O+NaCl" gives 2 times H2O, plus NaCl
        // once.
        if (p != std::string::npos) {
            double a = FromZero(s.substr(0, p), c).value_or(0);
            double b = FromZero(s.substr(p + 1), c).value_or(0);
            return Done(m, *n * a + b, c);
        }
        double r = FromZero(s, c).value_or(0);
        return Done(m, *n * r, c);
    }
    case ClsOpen: {
        // Taking the last bracket keeps inner groups whole: "((OH)2C)3" is cut into "(OH)2C" and
        // "3".
        std::size_t k = s.find_last_of(')');
        if (k == std::string::npos || k == 0)
            return Err(c, kErrParenUsage);
        std::string a = s.substr(1, k - 1);
        if (k == s.size() - 1) {
            // The group works on m itself, so "(*3)" triples the previous result.
            double r = Eval(a, m, c).value_or(0);
            return Done(m, r, c);
        }
        std::string b = s.substr(k + 1);
        const R n = Count(b, c);
        if (!n)
            return std::nullopt;
        // A count of 0 takes the group once instead of wiping it out, as in "(OH)+H2O".
        if (*n == 0) {
            double av = Eval(a, m, c).value_or(0);
            double bv = FromZero(b, c).value_or(0);
            return Done(m, av + bv, c);
        }
        if (b.empty()) {
            double av = Eval(a, m, c).value_or(0);
            return Done(m, av * *n, c);
        }
        if (b.front() == '+')
            b.erase(0, 1);
        double av = Eval(a, m, c).value_or(0);
        double bv = FromZero(b, c).value_or(0);
        return Done(m, av * *n + bv, c);
    }
    case ClsClose:
        return Err(c, kErrParenUsage);
    case ClsUpper: {
        std::string_view v = s;
        std::string symbol(Moji(v));
        s = std::string(v);
        // Cleared before the lookup, so an unknown symbol leaves 0 behind and the text after a
        // known one starts from 0.
        m = 0;
        // A plain linear scan, first match wins.
        int found = 0;
        for (int i = 1; i <= c.count && found == 0; ++i) {
            if (c.table(i, 1) == symbol)
                found = i;
        }
        if (found == 0)
            return Err(c, kErrUnknownElement);
        double w = Val(c.table(found, 3));
        if (!std::isfinite(w))
            return Err(c, kErrOverflow);
        if (s.empty())
            return Done(m, w, c);
        const R n = Count(s, c);
        if (!n)
            return std::nullopt;
        if (*n == 0) {
            double r = Eval(s, m, c).value_or(0);
            return Done(m, w + r, c);
        }
        if (s.empty())
            return Done(m, w * *n, c);
        // The rest is stored in m first and then replaced by the sum: for "H2O" with weights
        // 1.0080 and 15.999, m becomes 15.999 and then 18.015.
        double r = Eval(s, m, c).value_or(0);
        return Done(m, w * *n + r, c);
    }
    case ClsLower:
        return Err(c, kErrElementName);
    case ClsMul:
    case ClsDiv:
    case ClsSub: {
        double x = Val(s.substr(1));
        if (!std::isfinite(x))
            return Err(c, kErrOverflow);
        if (s[0] == '*')
            return Done(m, m * x, c);
        if (s[0] == '-')
            return Done(m, m - x, c);
        if (x == 0)
            return Err(c, kErrDivisionByZero);
        return Done(m, m / x, c);
    }
    default:
        // Text that no rule takes keeps the running value and prints nothing.
        return static_cast<double>(m);
    }
}

}  // namespace

std::optional<double> LiteralEngine(std::string text, float& running, const ElementTable& table, int count,
                                    PrintSurface& surface)
{
    Ctx c{table, count, surface};
    return Eval(text, running, c);
}

}  // namespace zelk::test
