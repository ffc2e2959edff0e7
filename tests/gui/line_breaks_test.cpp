// The console's line breaks between its UTF-8 with CR LF and the text
// widget's text: each conversion is one pass, and gives exactly what the
// earlier conversions through QString's own decoding and replace passes gave.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "console/text_area.h"

namespace zelk {
namespace {

using namespace std::string_literals;

// The earlier conversions, kept as the reference.
QString EarlierToWidgetText(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QChar(u'\r'), QChar(u'\n'));
    return out;
}

QString EarlierToWidgetText(std::string_view text)
{
    return EarlierToWidgetText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

std::string EarlierToConsoleText(QString text)
{
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return text.toStdString();
}

QString Units(std::u16string_view units) { return QString(reinterpret_cast<const QChar*>(units.data()), units.size()); }

// The UTF-16 units, for a readable failure.
std::string Show(const QString& text)
{
    std::string out;
    for (const QChar c : text) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04X ", c.unicode());
        out += buf;
    }
    return out;
}

TEST(LineBreaks, every_kind_of_line_break_becomes_one_widget_line_break)
{
    struct Case {
        std::string bytes;
        std::u16string widget;
    };
    const std::vector<Case> cases = {
        {"", u""},
        {"H2O\r\n=  18.015\r\n", u"H2O\n=  18.015\n"},
        {"a\rb", u"a\nb"},
        {"a\nb", u"a\nb"},
        {"\r\r\n", u"\n\n"},    // a lone CR, then a CR LF
        {"\n\r", u"\n\n"},      // LF CR is two breaks, not one
        {"\r\n\r\n\r", u"\n\n\n"},
        {"a\r", u"a\n"},
        {"水和物\r\n", u"水和物\n"},
        {"\xF0\x9F\x98\x80\r", u"\U0001F600\n"},  // beyond the BMP: a surrogate pair
        {"\xEF\xBB\xBFH2O", u"H2O"},              // a byte order mark at the start is dropped
        {"H\xEF\xBB\xBFO", u"H\uFEFFO"},          // elsewhere it is a character
        {"\xC3\r\xA9", u"\uFFFD\n\uFFFD"},        // a sequence cut by a line break
        {"\xC0\x80", u"\uFFFD\uFFFD"},            // an overlong form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate's code
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xE6\xB0", u"\uFFFD\uFFFD"},                      // cut short at the end
        {"\xFF\xFE\r\n", u"\uFFFD\uFFFD\n"},
        {"\xEF\xBF\xBF\xEF\xB7\x90", u"\uFFFF\uFDD0"},  // non-characters pass
        {"a\0b\r\n"s, u"a\0b\n"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const QString widget = Units(c.widget);
        EXPECT_EQ(Show(ToWidgetText(c.bytes)), Show(widget));
        EXPECT_EQ(Show(EarlierToWidgetText(c.bytes)), Show(widget));
        // The same text handed over as a QString (a paste, a drop).
        const QString decoded = QString::fromUtf8(c.bytes.data(), static_cast<qsizetype>(c.bytes.size()));
        EXPECT_EQ(Show(ToWidgetText(QStringView(decoded))), Show(widget));
    }
}

TEST(LineBreaks, widget_paragraphs_become_cr_lf_lines_of_utf8)
{
    struct Case {
        std::u16string widget;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {u"", ""},
        {u"H2O\u2029=  18.015\u2029", "H2O\r\n=  18.015\r\n"},
        {u"\u2029\u2029", "\r\n\r\n"},
        {u"a\u2028b", "a\xE2\x80\xA8" "b"},  // a line separator inside a line stays one
        {u"水\u2029é", "水\r\né"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"a\xD800" "b", "a?b"},      // a lone high surrogate
        {u"a\xDC00", "a?"},           // a lone low surrogate
        {u"\xD800\xD800\xDC00", "?\xF0\x90\x80\x80"},
        {u"\xD800", "?"},             // cut short at the end
        {u"a\0b"s, "a\0b"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(Units(c.widget)));
        EXPECT_EQ(ToConsoleText(Units(c.widget)), c.bytes);
        EXPECT_EQ(EarlierToConsoleText(Units(c.widget)), c.bytes);
    }
}

// Random texts made mostly of the bytes and units that matter: line breaks,
// ASCII, the parts of multi-byte sequences and surrogates.
TEST(LineBreaks, one_pass_conversions_agree_with_the_earlier_ones_on_random_texts)
{
    std::mt19937 random(20261222);
    const std::string bytes = "\r\n\r\nab=\x80\xBF\xC2\xC3\xDF\xE0\xE6\xED\xEF\xBB\xBF\xF0\xF4\xF5\xFF\xA0\x9F"s + '\0';
    const std::u16string units = u"\r\n\u2029\u2029\u2028ab\u00E9\u6C34\uFFFD\uFEFF\xD800\xDBFF\xDC00\xDFFF";
    for (int round = 0; round < 20000; ++round) {
        const std::size_t length = random() % 24;
        std::string text;
        std::u16string widget;
        for (std::size_t i = 0; i < length; ++i) {
            text += random() % 4 == 0 ? static_cast<char>(random() % 256) : bytes[random() % bytes.size()];
            widget += random() % 4 == 0 ? static_cast<char16_t>(random() % 65536) : units[random() % units.size()];
        }
        ASSERT_EQ(Show(ToWidgetText(text)), Show(EarlierToWidgetText(text))) << testing::PrintToString(text);
        const QString asQString = Units(widget);
        ASSERT_EQ(Show(ToWidgetText(QStringView(asQString))), Show(EarlierToWidgetText(asQString)))
            << Show(asQString);
        ASSERT_EQ(ToConsoleText(asQString), EarlierToConsoleText(asQString)) << Show(asQString);
    }
}

// A save converts the console's text a piece at a time. The pieces
// together are exactly ToConsoleText's bytes, with pieces as short as two
// units, so that surrogate pairs and line breaks fall on every boundary.
TEST(LineBreaks, the_pieces_of_a_save_are_the_converted_text)
{
    std::mt19937 random(20261223);
    const std::u16string units = u"\u2029\u2029\u2028ab\u00E9\u6C34\uFFFD\xD800\xDBFF\xDC00\xDFFF";
    for (int round = 0; round < 20000; ++round) {
        std::u16string widget;
        for (std::size_t i = random() % 24; i > 0; --i)
            widget += random() % 4 == 0 ? static_cast<char16_t>(random() % 65536) : units[random() % units.size()];
        const QString text = Units(widget);
        const qsizetype pieceUnits = 2 + static_cast<qsizetype>(random() % 6);
        ConsolePieces pieces(text, pieceUnits);
        std::string joined;
        for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next())
            joined += piece;
        ASSERT_EQ(joined, ToConsoleText(text)) << Show(text) << " in pieces of " << pieceUnits;
    }
}

}  // namespace
}  // namespace zelk
