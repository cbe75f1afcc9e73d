#pragma once
// The "TARVO-FILE-V3" container: a text file of lines
//   TARVO-FILE-V3
//   HEADER:<base64 of the header JSON>
//   BLOCK:<index>:<size>:<nonce base64>:<ciphertext+tag base64>     (0 or more)
//   END:<count>:<base64 of the SHA-256 of all plain bytes>
// each ended by a bare line feed. This file holds what writer and reader share: the fixed
// texts, the header JSON, the per-block authenticated data and the line builders.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::engine {

inline constexpr std::string_view kV3Magic = "TARVO-FILE-V3";
inline constexpr std::string_view kV3HeaderTag = "HEADER:";
inline constexpr std::string_view kV3BlockTag = "BLOCK:";
inline constexpr std::string_view kV3EndTag = "END:";
inline constexpr std::string_view kV3Cipher = "AES-256-GCM";
inline constexpr std::string_view kV3Kdf = "PBKDF2WithHmacSHA256";
inline constexpr std::uint64_t kV3FormatVersion = 3;
inline constexpr char kV3AadSeparator = '|';

// Longest container line the reader takes (line feed not counted). The writer's longest
// line, a full 10 MiB block, is 13,981,072 bytes.
inline constexpr std::size_t kV3MaxLineBytes = 16 * 1024 * 1024;
// Longest header line the reader takes. The writer's header holds one file name (at most 255
// bytes, each at most six once escaped) and short fixed values: well under 4 KiB of text.
inline constexpr std::size_t kV3MaxHeaderLineBytes = 1024 * 1024;

// Appends `text` as a JSON string: \" \\ \b \t \n \f \r, \u00xx (lower-case hex) for the other
// characters below U+0020, everything else (also "/" and U+007F) as its UTF-8 bytes. An
// ill-formed UTF-8 sequence is written as U+FFFD, so the header always stays valid JSON.
void append_json_string(std::string& out, std::string_view text);

// The header JSON, compact, keys in byte order: chunkSize, cipher, iterations, kdf, name,
// salt, size, type, version.
[[nodiscard]] std::string build_v3_header_json(std::string_view name, std::string_view mime,
                                               std::uint64_t size, std::span<const std::uint8_t> salt);

// "HEADER:" + base64(header JSON) + "\n".
[[nodiscard]] std::string build_v3_header_line(std::string_view header_json);

// "TARVO-FILE-V3|index|size|total".
[[nodiscard]] std::string v3_block_aad(std::uint64_t index, std::uint64_t size, std::uint64_t total);

// Replaces `line` with "BLOCK:index:size:nonce:sealed\n"; `size` is the plain length. The
// sealed bytes may come in two parts (ciphertext, then tag).
void build_v3_block_line(std::string& line, std::uint64_t index, std::uint64_t size,
                         std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> sealed,
                         std::span<const std::uint8_t> sealed_tail = {});

// Replaces `line` with "BLOCK:index:size:nonce:", the part before the data field.
void build_v3_block_line_start(std::string& line, std::uint64_t index, std::uint64_t size,
                               std::span<const std::uint8_t> nonce);

// "END:count:base64(digest)\n".
[[nodiscard]] std::string build_v3_end_line(std::uint64_t count, std::span<const std::uint8_t> digest);

// A number field as the reader takes it: ASCII digits with one optional leading "+",
// leading zeros allowed, at least one digit, at most 2^64 - 1.
[[nodiscard]] std::optional<std::uint64_t> parse_v3_number(std::string_view field) noexcept;

}  // namespace tarvo::engine
