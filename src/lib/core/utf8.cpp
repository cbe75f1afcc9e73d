/*
 * Checks, decodes, repairs and trims UTF-8 with the lead-byte table from the header.
 * sequence_length decides whether a well-formed sequence starts at a byte. When one does not,
 * decode_at falls back to ill_formed_length, so each bad stretch becomes a single U+FFFD.
 * to_valid, trim_start, trim_end and prefix_length all walk the text through decode_at. is_valid
 * puts an eight-byte ASCII fast path in front of the same per-sequence check.
 */
#include "core/utf8.hpp"

#include <cstring>

namespace tarvo::utf8 {

namespace {

// The top bit of each of a 64-bit word's eight bytes; a word ANDed with it is zero only when all
// eight bytes are ASCII, whatever the byte order.
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Length of a well-formed sequence starting at p (0 when ill-formed).
std::size_t sequence_length(const std::uint8_t* p, std::size_t avail) noexcept {
    const LeadByte lead = lead_byte(p[0]);
    if (lead.follow < 0) return 0;
    const auto follow = static_cast<std::size_t>(lead.follow);
    // A sequence needs follow + 1 bytes, so one cut off by the end is ill-formed: 0xE2 with only 2
    // bytes left gives follow 2 >= 2 and returns 0.
    if (follow >= avail) return 0;
    // Only the first continuation byte has the lead's narrowed range, and that range is what
    // refuses overlong forms, surrogates and values above U+10FFFF: E0 80 fails because E0 needs
    // A0 to BF.
    if (follow > 0 && (p[1] < lead.lower || p[1] > lead.upper)) return 0;
    for (std::size_t i = 2; i <= follow; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    }
    return follow + 1;
}

// For an ill-formed sequence: how many bytes form its maximal ill-formed prefix.
std::size_t ill_formed_length(const std::uint8_t* p, std::size_t avail) noexcept {
    const LeadByte lead = lead_byte(p[0]);
    // A byte with follow -1, such as a stray continuation byte or 0xC0, is one bad byte on its
    // own.
    if (lead.follow <= 0) return 1;
    const auto follow = static_cast<std::size_t>(lead.follow);
    std::size_t i = 1;
    // Counts the bytes that could still belong to a well-formed sequence and stops at the first
    // that cannot; that byte is not consumed and starts the next decode. For E0 A0 41 the loop
    // stops at 2, so two bytes become one U+FFFD and 'A' decodes normally.
    for (; i <= follow && i < avail; ++i) {
        const std::uint8_t b = p[i];
        const bool ok = i == 1 ? (b >= lead.lower && b <= lead.upper) : (b >= 0x80 && b <= 0xBF);
        if (!ok) break;
    }
    return i;
}

// len must come from sequence_length. The lead keeps 7, 5, 4 or 3 payload bits, and each
// continuation byte adds its low six bits: C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
char32_t code_point_of(const std::uint8_t* p, std::size_t len) noexcept {
    switch (len) {
        case 1: return p[0];
        case 2: return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
        case 3: return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        default:
            return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                   (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    }
}

const std::uint8_t* bytes_of(std::string_view text) noexcept {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

}  // namespace

bool is_valid(std::span<const std::uint8_t> bytes) noexcept {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Container lines are long and almost all ASCII: skip eight bytes at a time.
        while (i + 8 <= n) {
            // memcpy reads the eight bytes with no alignment or aliasing requirement.
            std::uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            if (word & kHighBits) break;
            i += 8;
        }
        // A word holding a high byte leaves i at its start, so the ASCII bytes before that byte
        // are then taken one at a time below.
        if (i >= n) break;
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = sequence_length(p + i, n - i);
        // One ill-formed sequence makes the whole input invalid; no position is kept.
        if (len == 0) return false;
        i += len;
    }
    return true;
}

bool is_valid(std::string_view text) noexcept {
    return is_valid(std::span<const std::uint8_t>(bytes_of(text), text.size()));
}

// sequence_length reads p[0] unconditionally, so pos must be below text.size().
Decoded decode_at(std::string_view text, std::size_t pos) noexcept {
    const std::uint8_t* p = bytes_of(text) + pos;
    const std::size_t avail = text.size() - pos;
    const std::size_t len = sequence_length(p, avail);
    if (len == 0) return {kReplacementCharacter, ill_formed_length(p, avail), false};
    return {code_point_of(p, len), len, true};
}

void append(std::string& out, char32_t c) {
    // Surrogates and values above U+10FFFF have no well-formed encoding, so they are written as
    // U+FFFD, the bytes EF BF BD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementCharacter;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string to_valid(std::string_view text) {
    // Valid text is copied whole. Otherwise each valid sequence is copied byte for byte, and each
    // maximal ill-formed prefix grows to the three bytes of U+FFFD.
    if (is_valid(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decode_at(text, i);
        if (d.valid) {
            out.append(text.substr(i, d.length));
        } else {
            append(out, kReplacementCharacter);
        }
        i += d.length;
    }
    return out;
}

std::string_view trim_start(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size()) {
        const Decoded d = decode_at(text, i);
        // An ill-formed byte counts as non-space and ends the trimming.
        if (!d.valid || !is_white_space(d.code_point)) break;
        i += d.length;
    }
    return text.substr(i);
}

std::string_view trim_end(std::string_view text) noexcept {
    std::size_t end = text.size();
    while (end > 0) {
        // Step back to the first byte of the last code point.
        std::size_t start = end - 1;
        // Steps back over at most three continuation bytes, the most a sequence can have, and
        // never below index 0. For a text ending E3 80 80 (U+3000), start moves from end - 1 to
        // end - 3.
        while (start > 0 && end - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        const Decoded d = decode_at(text, start);
        // If the decode from start does not end exactly at end, as with stray continuation bytes,
        // trimming stops rather than cutting inside a sequence.
        if (!d.valid || start + d.length != end || !is_white_space(d.code_point)) break;
        end = start;
    }
    return text.substr(0, end);
}

// A text made only of white space gives an empty view.
std::string_view trim(std::string_view text) noexcept { return trim_end(trim_start(text)); }

std::size_t prefix_length(std::string_view text, std::size_t count) noexcept {
    std::size_t i = 0;
    // Each ill-formed prefix counts as one code point, since decode_at consumes it as one U+FFFD.
    for (std::size_t n = 0; n < count && i < text.size(); ++n) {
        i += decode_at(text, i).length;
    }
    return i;
}

}  // namespace tarvo::utf8
