#include "runtime/encoding.h"

#include <iconv.h>

#include <cerrno>

namespace zelk {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at the front of `s`, or, when
// there is none, the negated length of the longest start of one (at least 1):
// the bytes one U+FFFD stands for.
int Sequence(std::string_view s)
{
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // no overlong form
        if (lead == 0xED)
            high = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;  // nothing above U+10FFFF
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const bool fits = at < s.size() && (i == 1 ? b(at) >= low && b(at) <= high : b(at) >= 0x80 && b(at) <= 0xBF);
        if (!fits)
            return -i;
    }
    return length;
}

}  // namespace

Utf8Character FirstCharacter(std::string_view bytes)
{
    const int n = Sequence(bytes);
    if (n < 0)
        return {0xFFFD, 1};
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (n == 1)
        return {lead, 1};
    // The lead byte's bits, then six from each byte after it.
    char32_t code = lead & (0xFFU >> static_cast<unsigned>(n + 1));
    for (int i = 1; i < n; ++i)
        code = (code << 6U) | (static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]) & 0x3FU);
    return {code, static_cast<std::size_t>(n)};
}

bool IsUtf8(std::string_view bytes)
{
    while (!bytes.empty()) {
        // Runs of ASCII are the common case.
        std::size_t ascii = 0;
        while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80)
            ++ascii;
        bytes.remove_prefix(ascii);
        if (bytes.empty())
            break;
        const int n = Sequence(bytes);
        if (n < 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::string> Cp932ToUtf8(std::string_view bytes)
{
    iconv_t cd = ::iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))  // NOLINT(performance-no-int-to-ptr): iconv's own failure value
        return std::nullopt;
    std::string out;
    out.resize(bytes.size() * 3 / 2 + 16);
    // iconv takes a non-const input pointer but does not write through it.
    char* in = const_cast<char*>(bytes.data());  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    std::size_t inLeft = bytes.size();
    std::size_t done = 0;
    bool ok = true;
    while (inLeft > 0) {
        char* to = out.data() + done;
        std::size_t toLeft = out.size() - done;
        const std::size_t rc = ::iconv(cd, &in, &inLeft, &to, &toLeft);
        done = out.size() - toLeft;
        if (rc != static_cast<std::size_t>(-1))
            break;
        if (errno != E2BIG) {
            ok = false;  // EILSEQ: no such character; EINVAL: cut at the end
            break;
        }
        out.resize(out.size() * 2);
    }
    ::iconv_close(cd);
    if (!ok)
        return std::nullopt;
    out.resize(done);
    return out;
}

std::string Utf8WithReplacements(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    while (!bytes.empty()) {
        const int n = Sequence(bytes);
        if (n > 0) {
            out.append(bytes.substr(0, static_cast<std::size_t>(n)));
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else {
            out.append(kReplacement);
            bytes.remove_prefix(static_cast<std::size_t>(-n));
        }
    }
    return out;
}

}  // namespace zelk
