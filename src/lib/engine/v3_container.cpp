/*
 * Builds each container line as text and parses its number fields. Strings are escaped into JSON,
 * with ill-formed UTF-8 repaired first. Numbers are written with to_chars and binary fields as
 * base64. build_v3_block_line clears and refills a caller's string through
 * build_v3_block_line_start, so one buffer can serve each block in turn.
 */
#include "engine/v3_container.hpp"

#include <charconv>

#include "core/base64.hpp"
#include "core/utf8.hpp"
#include "engine/v3_crypto.hpp"

namespace tarvo::engine {

namespace {

void append_number(std::string& out, std::uint64_t value) {
    // 24 bytes exceed the 20 digits of the largest uint64_t, so to_chars cannot run out of room
    // and result.ptr ends the digits.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_valid_json_text(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0x0F];
                } else {
                    out += ch;
                }
        }
    }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    // Valid text is escaped straight from the view; only invalid text pays for a repaired copy.
    if (utf8::is_valid(text)) {
        append_valid_json_text(out, text);
    } else {
        append_valid_json_text(out, utf8::to_valid(text));
    }
    out += '"';
}

std::string build_v3_header_json(std::string_view name, std::string_view mime, std::uint64_t size,
                                 std::span<const std::uint8_t> salt) {
    std::string json;
    // The reserve is only a size hint; escaping and the salt may still make the string grow.
    json.reserve(160 + name.size() + mime.size());
    json += "{\"chunkSize\":";
    append_number(json, kV3ChunkSize);
    json += ",\"cipher\":";
    append_json_string(json, kV3Cipher);
    json += ",\"iterations\":";
    append_number(json, kV3Iterations);
    json += ",\"kdf\":";
    append_json_string(json, kV3Kdf);
    json += ",\"name\":";
    append_json_string(json, name);
    // Base64 characters need no JSON escaping, so the salt goes between plain quotes instead of
    // through append_json_string.
    json += ",\"salt\":\"";
    base64::append_encoded(json, salt);
    json += "\",\"size\":";
    append_number(json, size);
    json += ",\"type\":";
    append_json_string(json, mime);
    json += ",\"version\":";
    append_number(json, kV3FormatVersion);
    json += '}';
    return json;
}

std::string build_v3_header_line(std::string_view header_json) {
    std::string line(kV3HeaderTag);
    base64::append_encoded(line, std::span(reinterpret_cast<const std::uint8_t*>(header_json.data()),
                                           header_json.size()));
    line += '\n';
    return line;
}

// Example: index 2, size 5, total 7 gives "TARVO-FILE-V3|2|5|7".
std::string v3_block_aad(std::uint64_t index, std::uint64_t size, std::uint64_t total) {
    std::string aad(kV3Magic);
    aad += kV3AadSeparator;
    append_number(aad, index);
    aad += kV3AadSeparator;
    append_number(aad, size);
    aad += kV3AadSeparator;
    append_number(aad, total);
    return aad;
}

void build_v3_block_line_start(std::string& line, std::uint64_t index, std::uint64_t size,
                               std::span<const std::uint8_t> nonce) {
    // Clearing keeps the capacity, so reusing one string for each block avoids an allocation per
    // line.
    line.clear();
    line += kV3BlockTag;
    append_number(line, index);
    line += ':';
    append_number(line, size);
    line += ':';
    base64::append_encoded(line, nonce);
    line += ':';
}

void build_v3_block_line(std::string& line, std::uint64_t index, std::uint64_t size,
                         std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> sealed,
                         std::span<const std::uint8_t> sealed_tail) {
    line.reserve(64 + base64::encoded_length(sealed.size() + sealed_tail.size()));
    build_v3_block_line_start(line, index, size, nonce);
    base64::append_encoded(line, sealed, sealed_tail);
    line += '\n';
}

std::string build_v3_end_line(std::uint64_t count, std::span<const std::uint8_t> digest) {
    std::string line(kV3EndTag);
    append_number(line, count);
    line += ':';
    base64::append_encoded(line, digest);
    line += '\n';
    return line;
}

std::optional<std::uint64_t> parse_v3_number(std::string_view field) noexcept {
    // Only one leading plus is dropped, before the empty check, so "+" alone fails and "++1" fails
    // at its second plus.
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    if (field.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying: "18446744073709551615" ends with value 1844674407370955161
        // and digit 5, equal to (UINT64_MAX - 5) / 10, so it passes; a last digit 6 gives a bound
        // of 1844674407370955160 and fails.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace tarvo::engine
