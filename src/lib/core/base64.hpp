#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding). The encoder is table-driven because it
// runs over every byte of every container block; the decoder is strict: canonical padding,
// nothing outside the alphabet, zero spare bits. Its error texts are shown to the user.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::base64 {

[[nodiscard]] constexpr std::size_t encoded_length(std::size_t byte_count) noexcept {
    return (byte_count + 2) / 3 * 4;
}

// Upper bound of the decoded length of a text of `text_length` characters.
[[nodiscard]] constexpr std::size_t max_decoded_length(std::size_t text_length) noexcept {
    return (text_length + 3) / 4 * 3;
}

// Writes exactly encoded_length(bytes.size()) characters to `out`.
void encode_into(std::span<const std::uint8_t> bytes, char* out) noexcept;

[[nodiscard]] std::string encode(std::span<const std::uint8_t> bytes);
void append_encoded(std::string& out, std::span<const std::uint8_t> bytes);
// Appends the encoding of `head` followed by `tail`, as if they were one run of bytes.
void append_encoded(std::string& out, std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail);

// Decodes into `out`, which must hold max_decoded_length(text.size()) bytes; gives the
// number of bytes written. Errors are exactly one of
//   "Invalid symbol {byte}, offset {offset}."       character outside the alphabet, or "="
//                                                   where a data character must stand
//   "Invalid input length: {length}"                a data part whose last group holds one
//                                                   character and no padding
//   "Invalid last symbol {byte}, offset {offset}."  non-zero spare bits in the last character
//   "Invalid padding"                               missing, surplus or misplaced padding
// On error `out` may hold partial output.
[[nodiscard]] std::expected<std::size_t, std::string> decode_into(std::string_view text,
                                                                  std::span<std::uint8_t> out);

[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> decode(std::string_view text);

}  // namespace tarvo::base64
