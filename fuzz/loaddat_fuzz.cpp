// The element data reader on any file content.
//
// Checks, against a reference reading of the field syntax written down
// separately here: the count is 0..200 and the table holds the same
// records; rows after the count are empty in columns 1 and 3 and keep
// column 2; row 0 and column 0 are never touched; nothing after the 200th
// record is consumed (at most one byte is looked at, for the end test).
// A field to keep that is longer than the bound (the real one, and a small
// one taken from the input so that short inputs reach it) gives an error
// naming the line the field began on and leaves the table as it was.
// A second run on a stream that fails at some position the first run
// reached must give nothing and leave the table as it was.

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "elements/loaddat.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace zelk;

// A stream over a string without a buffer, so that every look and every
// take reaches it: it knows the furthest byte looked at and taken, and can
// fail when a given byte is reached.
class Tracking : public std::streambuf {
public:
    explicit Tracking(std::string_view bytes, std::size_t failAt = std::string_view::npos)
        : bytes_(bytes), failAt_(failAt)
    {
    }
    std::size_t looked = 0;  // 1 + the furthest index looked at or taken
    std::size_t taken = 0;   // 1 + the furthest index taken

protected:
    int_type underflow() override
    {
        if (pos_ >= bytes_.size())
            return traits_type::eof();
        Reach();
        looked = std::max(looked, pos_ + 1);
        return traits_type::to_int_type(bytes_[pos_]);
    }
    int_type uflow() override
    {
        if (pos_ >= bytes_.size())
            return traits_type::eof();
        Reach();
        looked = std::max(looked, pos_ + 1);
        taken = std::max(taken, pos_ + 1);
        return traits_type::to_int_type(bytes_[pos_++]);
    }

private:
    void Reach() const
    {
        if (pos_ == failAt_)
            throw std::runtime_error("read error");
    }
    std::string_view bytes_;
    std::size_t failAt_;
    std::size_t pos_ = 0;
};

// The field syntax, read once more from a string, as plainly as possible.
struct Reference {
    std::string_view s;
    std::size_t i = 0;
    std::size_t start = 0;  // where the last field began, after its blanks

    static bool Blank(char c) { return c == ' ' || c == '\t'; }
    static bool End(char c) { return c == ',' || c == '\r' || c == '\n'; }

    void Delimiter()
    {
        if (i >= s.size())
            return;
        char c = s[i++];
        if (c == '\r' && i < s.size() && s[i] == '\n')
            ++i;
    }
    // One field; false when nothing is left.
    bool Field(std::string& out)
    {
        out.clear();
        if (i >= s.size())
            return false;
        while (i < s.size() && Blank(s[i]))
            ++i;
        start = i;
        if (i < s.size() && s[i] == '"') {
            std::size_t close = s.find('"', i + 1);
            if (close == std::string_view::npos)
                close = s.size();
            out = s.substr(i + 1, close - i - 1);
            i = close < s.size() ? close + 1 : s.size();
            while (i < s.size() && !End(s[i]))
                ++i;
        } else {
            while (i < s.size() && !End(s[i]))
                out.push_back(s[i++]);
            while (!out.empty() && Blank(out.back()))
                out.pop_back();
        }
        Delimiter();
        return true;
    }
};

// The line (from 1) of a place: one more than the line ends before it, a
// CR LF counting once.
std::uint64_t LineAt(std::string_view s, std::size_t at)
{
    std::uint64_t line = 1;
    for (std::size_t k = 0; k < at; ++k) {
        if (s[k] == '\r' || (s[k] == '\n' && (k == 0 || s[k - 1] != '\r')))
            ++line;
    }
    return line;
}

struct Loaded {
    std::vector<std::array<std::string, 3>> records;
    std::size_t end = 0;  // just after the last byte the reading needs
    std::uint64_t longLine = 0;  // the line of a field too long to keep, 0 if none
    std::size_t beyond = 0;      // its first byte beyond the bound
};

Loaded ReferenceLoad(std::string_view bytes, std::size_t longest)
{
    Reference r{bytes};
    Loaded out;
    std::string f, g, h;
    const auto tooLong = [&](const std::string& field) {
        if (field.size() <= longest)
            return false;
        out.longLine = LineAt(bytes, r.start);
        if (bytes[r.start] == '"') {
            out.beyond = r.start + 1 + longest;
        } else {
            // The kept text runs to its last nonblank byte.
            out.beyond = r.start + longest;
            while (Reference::Blank(bytes[out.beyond]))
                ++out.beyond;
        }
        return true;
    };
    while (out.records.size() < static_cast<std::size_t>(kMaxElements)) {
        if (!r.Field(f))
            break;
        if (!f.empty() && kSkipChars.find(f[0]) == std::string_view::npos) {
            if (tooLong(f))
                break;
            if (!r.Field(g) || tooLong(g))
                break;
            if (!r.Field(h) || tooLong(h))
                break;
            out.records.push_back({f, g, h});
            out.end = r.i;
        }
        if (r.i >= bytes.size())
            break;
    }
    return out;
}

constexpr const char* kBefore = "\001before";

void Prefill(ElementTable& t)
{
    for (int row = 0; row <= kMaxElements; ++row) {
        for (int col = 0; col < kElemColumns; ++col)
            t.Set(row, col, kBefore + std::to_string(row * 10 + col));
    }
}

bool Same(const ElementTable& a, const ElementTable& b)
{
    for (int row = 0; row <= kMaxElements; ++row) {
        for (int col = 0; col < kElemColumns; ++col) {
            if (a(row, col) != b(row, col))
                return false;
        }
    }
    return true;
}

// Loads `bytes` with the bound `longest` and checks the table against the
// reference reading; a second run on a stream that fails somewhere the first
// one reached must give nothing.
void Check(std::string_view bytes, std::size_t longest, const ElementTable& before)
{
    ElementTable table = before;
    Tracking stream(bytes);
    const Result<int> n = LoadDatFrom(stream, table, longest);
    const Loaded want = ReferenceLoad(bytes, longest);
    if (want.longLine != 0) {
        ZELK_FUZZ_CHECK(!n.has_value());
        ZELK_FUZZ_CHECK(n.error().code == EFBIG);
        ZELK_FUZZ_CHECK(n.error().message == "the field on line " + std::to_string(want.longLine) +
                                                 " is longer than " + std::to_string(longest) + " bytes");
        ZELK_FUZZ_CHECK(Same(table, before));
        // Reading stopped at the first byte beyond the bound.
        ZELK_FUZZ_CHECK(stream.taken <= want.beyond + 1);
    } else {
        ZELK_FUZZ_CHECK(n.has_value());  // this stream never fails
        ZELK_FUZZ_CHECK(*n >= 0 && *n <= kMaxElements);
        ZELK_FUZZ_CHECK(static_cast<std::size_t>(*n) == want.records.size());
        for (int row = 0; row <= kMaxElements; ++row) {
            ZELK_FUZZ_CHECK(table(row, 0) == before(row, 0));
            if (row == 0) {
                for (int col = 1; col < kElemColumns; ++col)
                    ZELK_FUZZ_CHECK(table(0, col) == before(0, col));
            } else if (row <= *n) {
                const auto& rec = want.records[static_cast<std::size_t>(row - 1)];
                ZELK_FUZZ_CHECK(table(row, 1) == rec[0]);
                ZELK_FUZZ_CHECK(table(row, 2) == rec[1]);
                ZELK_FUZZ_CHECK(table(row, 3) == rec[2]);
            } else {
                ZELK_FUZZ_CHECK(table(row, 1).empty());
                ZELK_FUZZ_CHECK(table(row, 3).empty());
                ZELK_FUZZ_CHECK(table(row, 2) == before(row, 2));
            }
        }
        if (*n == kMaxElements) {
            // The 200th record ends at want.end: nothing after it is taken, and
            // only the byte right after it may be looked at (the end test).
            ZELK_FUZZ_CHECK(stream.taken <= want.end);
            ZELK_FUZZ_CHECK(stream.looked <= want.end + 1);
        }
    }

    // A read error somewhere the first run reached: nothing, table untouched.
    if (stream.looked > 0) {
        std::size_t failAt = (bytes.size() * 2654435761U) % stream.looked;
        ElementTable again = before;
        Tracking failing(bytes, failAt);
        const Result<int> m = LoadDatFrom(failing, again, longest);
        ZELK_FUZZ_CHECK(!m.has_value());
        ZELK_FUZZ_CHECK(m.error().code == EIO);
        ZELK_FUZZ_CHECK(Same(again, before));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    static ElementTable before = [] {
        ElementTable t;
        Prefill(t);
        return t;
    }();
    Check(bytes, kLongestDataField, before);
    // A small bound, so that short inputs have fields beyond it too.
    Check(bytes, 1 + size % 13, before);
    return 0;
}
