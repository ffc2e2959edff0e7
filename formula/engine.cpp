#include "formula/engine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "formula/seek.h"
#include "formula/tokens.h"
#include "runtime/text.h"

namespace zelk {
namespace {

// The evaluation is a recursion over the text: a call looks at the first
// character, takes a token or cuts the text, and evaluates the rest in a
// nested call. Running values: a nested call either shares its caller's
// running value ("with m") or gets a fresh one holding 0 ("from 0"); the
// caller's value is then set aside until the nested call is done. The
// running value of the outermost call is the caller's single-precision
// variable, so every store into it, at any depth that shares it, is rounded
// to single precision.
//
// A line may nest as deep as it is long, so the nested calls are not calls
// of C++ functions, which would overflow the stack: they are kept in storage
// as steps. A call that needs the value of a nested call pushes a Pending
// step (what it will do with that value) and names the nested call's text;
// the loop in Run starts that call, and when a call completes it resumes the
// step on top. Each rule is one function below, by the class of the first
// character; Resume carries out the steps they leave.
//
// Values are combined in two places only: the rule functions, which store
// through Set, and Resume. Where the caller asks for it, each value has its
// affine form beside it (the composition): in every running value (m_ and
// those set aside) and in every number a waiting step adds to r. The form is
// combined exactly as its value is, in the same statements, so it follows
// the value through every store, including the stores of parts that stopped
// on a fault. Without that request the forms are of type NoForm, which holds
// nothing and does nothing, so the plain evaluation is compiled without any
// form work. The steps are all linear in the weights: counts, coefficients
// and operator numbers are read from the text, never from a value, so a form
// is never wrong; one whose numbers leave double range becomes unknown
// (AffineForm::Unknown).
//
// Where asked, the evaluation also notes the first byte that no part read
// (see Unread).

// A part of the line, by positions: [begin, end).
struct Span {
    std::size_t begin;
    std::size_t end;
};

// The form of a value when nobody asked for one.
struct NoForm {
    static NoForm Constant(double) { return {}; }
    static NoForm Element(int, double) { return {}; }
    void Add(const NoForm&) {}
    void Scale(double) {}
    void Divide(double) {}
    void AddConstant(double) {}
};

// What a waiting call does with r, the value of the nested call it waits for
// (0 when that call stopped on a fault).
enum class Then : std::uint8_t {
    Add,       // m = k + r
    Multiply,  // m = k × r
    Assign,    // m = r
    AddB,      // r is a: evaluate b from 0, then m = a + b
    ScaleAddB, // r is a: evaluate b from 0, then m = a × k + b
};

// A step waiting for a nested call. A flat formula keeps one per token, so
// it holds only what every step needs; the rarer parts live beside it: the
// running values set aside for fresh ones, and the texts B still to evaluate.
struct Pending {
    Then then;
    bool fresh;  // the nested call runs on a fresh value; the caller's is set aside
    double k;    // the number r is combined with
};

// The pending steps, in blocks of a fixed size: the stack grows without
// moving what it holds, its first block is kept from line to line, and a
// step takes 10 bytes (a long flat line holds millions of them).
class PendingStack {
public:
    PendingStack() : top_(blocks_.emplace_back(std::make_unique_for_overwrite<Block>()).get()) {}

    bool Empty() const { return used_ == 0 && current_ == 0; }
    void Clear()
    {
        current_ = 0;
        used_ = 0;
        top_ = blocks_.front().get();
    }
    // The top block always has room for one more step: a push that fills it
    // moves on to the next block at its end, where nothing is left to do.
    void Push(const Pending& p)
    {
        top_->then[used_] = p.then;
        top_->fresh[used_] = p.fresh;
        top_->k[used_] = p.k;
        if (++used_ == kBlock)
            NextBlock();
    }
    // The top block may be left empty; the blocks below it are full.
    Pending Pop()
    {
        if (used_ == 0) {
            --current_;
            top_ = blocks_[current_].get();
            used_ = kBlock;
        }
        --used_;
        return {top_->then[used_], top_->fresh[used_], top_->k[used_]};
    }
    // Gives back every block but the first.
    void Trim() { blocks_.resize(1); }

    static constexpr std::size_t kBlock = 4096;  // steps a block holds

private:
    struct Block {
        double k[kBlock];
        Then then[kBlock];
        bool fresh[kBlock];
    };
    // Out of line, so that a push saves no registers for it.
    [[gnu::noinline]] void NextBlock()
    {
        ++current_;
        used_ = 0;
        if (current_ == blocks_.size())
            blocks_.push_back(std::make_unique_for_overwrite<Block>());
        top_ = blocks_[current_].get();
    }
    std::vector<std::unique_ptr<Block>> blocks_;
    Block* top_;               // the block the top step is in
    std::size_t current_ = 0;  // its index in blocks_
    std::size_t used_ = 0;     // steps in that block
};

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The largest double that rounds to a finite float: FLT_MAX plus half a unit
// in its last place. Anything at or above it rounds to infinity.
constexpr double kFloatLimit = 0x1.ffffffp127;

// No stack holds more entries than the line has bytes: every waiting step
// took at least one byte in front of the text of the nested call it waits
// for (a "+", a count, a "(", a symbol), and the bytes of the steps waiting
// at once lie apart. (Of a step "evaluate b", the one it follows took the
// bytes before b.) A line of up to this many bytes is evaluated with stacks
// of one more entry on the C++ stack (ShortStacks), and needs no other
// storage; its "+" and ")" are found by searching its parts directly (see
// Cuts).
constexpr std::size_t kShortLine = 256;

// A stack of at most N entries, in place: pushed and popped without a
// check, as the line's length bounds it.
template <class T, std::size_t N>
class FixedStack {
public:
    void Push(const T& v) { items_[size_++] = v; }
    T Pop() { return items_[--size_]; }
    bool Empty() const { return size_ == 0; }

private:
    T items_[N];  // not initialised: only what was pushed is read
    std::size_t size_ = 0;
};

// The same with no bound, in a vector that keeps its room from line to line.
template <class T>
class GrowingStack {
public:
    void Push(const T& v) { items_.push_back(v); }
    T Pop()
    {
        const T v = items_.back();
        items_.pop_back();
        return v;
    }
    bool Empty() const { return items_.empty(); }
    void Clear() { items_.clear(); }
    std::vector<T>& items() { return items_; }

private:
    std::vector<T> items_;
};

// The stacks of a line of up to kShortLine bytes.
struct ShortStacks {
    static constexpr std::size_t kMost = kShortLine + 1;
    FixedStack<Pending, kMost> pending;
    FixedStack<double, kMost> setAside;  // running values of callers, innermost last
    FixedStack<Span, kMost> waiting;     // texts B of AddB and ScaleAddB steps, innermost last
};

// The same with the forms of the values set aside and of the numbers waiting
// steps add, where the composition is carried (see Storage below).
struct ShortFormStacks : ShortStacks {
    std::vector<AffineForm> setAsideForms;
    std::vector<AffineForm> addends;
};

}  // namespace

// The stacks of any line, kept by the Evaluator from line to line, so that
// a long line allocates nothing once they have grown to what lines usually
// need. What one very deep or very long line made them grow to is given back
// afterwards. Also the index of "+" and ")" of a long line, and the forms
// that go with the values where the composition is carried.
struct Evaluator::Storage {
    PendingStack pending;
    GrowingStack<double> setAside;
    GrowingStack<Span> waiting;
    std::vector<std::size_t> pluses;  // positions of every "+" of the line, ascending
    std::vector<std::size_t> closes;  // positions of every ")" of the line, ascending
    // With forms: the forms of setAside, and of the k of every waiting Add
    // step (the number added to r), innermost last.
    std::vector<AffineForm> setAsideForms;
    std::vector<AffineForm> addends;

    void Clear()
    {
        pending.Clear();
        setAside.Clear();
        waiting.Clear();
        setAsideForms.clear();
        addends.clear();
    }

    // Gives back what one very deep or very long line made the storage grow to.
    void Trim()
    {
        pending.Trim();
        Release(setAside.items());
        Release(waiting.items());
        Release(pluses);
        Release(closes);
        Release(setAsideForms);
        Release(addends);
    }

private:
    static constexpr std::size_t kKept = std::size_t{64} * 1024;  // bytes a vector keeps from line to line
    template <class T>
    static void Release(std::vector<T>& v)
    {
        if (v.capacity() * sizeof(T) > kKept)
            std::vector<T>().swap(v);
    }
};

Evaluator::Evaluator() = default;
Evaluator::~Evaluator() = default;

namespace {

using Storage = Evaluator::Storage;

// A value stored into a running value: false when it does not fit, which is
// an "Overflow" fault. `single`: the running value is the outermost one, a
// single-precision variable, so v is rounded to single precision (and must
// fit there); elsewhere it must be finite.
inline bool Fits(double& v, bool single)
{
    if (!single)
        return std::isfinite(v);
    const double a = std::fabs(v);
    if (a <= FLT_MAX) {
        v = static_cast<float>(v);
        return true;
    }
    // Not a number, infinite, or at or above the limit: no float holds it.
    if (!(a < kFloatLimit))
        return false;
    // Between FLT_MAX and the limit the nearest float is FLT_MAX itself.
    v = v > 0 ? FLT_MAX : -FLT_MAX;
    return true;
}

// The fault of a count read with Suji, or the empty text: a zero
// denominator gives no count ("Division by zero"), and a count may be beyond
// double range ("Overflow"). Either stops the call.
inline std::string_view CountFault(const std::optional<double>& n)
{
    if (!n)
        return kErrDivisionByZero;
    if (!std::isfinite(*n))
        return kErrOverflow;
    return {};
}

// The first "+" and the last ")" of the parts of one line. In a short line
// the part itself is searched: at most a few hundred bytes, however the line
// is cut, and cheaper than an index. In a longer line the positions of every
// "+" and ")" are gathered in one pass the first time a part needs one, and
// finding the first "+" or the last ")" of any part is then a search in
// them, so a long line costs time about linear in its length.
class Cuts {
public:
    // Lines of up to this many bytes are searched directly.
    static constexpr std::size_t kDirect = kShortLine;

    // The index of a longer line is kept in `st`, which a short line does
    // not need (it may be null then).
    Cuts(std::string_view line, Storage* st) : line_(line), st_(st) {}

    // The first "+" of s, or kNone.
    std::size_t FirstPlus(Span s)
    {
        if (line_.size() > kDirect)
            return IndexedFirstPlus(s);
        for (std::size_t i = s.begin; i < s.end; ++i) {
            if (line_[i] == '+')
                return i;
        }
        return kNone;
    }
    // The last ")" of s, not counting its first character, or kNone.
    std::size_t LastClose(Span s)
    {
        if (line_.size() > kDirect)
            return IndexedLastClose(s);
        for (std::size_t i = s.end; i-- > s.begin + 1;) {
            if (line_[i] == ')')
                return i;
        }
        return kNone;
    }

private:
    // Out of line, so that the direct searches above stay small enough to
    // be inlined where they are used.
    [[gnu::noinline]] std::size_t IndexedFirstPlus(Span s)
    {
        if (!indexed_)
            Index();
        const std::vector<std::size_t>& pluses = st_->pluses;
        const std::size_t i = Seek(pluses, s.begin, plusHint_);
        return i < pluses.size() && pluses[i] < s.end ? pluses[i] : kNone;
    }
    [[gnu::noinline]] std::size_t IndexedLastClose(Span s)
    {
        if (s.end - s.begin < 2)
            return kNone;
        if (!indexed_)
            Index();
        const std::vector<std::size_t>& closes = st_->closes;
        const std::size_t i = Seek(closes, s.end, closeHint_);
        if (i == 0)
            return kNone;
        const std::size_t k = closes[i - 1];
        return k > s.begin ? k : kNone;
    }
    void Index()
    {
        // Each byte is found with memchr, which skips the text between them
        // many bytes at a time.
        const auto gather = [this](char c, std::vector<std::size_t>& at) {
            at.clear();
            const char* const begin = line_.data();
            const char* const end = begin + line_.size();
            for (const char* p = begin; p != end; ++p) {
                p = static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
                if (p == nullptr)
                    break;
                at.push_back(static_cast<std::size_t>(p - begin));
            }
        };
        gather('+', st_->pluses);
        gather(')', st_->closes);
        indexed_ = true;
    }

    std::string_view line_;
    Storage* st_;  // its pluses and closes: the positions of every "+" and ")" of the line
    bool indexed_ = false;
    std::size_t plusHint_ = 0;   // where the last search in pluses ended
    std::size_t closeHint_ = 0;  // where the last search in closes ended
};

// The evaluation of one line. kForms: every value carries its form; kReach:
// the first unread byte is noted; Stacks: ShortStacks for a short line,
// Storage for any line.
template <bool kForms, bool kReach, class Stacks>
class Evaluation {
public:
    using Form = std::conditional_t<kForms, AffineForm, NoForm>;

    Evaluation(Stacks& stacks, std::string_view line, float& top, ElementSource elements, PrintSurface& surface)
        : line_(line), top_(top), elements_(elements), surface_(surface), st_(stacks), cuts_(line, IndexIn(stacks)),
          m_(static_cast<double>(top))
    {
    }

    // The form of the top-level running value, in and out.
    void SetTopForm(Form f) { mForm_ = std::move(f); }
    const Form& TopForm() const { return mForm_; }
    // 1-based column of the first byte no part read, 0 when all were read.
    std::size_t UnreadColumn() const { return unread_ == kNone ? 0 : unread_ + 1; }

    // Evaluates the line: true when its top-level part completed, with the
    // value in Value(), false when it stopped on a fault. (A bool rather
    // than an optional: the optional came back through memory, half of it
    // written a byte at a time, and reading it back stalled every line.)
    bool Run();
    double Value() const { return m_; }

private:
    // How a call's first step ended: it completed, it stopped on a fault, or
    // it pushed a step and named a nested call in nextBegin_ and nextEnd_.
    enum class Outcome { Done, Fault, Nested };

    static Storage* IndexIn(Stacks& stacks)
    {
        if constexpr (std::is_same_v<Stacks, Storage>)
            return &stacks;
        else
            return nullptr;
    }

    Outcome Start(std::size_t begin, std::size_t end);
    Outcome Plus(Span s);
    Outcome Number(Span s);
    Outcome Group(Span s);
    Outcome Element(Span s);
    Outcome Operation(Span s);
    Outcome Resume(Outcome nested);
    Outcome ThenB(double a, Form aForm);

    // Pushes the step that waits for the nested call on s. Kept out of
    // line: inlined into the loop of Run it makes that loop keep m_ in
    // memory, which every step then waits for.
    [[gnu::noinline]] Outcome Nest(Span s, Then then, double k, bool fresh)
    {
        nextBegin_ = s.begin;
        nextEnd_ = s.end;
        if (fresh) {
            st_.setAside.Push(m_);
            m_ = 0.0;
            if constexpr (kForms) {
                st_.setAsideForms.push_back(std::move(mForm_));
                mForm_ = AffineForm();
            }
        }
        st_.pending.Push({then, fresh, k});
        return Outcome::Nested;
    }
    // The same for a step that evaluates b from 0 once s is done.
    Outcome Nest(Span s, Then then, double k, bool fresh, Span b)
    {
        st_.waiting.Push(b);
        return Nest(s, then, k, fresh);
    }
    // An Add step: k, whose form is kForm, is added to the value of s.
    Outcome NestAdd(Span s, double k, [[maybe_unused]] Form kForm, bool fresh)
    {
        if constexpr (kForms)
            st_.addends.push_back(std::move(kForm));
        return Nest(s, Then::Add, k, fresh);
    }
    bool Store(double v);
    // Stores v, whose form is f, into m; a value that does not fit is an
    // "Overflow" fault and leaves m and its form as they were.
    Outcome Set(double v) { return Store(v) ? Outcome::Done : Fault(kErrOverflow); }
    Outcome Set(double v, [[maybe_unused]] Form f)
    {
        if constexpr (kForms) {
            if (!Store(v))
                return Fault(kErrOverflow);
            mForm_ = std::move(f);
            return Outcome::Done;
        } else {
            return Set(v);
        }
    }
    // A copy of m's form, times k.
    Form Scaled(double k) const
    {
        Form f = mForm_;
        f.Scale(k);
        return f;
    }
    // The bytes of s from `from` on are not read by this part nor handed to
    // another.
    void Unread(std::size_t from, Span s)
    {
        if constexpr (kReach) {
            if (from < s.end && from < unread_)
                unread_ = from;
        }
    }
    Outcome Fault(std::string_view message)
    {
        surface_.Print(message);
        return Outcome::Fault;
    }
    // The fault of a count read with Suji (see CountFault above), printed.
    std::optional<Outcome> CountFaultOf(const std::optional<double>& n)
    {
        if (const std::string_view fault = CountFault(n); !fault.empty())
            return Fault(fault);
        return std::nullopt;
    }
    // Every span lies within the line, so no bounds are checked.
    std::string_view Text(Span s) const { return {line_.data() + s.begin, s.end - s.begin}; }

    std::string_view line_;
    float& top_;
    ElementSource elements_;
    PrintSurface& surface_;
    Stacks& st_;
    Cuts cuts_;

    double m_;  // the running value of the call being evaluated; the outermost
                // one while nothing is set aside
    Form mForm_;  // its form
    std::size_t unread_ = kNone;  // the first byte no part read
    // The text of the nested call to start next. (Two members, not a Span:
    // a Span was stored as two words and read back as one 16-byte value,
    // which stalled the processor on every nested call.)
    std::size_t nextBegin_ = 0;
    std::size_t nextEnd_ = 0;
};

template <bool kForms, bool kReach, class Stacks>
bool Evaluation<kForms, kReach, Stacks>::Store(double v)
{
    // The outermost running value is single precision.
    if (!Fits(v, st_.setAside.Empty()))
        return false;
    m_ = v;
    return true;
}

// One call: the class of the first character decides.
//   "+"            Plus        "+H2O"
//   0-9 .          Number      "2H2O", "18"
//   "("            Group       "Ca(OH)2" after "Ca", "(NH4)2SO4"
//   A-Z            Element     "NaCl"
//   * / -          Operation   "*2"
//   ")"            "Paren usage"     ")" → fault
//   a-z ` {        "Element name"    "h2o" → fault
//   anything else  m as it is        "", " H2O" → m
// A fault at the first character leaves the rest of s unread, and so does a
// character no rule takes.
template <bool kForms, bool kReach, class Stacks>
auto Evaluation<kForms, kReach, Stacks>::Start(std::size_t begin, std::size_t end) -> Outcome
{
    const Span s{begin, end};
    switch (judge(Text(s))) {
    case ClsPlus: return Plus(s);
    case ClsNum: return Number(s);
    case ClsOpen: return Group(s);
    case ClsClose: Unread(s.begin + 1, s); return Fault(kErrParenUsage);
    case ClsUpper: return Element(s);
    case ClsLower: Unread(s.begin + 1, s); return Fault(kErrElementName);
    case ClsMul:
    case ClsDiv:
    case ClsSub: return Operation(s);
    default: Unread(s.begin, s); return Outcome::Done;
    }
}

// "+X": the rest, from 0, added to m.
//   "+H2O" → m + w(H2O);   "+" → m;   "+*2" → m (the "*" acts on the fresh 0)
template <bool kForms, bool kReach, class Stacks>
auto Evaluation<kForms, kReach, Stacks>::Plus(Span s) -> Outcome
{
    return NestAdd({s.begin + 1, s.end}, m_, mForm_, true);
}

// A count n (digits, points, an optional fraction) and what follows it; the
// parts after it are evaluated from 0:
//   nothing             n                 "18" → 18;  "1/3" → 1/3
//   "+" alone           "Symbol usage"    "5+" → fault
//   "+X"                n + X             "2+3" → 5;  "18+H2O" → 18 + w(H2O)
//   "A+B"               n × A + B         "2H2O+NaCl" → 2 × w(H2O) + w(NaCl)
//   "A" (no "+")        n × A             "2H2O" → 2 × w(H2O);  "2*3" → 0
// The coefficient reaches the first "+" only, also one inside parentheses.
// As a form, n alone is the constant n.
template <bool kForms, bool kReach, class Stacks>
auto Evaluation<kForms, kReach, Stacks>::Number(Span s) -> Outcome
{
    std::string_view rest = Text(s);
    const std::optional<double> n = Suji(rest);
    const Span r{s.end - rest.size(), s.end};  // where the rest begins
    if (auto fault = CountFaultOf(n)) {
        Unread(r.begin, s);
        return *fault;
    }
    if (rest.empty())
        return Set(*n, Form::Constant(*n));
    if (rest == "+")
        return Fault(kErrSymbolUsage);
    const std::size_t p = cuts_.FirstPlus(r);
    if (p == r.begin)
        return NestAdd({r.begin + 1, r.end}, *n, Form::Constant(*n), true);
    if (p != kNone)
        return Nest({r.begin, p}, Then::ScaleAddB, *n, true, {p + 1, r.end});
    return Nest(r, Then::Multiply, *n, true);
}

// "(A)…": a group that closes at the LAST ")" of the text, not the matching
// one. A is evaluated with m, so an operator at its front acts on m; the
// rest B after the ")" is evaluated from 0:
//   nothing after       A                 "(OH)" → w(OH);  "()" → m;  "(*2)" → 2m
//   no count (or 0), B  A + B             "(OH)+H2O", "(OH)0" → w(OH)
//   count n, nothing    A × n             "(OH)2" → 2 × w(OH)
//   count n, B          A × n + B, a "+" right after n dropped   "(NH4)2SO4", "(OH)2+H2O"
//   no ")" after "("    "Paren usage"     "(H2O" → fault
// Two groups in a row cut wrongly: "(OH)2(CO)3" makes A "OH)2(CO", whose ")"
// is a fault.
template <bool kForms, bool kReach, class Stacks>
auto Evaluation<kForms, kReach, Stacks>::Group(Span s) -> Outcome
{
    const std::size_t k = cuts_.LastClose(s);
    if (k == kNone) {
        Unread(s.begin + 1, s);
        return Fault(kErrParenUsage);
    }
    const Span a{s.begin + 1, k};
    if (k + 1 == s.end)
        return Nest(a, Then::Assign, 0.0, false);
    std::string_view rest = Text({k + 1, s.end});
    const std::optional<double> n = Suji(rest);
    Span b{s.end - rest.size(), s.end};  // where B begins
    if (auto fault = CountFaultOf(n)) {
        Unread(b.begin, s);
        return *fault;
    }
    if (*n == 0.0)
        return Nest(a, Then::AddB, 0.0, false, b);
    if (rest.empty())
        return Nest(a, Then::Multiply, *n, false);
    if (rest.front() == '+')
        ++b.begin;
    return Nest(a, Then::ScaleAddB, *n, false, b);
}

// A capital and the run of a-z ` { behind it name an element of weight w.
// m is set to 0 first, also when the symbol is unknown; the rest X is then
// evaluated with m:
//   nothing             w                 "H" → w(H)
//   count n, nothing    w × n             "O2" → 2 × w(O)
//   count n, X          w × n + X         "H2O" → 2 × w(H) + w(O)
//   no count (or 0), X  w + X             "NaCl" → w(Na) + w(Cl);  "H0" → w(H)
//   unknown symbol      "Unknown element" "Xx" → fault, m = 0
// As a form, w × n is n atoms of the element's row.
//
// A run of elements ("CuSO4") is the usual text. When X begins with another
// element, that element's call is made here, in the same loop, and the
// steps "m = k + r" each one leaves are kept in `terms` rather than on the
// step stack; when the run ends they are carried out, innermost first,
// exactly as Resume would carry them out. A run that ends in
// anything else (a "+", a group) leaves its steps on the step stack for
// Resume. With forms the loop takes one element at a time.
template <bool kForms, bool kReach, class Stacks>
auto Evaluation<kForms, kReach, Stacks>::Element(Span s) -> Outcome
{
    constexpr int kRun = kForms ? 0 : 16;  // elements whose steps are kept here
    double terms[kRun + 1];
    int n = 0;
    Outcome inner = Outcome::Done;  // how the part after the last element of the run ended
    // The store of 0, which fits at any depth; the loop goes on to the next
    // element only while m is still 0.
    m_ = 0.0;
    if constexpr (kForms)
        mForm_ = AffineForm();
    for (;;) {
        std::string_view rest = Text(s);
        const std::string_view symbol = Moji(rest);
        const auto hit = elements_.table.Find(symbol, elements_.count);
        if (!hit) {
            Unread(s.end - rest.size(), s);
            inner = Fault(kErrUnknownElement);
            break;
        }
        const double w = hit->weight;
        if (!std::isfinite(w)) {
            Unread(s.end - rest.size(), s);
            inner = Fault(kErrOverflow);
            break;
        }
        if (rest.empty()) {
            inner = Set(w, Form::Element(hit->row, 1.0));
            break;
        }
        const std::optional<double> count = Suji(rest);
        const Span r{s.end - rest.size(), s.end};  // where X begins
        if (auto fault = CountFaultOf(count)) {
            Unread(r.begin, s);
            inner = *fault;
            break;
        }
        if (*count != 0.0 && rest.empty()) {
            inner = Set(w * *count, Form::Element(hit->row, *count));
            break;
        }
        const double k = *count == 0.0 ? w : w * *count;
        if constexpr (!kForms) {
            if (rest.empty()) {
                // "H0": X is the empty text, which leaves m (0) as it is.
                terms[n++] = k;
                break;
            }
            if (n < kRun && ClassOf(static_cast<unsigned char>(rest.front())) == ClsUpper) {
                terms[n++] = k;
                s = r;
                continue;
            }
        }
        for (int i = 0; i < n; ++i)
            st_.pending.Push({Then::Add, false, terms[i]});
        return NestAdd(r, k, Form::Element(hit->row, *count == 0.0 ? 1.0 : *count), false);
    }
    // The steps "m = terms[i] + r", the last first, where r is the value of
    // the part after element i: m when that part completed, 0 when it
    // stopped on a fault. As Resume carries them out.
    for (int i = n - 1; i >= 0; --i)
        inner = Set(terms[i] + (inner == Outcome::Done ? m_ : 0.0));
    return inner;
}

// "*x", "/x", "-x": one step on m with the number x at the front of the rest
// (read as Val reads it: blanks ignored, an exponent allowed); the rest is
// not evaluated, and stays unread.
//   "*2" → 2m;  "/4" → m / 4;  "-18" → m − 18;  "*2H2O" → 2m;  "*" → 0
//   "/0", "/H2O" → "Division by zero"
template <bool kForms, bool kReach, class Stacks>
auto Evaluation<kForms, kReach, Stacks>::Operation(Span s) -> Outcome
{
    const std::string_view t = Text(s);
    // A number that is all the rest, digits and points only ("2", "1.5"),
    // is the run ReadRun reads, whose value is Val's; read so, it skips
    // Val's search for blanks, signs and exponents: 1 % fewer instructions
    // in the evaluation of the lines of the hydrates benchmark.
    double x = 0.0;
    if (const std::size_t i = detail::ReadRun(t, 1, x); i == 1 || i != t.size())
        x = Val(t.substr(1));
    if constexpr (kReach)
        Unread(s.begin + 1 + ValLength(t.substr(1)), s);
    if (!std::isfinite(x))
        return Fault(kErrOverflow);
    switch (t.front()) {
    case '*': return Set(m_ * x, Scaled(x));
    case '/': {
        if (x == 0.0)
            return Fault(kErrDivisionByZero);
        Form f = mForm_;
        f.Divide(x);
        return Set(m_ / x, std::move(f));
    }
    default: {
        Form f = mForm_;
        f.AddConstant(-x);
        return Set(m_ - x, std::move(f));
    }
    }
}

// A nested call has completed: the step on top takes its value r and its
// form (the empty form of 0 when the call stopped on a fault).
template <bool kForms, bool kReach, class Stacks>
auto Evaluation<kForms, kReach, Stacks>::Resume(Outcome nested) -> Outcome
{
    const Pending p = st_.pending.Pop();
    const double r = nested == Outcome::Done ? m_ : 0.0;
    if constexpr (!kForms) {
        if (p.fresh)
            m_ = st_.setAside.Pop();
        // The usual step first, before the others: 1 % fewer instructions
        // in the evaluation of the lines of the hydrates benchmark.
        if (p.then == Then::Add)
            return Set(p.k + r);
        switch (p.then) {
        case Then::Add: break;  // above
        case Then::Multiply: return Set(p.k * r);
        case Then::Assign: return Set(r);
        case Then::AddB: return ThenB(r, {});
        case Then::ScaleAddB: return ThenB(r * p.k, {});
        }
    } else {
        // m's form stays where m does: it is m's again if the store below fails.
        AffineForm rForm;
        if (nested == Outcome::Done)
            rForm = p.fresh ? std::move(mForm_) : mForm_;
        if (p.fresh) {
            m_ = st_.setAside.Pop();
            mForm_ = std::move(st_.setAsideForms.back());
            st_.setAsideForms.pop_back();
        }
        switch (p.then) {
        case Then::Add: {
            // k + r as a form: the sum of counts is the same either way round,
            // and the addend is usually the shorter one.
            rForm.Add(st_.addends.back());
            st_.addends.pop_back();
            return Set(p.k + r, std::move(rForm));
        }
        case Then::Multiply: rForm.Scale(p.k); return Set(p.k * r, std::move(rForm));
        case Then::Assign: return Set(r, std::move(rForm));
        case Then::AddB: return ThenB(r, std::move(rForm));
        case Then::ScaleAddB: rForm.Scale(p.k); return ThenB(r * p.k, std::move(rForm));
        }
    }
    return Outcome::Fault;  // not reached: every step is handled above
}

// The first part of "A + B" or "A × n + B" is done with value a: B, from 0, follows.
template <bool kForms, bool kReach, class Stacks>
auto Evaluation<kForms, kReach, Stacks>::ThenB(double a, Form aForm) -> Outcome
{
    const Span b = st_.waiting.Pop();
    return NestAdd(b, a, std::move(aForm), true);
}

template <bool kForms, bool kReach, class Stacks>
bool Evaluation<kForms, kReach, Stacks>::Run()
{
    // The whole line is the first call; Start is called in one place only.
    nextEnd_ = line_.size();
    Outcome outcome = Outcome::Nested;
    for (;;) {
        while (outcome == Outcome::Nested)
            outcome = Start(nextBegin_, nextEnd_);
        if (st_.pending.Empty())
            break;
        outcome = Resume(outcome);
    }
    top_ = static_cast<float>(m_);
    return outcome != Outcome::Fault;
}

// Evaluates a line with the evaluator's storage, which the line borrows for
// the time it runs: an evaluation that a print surface starts while this one
// prints finds none there and makes its own.
template <bool kForms, bool kReach>
[[gnu::noinline]] bool WithStorage(std::string_view text, float& running, ElementSource elements,
                                   PrintSurface& surface, EngineTrace& trace, double& value,
                                   std::unique_ptr<Storage>& kept)
{
    std::unique_ptr<Storage> storage = std::move(kept);
    if (!storage)
        storage = std::make_unique<Storage>();
    storage->Clear();
    Evaluation<kForms, kReach, Storage> e(*storage, text, running, elements, surface);
    if constexpr (kForms)
        e.SetTopForm(std::move(trace.form));
    const bool completed = e.Run();
    value = e.Value();
    if constexpr (kForms)
        trace.form = e.TopForm();
    if constexpr (kReach)
        trace.unreadColumn = e.UnreadColumn();
    if (text.size() > kShortLine)
        storage->Trim();
    kept = std::move(storage);
    return completed;
}

// A short line, with its stacks on the C++ stack (and with forms, the
// forms beside them in vectors of its own); with a trace, what it asks for
// goes into it.
template <bool kForms, bool kReach>
bool Short(std::string_view text, float& running, ElementSource elements, PrintSurface& surface, double& value,
           EngineTrace* trace = nullptr)
{
    using Stacks = std::conditional_t<kForms, ShortFormStacks, ShortStacks>;
    Stacks stacks;
    Evaluation<kForms, kReach, Stacks> e(stacks, text, running, elements, surface);
    if constexpr (kForms)
        e.SetTopForm(std::move(trace->form));
    const bool completed = e.Run();
    value = e.Value();
    if constexpr (kForms)
        trace->form = e.TopForm();
    if constexpr (kReach)
        trace->unreadColumn = e.UnreadColumn();
    return completed;
}

// A traced evaluation: with the storage `kept` of an evaluator, or, where
// there is none, a short line on the C++ stack and a long one in storage of
// its own.
template <bool kForms, bool kReach>
bool Traced(std::string_view text, float& running, ElementSource elements, PrintSurface& surface,
            EngineTrace& trace, double& value, std::unique_ptr<Storage>* kept)
{
    if (text.size() <= kShortLine && (!kForms || kept == nullptr))
        return Short<kForms, kReach>(text, running, elements, surface, value, &trace);
    std::unique_ptr<Storage> own;
    return WithStorage<kForms, kReach>(text, running, elements, surface, trace, value, kept != nullptr ? *kept : own);
}

bool TracedRun(std::string_view text, float& running, ElementSource elements, PrintSurface& surface,
               EngineTrace& trace, double& value, std::unique_ptr<Storage>* kept)
{
    if (trace.composition)
        return trace.reach ? Traced<true, true>(text, running, elements, surface, trace, value, kept)
                           : Traced<true, false>(text, running, elements, surface, trace, value, kept);
    return trace.reach ? Traced<false, true>(text, running, elements, surface, trace, value, kept)
                       : Traced<false, false>(text, running, elements, surface, trace, value, kept);
}

}  // namespace

bool EngineRun(std::string_view text, float& running, ElementSource elements, PrintSurface& surface, double& value,
               Evaluator& evaluator)
{
    if (text.size() <= kShortLine)
        return Short<false, false>(text, running, elements, surface, value);
    EngineTrace none;
    return WithStorage<false, false>(text, running, elements, surface, none, value, evaluator.storage_);
}

bool EngineRun(std::string_view text, float& running, ElementSource elements, PrintSurface& surface, double& value)
{
    if (text.size() <= kShortLine)
        return Short<false, false>(text, running, elements, surface, value);
    Evaluator evaluator;
    return EngineRun(text, running, elements, surface, value, evaluator);
}

bool EngineRun(std::string_view text, float& running, ElementSource elements, PrintSurface& surface,
               EngineTrace& trace, double& value, Evaluator& evaluator)
{
    return TracedRun(text, running, elements, surface, trace, value, &evaluator.storage_);
}

bool EngineRun(std::string_view text, float& running, ElementSource elements, PrintSurface& surface,
               EngineTrace& trace, double& value)
{
    return TracedRun(text, running, elements, surface, trace, value, nullptr);
}

}  // namespace zelk
