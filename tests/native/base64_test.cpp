/*
 * Tests the base64 encoder and its strict decoder. The RFC 4648 vectors are checked in both
 * directions, and OpenSSL's EVP_EncodeBlock is the reference encoder at many lengths and start
 * offsets and on a large input, with each result decoded back. Further tests check that
 * append_encoded keeps the text already in its target and joins two spans exactly as if they were
 * one. They also fix the exact message of each kind of refusal, and check that decode_into reports
 * how many bytes it wrote into a buffer sized by max_decoded_length.
 */
#include "core/base64.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "engine_test_support.hpp"

namespace {

using tarvo::testing::Bytes;
using tarvo::testing::bytes_of;
using tarvo::testing::pattern_bytes;
namespace base64 = tarvo::base64;

// An independent encoder to compare against.
std::string reference_encode(const Bytes& bytes) {
    // Four characters per started three-byte group, plus one for the terminating NUL that
    // EVP_EncodeBlock writes; 4 bytes give 2 groups and a 9-character buffer.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    // The returned count leaves out the NUL, so the resize drops it.
    out.resize(static_cast<std::size_t>(n));
    return out;
}

TEST(Base64, Rfc4648VectorsBothWays) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, text] : cases) {
        EXPECT_EQ(base64::encode(bytes_of(plain)), text);
        auto decoded = base64::decode(text);
        ASSERT_TRUE(decoded) << text << ": " << decoded.error();
        EXPECT_EQ(*decoded, bytes_of(plain)) << text;
    }
}

TEST(Base64, EncoderMatchesReferenceAtEveryLengthAndOffset) {
    // Lengths around every path of the encoder (eight-byte steps, three-byte steps, tails).
    const Bytes data = pattern_bytes(4096 + 7);
    for (std::size_t len = 0; len <= 200; ++len) {
        // Starts at offset len % 5, so each length is also tried at several alignments; the
        // largest slice ends at 4 + 200, well inside the data.
        const Bytes slice(data.begin() + static_cast<long>(len % 5), data.begin() + static_cast<long>(len % 5 + len));
        const std::string text = base64::encode(slice);
        ASSERT_EQ(text, reference_encode(slice)) << "length " << len;
        auto back = base64::decode(text);
        ASSERT_TRUE(back) << back.error();
        ASSERT_EQ(*back, slice) << "length " << len;
    }
    const Bytes big = pattern_bytes((1 << 20) + 2, 7);
    EXPECT_EQ(base64::encode(big), reference_encode(big));
    // The reference text is decoded, so the decoder is checked against output it did not produce
    // itself.
    auto back = base64::decode(reference_encode(big));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, big);
}

TEST(Base64, AppendKeepsWhatWasThereAndJoinsTwoParts) {
    std::string out = "BLOCK:";
    base64::append_encoded(out, bytes_of("foob"));
    EXPECT_EQ(out, "BLOCK:Zm9vYg==");
    const Bytes data = pattern_bytes(40, 11);
    // Every split from 0 to 20 bytes on each side, empty parts included, must give the encoding of
    // the joined bytes. A group that straddles the split must be carried across it: with head 1
    // and tail 2 the result is one full group, with no padding in the middle.
    for (std::size_t head = 0; head <= 20; ++head) {
        for (std::size_t tail = 0; tail <= 20; ++tail) {
            const Bytes joined(data.begin(), data.begin() + static_cast<long>(head + tail));
            std::string two = ":";
            base64::append_encoded(two, std::span(data).first(head), std::span(data).subspan(head, tail));
            ASSERT_EQ(two, std::string(":").append(reference_encode(joined))) << head << "+" << tail;
        }
    }
}

TEST(Base64, StrictDecoderErrors) {
    const std::string long_prefix(4000, 'A');
    // The symbol is the byte's unsigned decimal value (195, not a negative number) and the offset
    // is its index in the text. An "=" that stands before the end of the text counts as an invalid
    // symbol, not as bad padding.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // characters outside the alphabet, white space and URL-safe letters included
        {"Zm9v YmFy", "Invalid symbol 32, offset 4."},
        {"Zm9vYmFy\n", "Invalid symbol 10, offset 8."},
        {"Zm9-", "Invalid symbol 45, offset 3."},
        {"Zm9_", "Invalid symbol 95, offset 3."},
        {"\xC3\xA9" "AA", "Invalid symbol 195, offset 0."},
        {long_prefix + "*AAA", "Invalid symbol 42, offset 4000."},
        // "=" where a data character must stand
        {"Z=9v", "Invalid symbol 61, offset 1."},
        {"Zm==Zm9v", "Invalid symbol 61, offset 2."},
        {"Z===", "Invalid symbol 61, offset 1."},
        {"Zm9vZ===", "Invalid symbol 61, offset 5."},
        // a last group of one character
        {"Z", "Invalid input length: 1"},
        {"Zm9vY", "Invalid input length: 5"},
        // missing, surplus or misplaced padding
        {"Zg", "Invalid padding"},
        {"Zm8", "Invalid padding"},
        {"Zg=", "Invalid padding"},
        {"Zm9v=", "Invalid padding"},
        {"Zm8==", "Invalid padding"},
        {"Zg===", "Invalid padding"},
        {"====", "Invalid padding"},
        // spare bits of the last character
        {"Zh==", "Invalid last symbol 104, offset 1."},
        {"Zm9=", "Invalid last symbol 57, offset 2."},
        {long_prefix + "AB==", "Invalid last symbol 66, offset 4001."},
    };
    // Only the first 40 characters are printed, so the 4000-character cases keep failure messages
    // short.
    for (const auto& [text, error] : cases) {
        auto decoded = base64::decode(text);
        ASSERT_FALSE(decoded) << "accepted: " << text.substr(0, 40);
        EXPECT_EQ(decoded.error(), error) << text.substr(0, 40);
    }
}

TEST(Base64, DecodeIntoReportsLength) {
    // The buffer is only an upper bound for 8 characters; the padding makes the real count 4,
    // which decode_into returns.
    Bytes out(base64::max_decoded_length(8));
    auto n = base64::decode_into("Zm9vYg==", out);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 4u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), bytes_of("foob"));
}

}  // namespace
