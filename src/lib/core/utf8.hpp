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
