#pragma once
// UTF-8 and Unicode white space, as the container reader and the file-name rules need them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarvo::utf8 {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF).
[[nodiscard]] bool is_valid(std::span<const std::uint8_t> bytes) noexcept;
[[nodiscard]] bool is_valid(std::string_view text) noexcept;

struct Decoded {
    char32_t code_point;  // U+FFFD for an ill-formed sequence
    std::size_t length;   // bytes consumed, at least 1
    bool valid;
};

// What a first byte starts: how many continuation bytes follow it and the range the first of
// them must lie in (the others are 0x80 to 0xBF). `follow` 0 for ASCII; -1 for a byte that
// starts no well-formed sequence. RFC 3629's table.
struct LeadByte {
    int follow;
    std::uint8_t lower;
    std::uint8_t upper;
};
[[nodiscard]] constexpr LeadByte lead_byte(std::uint8_t b) noexcept {
    if (b < 0x80) return {0, 0x80, 0xBF};
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
    if (b == 0xE0) return {2, 0xA0, 0xBF};            // no overlong forms
    if (b == 0xED) return {2, 0x80, 0x9F};            // no surrogates
    if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
    if (b == 0xF0) return {3, 0x90, 0xBF};            // no overlong forms
    if (b == 0xF4) return {3, 0x80, 0x8F};            // nothing above U+10FFFF
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
    return {-1, 0, 0};
}

// Checks UTF-8 that arrives in pieces, a sequence possibly split between two of them, and
// hands on every code point as it completes; nothing of the text is kept.
class StreamDecoder {
public:
    // Calls `on_code_point` for each code point the bytes complete. False once the bytes fed
    // so far are no well-formed UTF-8, and for every call after that.
    template <class OnCodePoint>
    bool feed(std::span<const std::uint8_t> bytes, OnCodePoint&& on_code_point) {
        if (!valid_) return false;
        for (const std::uint8_t b : bytes) {
            if (follow_ == 0) {
                const LeadByte lead = lead_byte(b);
                if (lead.follow < 0) return valid_ = false;
                if (lead.follow == 0) {
                    on_code_point(static_cast<char32_t>(b));
                    continue;
                }
                follow_ = lead.follow;
                lower_ = lead.lower;
                upper_ = lead.upper;
                code_point_ = b & (0x3F >> lead.follow);
                continue;
            }
            if (b < lower_ || b > upper_) return valid_ = false;
            lower_ = 0x80;
            upper_ = 0xBF;
            code_point_ = (code_point_ << 6) | (b & 0x3F);
            if (--follow_ == 0) on_code_point(code_point_);
        }
        return true;
    }
    // True when everything fed is well-formed UTF-8 and no sequence is left open.
    [[nodiscard]] bool complete() const noexcept { return valid_ && follow_ == 0; }

private:
    bool valid_ = true;
    int follow_ = 0;
    char32_t code_point_ = 0;
    std::uint8_t lower_ = 0x80;
    std::uint8_t upper_ = 0xBF;
};

// Decodes the code point that starts at `pos` (pos < text.size()). An ill-formed
// sequence yields U+FFFD and consumes its maximal ill-formed prefix (at least one byte).
[[nodiscard]] Decoded decode_at(std::string_view text, std::size_t pos) noexcept;

void append(std::string& out, char32_t code_point);

// The copy with every ill-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string to_valid(std::string_view text);

// The characters with the Unicode White_Space property.
[[nodiscard]] constexpr bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// White space removed at the start, at the end or at both ends. The text must be valid
// UTF-8 (ill-formed bytes count as non-space and stop the trimming).
[[nodiscard]] std::string_view trim_start(std::string_view text) noexcept;
[[nodiscard]] std::string_view trim_end(std::string_view text) noexcept;
[[nodiscard]] std::string_view trim(std::string_view text) noexcept;

// Byte length of the first `count` code points (the whole text when it has fewer).
[[nodiscard]] std::size_t prefix_length(std::string_view text, std::size_t count) noexcept;

}  // namespace tarvo::utf8
