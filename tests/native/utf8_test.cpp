#include "core/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

namespace utf8 = tarvo::utf8;

std::string encode(char32_t c) {
    std::string s;
    utf8::append(s, c);
    return s;
}

TEST(Utf8, Validity) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"plain ASCII", true},
        {"\xC3\xA9", true},          // é
        {"\xE2\x82\xAC", true},      // €
        {"\xF0\x9F\x98\x80", true},  // emoji outside the basic plane
        {"\xEF\xBF\xBF", true},      // U+FFFF
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\xC3", false},             // cut short
        {"\xF0\x9F\x98", false},
        {"\x80", false},             // lone continuation byte
        {"\xC0\xAF", false},         // overlong "/"
        {"\xE0\x80\xAF", false},
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xFF", false},
        {std::string(1000, 'a') + "\xC3(" + std::string(20, 'b'), false},  // past the eight-byte steps
        {std::string(1003, 'a') + "\xE2\x82\xAC", true},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(utf8::is_valid(text), valid) << text.substr(0, 20);
        // In two pieces split anywhere, also inside a sequence, the stream decoder agrees and
        // hands on the code points that decoding in one go finds.
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        std::u32string whole;
        for (std::size_t i = 0; valid && i < text.size(); i += utf8::decode_at(text, i).length) {
            whole += utf8::decode_at(text, i).code_point;
        }
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            utf8::StreamDecoder decoder;
            std::u32string streamed;
            const auto take = [&streamed](char32_t c) { streamed += c; };
            const bool fed = decoder.feed(bytes.first(cut), take) && decoder.feed(bytes.subspan(cut), take);
            EXPECT_EQ(fed && decoder.complete(), valid) << text.substr(0, 20) << " cut at " << cut;
            if (valid) {
                EXPECT_EQ(streamed, whole) << text.substr(0, 20) << " cut at " << cut;
            }
        }
    }
}

TEST(Utf8, TrimRemovesEveryUnicodeWhiteSpaceAndNothingElse) {
    const std::vector<char32_t> spaces = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680,
                                          0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (const char32_t c : spaces) {
        const std::string s = encode(c) + "a b" + encode(c) + encode(c);
        EXPECT_EQ(utf8::trim(s), "a b") << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(utf8::trim_end(s), encode(c) + "a b");
        EXPECT_EQ(utf8::trim_start(s), "a b" + encode(c) + encode(c));
    }
    // Look-alikes without the property stay: zero-width space, byte-order mark, U+180E.
    for (const char32_t c : {char32_t{0x200B}, char32_t{0xFEFF}, char32_t{0x180E}}) {
        const std::string s = encode(c) + "x" + encode(c);
        EXPECT_EQ(utf8::trim(s), s);
    }
    EXPECT_EQ(utf8::trim(" \t\r\n "), "");
}

TEST(Utf8, PrefixCountsCodePoints) {
    const std::string emoji = "\xF0\x9F\x98\x80";
    EXPECT_EQ(utf8::prefix_length(emoji + "ab", 1), 4u);  // one code point, four bytes
    EXPECT_EQ(utf8::prefix_length("e\xCC\x81x", 1), 1u);  // a combining accent counts on its own
    EXPECT_EQ(utf8::prefix_length("e\xCC\x81x", 2), 3u);
    EXPECT_EQ(utf8::prefix_length("abc", 10), 3u);
}

TEST(Utf8, ToValidReplacesIllFormedSequences) {
    EXPECT_EQ(utf8::to_valid("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(utf8::to_valid("\xE2\x82"), "\xEF\xBF\xBD");  // one maximal prefix, one replacement
    EXPECT_EQ(utf8::to_valid("ok \xC3\xA9"), "ok \xC3\xA9");
}

}  // namespace
