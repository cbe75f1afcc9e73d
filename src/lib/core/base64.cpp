/*
 * Encodes and decodes standard base64 through lookup tables built at compile time. Encoding reads
 * bytes in large steps and writes two characters for each 12-bit value from kPairs, and
 * append_encoded grows the string once and joins a head and a tail through a three-byte joint
 * group. Decoding takes a fast path over whole groups of four, where kShifted turns four
 * characters into one 24-bit value and marks any character outside the alphabet in bit 31.
 * Whenever that path meets something it does not accept, decode_checked redoes the whole text from
 * offset zero with every rule and produces the error text. The tables and the multi-byte stores
 * rely on little-endian memory order.
 */
#include "core/base64.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace tarvo::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr std::uint8_t kInvalid = 0xFF;

static_assert(std::endian::native == std::endian::little, "the fast paths assume little endian");

// Two output characters for every 12-bit value, as they lie in memory.
constexpr std::array<std::uint16_t, 4096> make_pair_table() {
    std::array<std::uint16_t, 4096> table{};
    for (unsigned v = 0; v < 4096; ++v) {
        const auto hi = static_cast<std::uint8_t>(kAlphabet[v >> 6]);
        const auto lo = static_cast<std::uint8_t>(kAlphabet[v & 63]);
        // hi goes in the low byte so that, stored little-endian, it comes first: for v = 0x4D6
        // that is 'T' (19) and then 'W' (22).
        table[v] = static_cast<std::uint16_t>(hi | (lo << 8));
    }
    return table;
}
constexpr auto kPairs = make_pair_table();

constexpr std::array<std::uint8_t, 256> make_value_table() {
    std::array<std::uint8_t, 256> table{};
    // Every byte starts out invalid, '=' included; the decoders test for '=' separately.
    for (auto& v : table) v = kInvalid;
    for (unsigned i = 0; i < 64; ++i) table[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}
constexpr auto kValues = make_value_table();

// Pre-shifted values, one table per position in a group of four; an invalid character sets
// the top bit, so one test per group finds it.
constexpr std::uint32_t kBad = 0x80000000u;
constexpr std::array<std::array<std::uint32_t, 256>, 4> make_shifted_tables() {
    std::array<std::array<std::uint32_t, 256>, 4> tables{};
    for (unsigned pos = 0; pos < 4; ++pos) {
        for (unsigned c = 0; c < 256; ++c) {
            const std::uint8_t v = kValues[c];
            // Position 0 lands in bits 18 to 23 and position 3 in bits 0 to 5, so OR-ing four
            // lookups gives the 24-bit group value; valid values never reach bit 31.
            tables[pos][c] = v == kInvalid ? kBad : static_cast<std::uint32_t>(v) << (18 - 6 * pos);
        }
    }
    return tables;
}
constexpr auto kShifted = make_shifted_tables();

std::string invalid_symbol(unsigned char c, std::size_t offset) {
    return "Invalid symbol " + std::to_string(static_cast<unsigned>(c)) + ", offset " +
           std::to_string(offset) + ".";
}

// The complete rule set, character by character. Used when the fast path meets anything
// unusual, so that every error is found here and described the same way.
std::expected<std::size_t, std::string> decode_checked(std::string_view text, std::uint8_t* out) {
    const std::size_t length = text.size();
    // first_pad stays at length when there is no '='; a data character after the first '=' is
    // reported at that '=' offset.
    std::size_t first_pad = length;
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == kPad) {
            if (first_pad == length) first_pad = i;
        } else if (kValues[c] == kInvalid) {
            return std::unexpected(invalid_symbol(c, i));
        } else if (first_pad != length) {
            return std::unexpected(invalid_symbol(kPad, first_pad));  // "=" before data
        }
    }
    const std::size_t data = first_pad;
    const std::size_t pads = length - data;
    const std::size_t rest = data % 4;
    // One data character in the last group holds only 6 bits: with no padding that is a length
    // error ("QUJDR", length 5), otherwise the first '=' stands where a data character belongs
    // ("Q===" reports 61 at offset 1).
    if (rest == 1) {
        if (pads == 0) return std::unexpected("Invalid input length: " + std::to_string(length));
        return std::unexpected(invalid_symbol(kPad, data));  // "=" where a data character belongs
    }
    // Two data characters need two '=' and three need one, so "QQ" and "QQ=" fail as padding
    // errors.
    const std::size_t expected_pads = rest == 0 ? 0 : 4 - rest;
    if (pads != expected_pads) return std::unexpected(std::string("Invalid padding"));
    if (rest != 0) {
        const auto last = static_cast<unsigned char>(text[data - 1]);
        // Two characters carry 12 bits, 4 of them spare, and three carry 18 bits, 2 of them spare;
        // "QR==" fails because 'R' is 17 and 17 & 0x0F is 1.
        const std::uint8_t spare_mask = rest == 2 ? 0x0F : 0x03;
        if (kValues[last] & spare_mask) return std::unexpected("Invalid last symbol " +
                                                               std::to_string(static_cast<unsigned>(last)) +
                                                               ", offset " + std::to_string(data - 1) + ".");
    }
    std::size_t written = 0;
    std::uint32_t acc = 0;
    // bits is below 8 after each emitted byte, so acc >> bits reads no higher than bit 20 and the
    // high bits lost by shifting never matter; the bits left at the end are the spare bits checked
    // above.
    unsigned bits = 0;
    for (std::size_t i = 0; i < data; ++i) {
        acc = (acc << 6) | kValues[static_cast<unsigned char>(text[i])];
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[written++] = static_cast<std::uint8_t>(acc >> bits);
        }
    }
    return written;
}

inline std::uint32_t group_value(const unsigned char* p) noexcept {
    // For "TWFu": 19<<18 | 22<<12 | 5<<6 | 46 = 0x4D616E, the bytes "Man".
    return kShifted[0][p[0]] | kShifted[1][p[1]] | kShifted[2][p[2]] | kShifted[3][p[3]];
}

}  // namespace

void encode_into(std::span<const std::uint8_t> bytes, char* out) noexcept {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    // Six bytes become eight characters per step; an eight-byte load needs two spare bytes.
    while (n >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        // After the swap, (word >> 52) & 0xFFF is the first 12 input bits; the four lookups cover
        // 48 bits, exactly six bytes, and the two bytes loaded past them are read again by the
        // next step.
        word = std::byteswap(word);  // first byte in the top bits
        const std::uint64_t chars = static_cast<std::uint64_t>(kPairs[(word >> 52) & 0xFFF]) |
                                    static_cast<std::uint64_t>(kPairs[(word >> 40) & 0xFFF]) << 16 |
                                    static_cast<std::uint64_t>(kPairs[(word >> 28) & 0xFFF]) << 32 |
                                    static_cast<std::uint64_t>(kPairs[(word >> 16) & 0xFFF]) << 48;
        std::memcpy(out, &chars, sizeof chars);
        p += 6;
        n -= 6;
        out += 8;
    }
    // Ten bytes, for example, take one eight-byte step, one three-byte group and then one single
    // byte: 8 + 4 + 4 = 16 characters, which is encoded_length(10).
    while (n >= 3) {
        const std::uint32_t v = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
        const std::uint32_t chars = static_cast<std::uint32_t>(kPairs[v >> 12]) |
                                    static_cast<std::uint32_t>(kPairs[v & 0xFFF]) << 16;
        std::memcpy(out, &chars, sizeof chars);
        p += 3;
        n -= 3;
        out += 4;
    }
    // The leftover low bits are shifted up, so the spare bits of the last data character are zero,
    // as the decoder requires.
    if (n == 1) {
        out[0] = kAlphabet[p[0] >> 2];
        out[1] = kAlphabet[(p[0] & 0x03) << 4];
        out[2] = kPad;
        out[3] = kPad;
    } else if (n == 2) {
        out[0] = kAlphabet[p[0] >> 2];
        out[1] = kAlphabet[((p[0] & 0x03) << 4) | (p[1] >> 4)];
        out[2] = kAlphabet[(p[1] & 0x0F) << 2];
        out[3] = kPad;
    }
}

std::string encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    append_encoded(out, bytes);
    return out;
}

void append_encoded(std::string& out, std::span<const std::uint8_t> bytes) { append_encoded(out, bytes, {}); }

void append_encoded(std::string& out, std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail) {
    const std::size_t start = out.size();
    const std::size_t total = start + encoded_length(head.size() + tail.size());
    // Growing to at least twice the capacity keeps repeated appends to one string from
    // reallocating every time.
    if (total > out.capacity()) out.reserve(std::max(total, 2 * out.capacity()));
    // The group of three that straddles head and tail goes through a small joint buffer
    // (a sealed block is its ciphertext in place plus a separate tag).
    const std::size_t spill = tail.empty() ? 0 : head.size() % 3;
    // Example: a 10-byte head and a 16-byte tail give spill 1 and borrowed 2, so 9 head bytes make
    // 12 characters, the joint group 4 and the remaining 14 tail bytes 20, for 36 in all; a tail
    // shorter than 3 - spill is taken whole, leaving the joint group padded and the rest of the
    // tail empty.
    const std::size_t borrowed = spill == 0 ? 0 : std::min(tail.size(), 3 - spill);
    std::array<std::uint8_t, 3> joint{};
    std::copy(head.end() - static_cast<std::ptrdiff_t>(spill), head.end(), joint.begin());
    std::copy_n(tail.begin(), borrowed, joint.begin() + static_cast<std::ptrdiff_t>(spill));
    // Every new character is written by the encoder: no zero-fill pass over block-sized text.
    out.resize_and_overwrite(total, [&](char* p, std::size_t n) {
        char* q = p + start;
        const auto whole = head.first(head.size() - spill);
        encode_into(whole, q);
        q += encoded_length(whole.size());
        if (spill != 0) {
            encode_into(std::span<const std::uint8_t>(joint.data(), spill + borrowed), q);
            // The joint group holds one to three bytes and always encodes to four characters.
            q += 4;
        }
        encode_into(tail.subspan(borrowed), q);
        return n;
    });
}

std::expected<std::size_t, std::string> decode_into(std::string_view text, std::span<std::uint8_t> out) {
    const std::size_t length = text.size();
    // Empty text decodes to zero bytes without touching out.
    if (length == 0) return 0;
    // Every text the rules accept has a length that is a multiple of four, so this branch always
    // ends in an error from decode_checked.
    if (length % 4 != 0) return decode_checked(text, out.data());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::uint8_t* o = out.data();
    // With length at least 4, groups counts the whole groups before the last one.
    const std::size_t groups = length / 4 - 1;  // the last group may carry padding
    std::size_t g = 0;
    // Two groups per step, stored with one four-byte write each (the second overlaps by one
    // byte into space the next step overwrites; the last full group is handled below).
    for (; g + 2 <= groups; g += 2) {
        const std::uint32_t a = group_value(p);
        const std::uint32_t b = group_value(p + 4);
        // decode_checked starts again at offset zero and overwrites whatever this path has already
        // stored.
        if ((a | b) & kBad) return decode_checked(text, out.data());
        // Shifting left by 8 puts the three bytes at the top; after the swap they lie first in
        // memory, followed by one zero byte.
        const std::uint32_t wa = std::byteswap(a << 8);
        const std::uint32_t wb = std::byteswap(b << 8);
        std::memcpy(o, &wa, 4);
        // The zero byte of wb lands at o + 6, which lies inside out because the last group still
        // has to be written there.
        std::memcpy(o + 3, &wb, 4);
        p += 8;
        o += 6;
    }
    for (; g < groups; ++g) {
        const std::uint32_t a = group_value(p);
        if (a & kBad) return decode_checked(text, out.data());
        o[0] = static_cast<std::uint8_t>(a >> 16);
        o[1] = static_cast<std::uint8_t>(a >> 8);
        o[2] = static_cast<std::uint8_t>(a);
        p += 4;
        o += 3;
    }
    // Last group: "xxxx", "xxx=" or "xx==", with zero spare bits.
    if (p[3] != kPad) {
        const std::uint32_t a = group_value(p);
        if (a & kBad) return decode_checked(text, out.data());
        o[0] = static_cast<std::uint8_t>(a >> 16);
        o[1] = static_cast<std::uint8_t>(a >> 8);
        o[2] = static_cast<std::uint8_t>(a);
        o += 3;
    } else if (p[2] != kPad) {
        const std::uint32_t a = kShifted[0][p[0]] | kShifted[1][p[1]] | kShifted[2][p[2]];
        // a & 0xFF holds the third character's two spare bits at bits 6 and 7; a '=' in p[0] or
        // p[1] sets kBad.
        if ((a & kBad) || (a & 0xFF)) return decode_checked(text, out.data());
        o[0] = static_cast<std::uint8_t>(a >> 16);
        o[1] = static_cast<std::uint8_t>(a >> 8);
        o += 2;
    } else {
        const std::uint32_t a = kShifted[0][p[0]] | kShifted[1][p[1]];
        // a & 0xFFFF holds the second character's four spare bits at bits 12 to 15; "QQ==" gives
        // 0x410000 and so the byte 0x41.
        if ((a & kBad) || (a & 0xFFFF)) return decode_checked(text, out.data());
        o[0] = static_cast<std::uint8_t>(a >> 16);
        o += 1;
    }
    return static_cast<std::size_t>(o - out.data());
}

std::expected<std::vector<std::uint8_t>, std::string> decode(std::string_view text) {
    // Sized to the upper bound that decode_into requires, then cut down to the bytes actually
    // written.
    std::vector<std::uint8_t> out(max_decoded_length(text.size()));
    auto n = decode_into(text, out);
    if (!n) return std::unexpected(std::move(n.error()));
    out.resize(*n);
    return out;
}

}  // namespace tarvo::base64
