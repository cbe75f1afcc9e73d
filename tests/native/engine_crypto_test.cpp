/*
 * Tests the V3 crypto building blocks: PBKDF2-HMAC-SHA256 key derivation, AES-256-GCM sealing and
 * opening of one block, the secure random source, and the wiping of keys and passwords. Key
 * derivation is checked against fixed vectors and against a loop built directly on OpenSSL's HMAC.
 * Sealing is checked against vectors read from a data file beside this source, and against
 * exhaustive single-bit changes, every one of which must be refused with kWrongPasswordText. The
 * helpers at the top convert between hex, Bytes, text and V3Key so each test compares plain byte
 * vectors, and the wipe test inspects freed heap blocks through a checking allocator.
 */
#include "engine/v3_crypto.hpp"

#include <gtest/gtest.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/secret.hpp"
#include "engine_test_support.hpp"

namespace {

using namespace tarvo::engine;
using tarvo::testing::Bytes;
using tarvo::testing::bytes_of;

// Turns hex pairs into bytes. A lone "-" stands for an empty field, and a single trailing
// character is ignored because the loop needs two characters per byte; for example "0a1" gives
// {0x0a}.
Bytes from_hex(std::string_view hex) {
    Bytes out;
    // Without this check, the single character "-" would simply fall through the loop and yield an
    // empty vector anyway, but the explicit test keeps the rule visible.
    if (hex == "-") return out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Copies exactly kV3KeyBytes bytes, so the caller must pass at least that many or copy_n reads
// past the end of the vector.
V3Key key_of(const Bytes& b) {
    std::array<std::uint8_t, kV3KeyBytes> a{};
    std::copy_n(b.begin(), kV3KeyBytes, a.begin());
    return V3Key(a);
}

Bytes key_bytes(const V3Key& k) { return Bytes(k.bytes().begin(), k.bytes().end()); }

// PBKDF2 first block written out by its definition: T1 = U1 ^ U2 ^ ... ^ Uc.
Bytes pbkdf2_first_block(std::string_view password, const Bytes& salt, std::uint32_t iterations) {
    // The salt is followed by the 32-bit big-endian block index 1. Only this first 32-byte block
    // is computed, which is all a 32-byte key needs.
    Bytes input = salt;
    input.insert(input.end(), {0, 0, 0, 1});
    unsigned char u[32];
    unsigned int len = 0;
    HMAC(EVP_sha256(), password.data(), static_cast<int>(password.size()), input.data(), input.size(), u, &len);
    Bytes t(u, u + 32);
    for (std::uint32_t i = 1; i < iterations; ++i) {
        // Each round feeds the previous U back in as the message, reusing the buffer as both input
        // and output, and XORs the result into the running total.
        HMAC(EVP_sha256(), password.data(), static_cast<int>(password.size()), u, 32, u, &len);
        for (int j = 0; j < 32; ++j) t[j] ^= u[j];
    }
    return t;
}

TEST(V3KeyDerivation, Rfc7914Sha256Vectors) {
    struct Case {
        std::string password, salt;
        std::uint32_t iterations;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
    };
    // The 64-byte output spans two PBKDF2 blocks, so the second half checks the block counter past
    // 1.
    for (const auto& c : cases) {
        Bytes out(64);
        pbkdf2_hmac_sha256(c.password, bytes_of(c.salt), c.iterations, out);
        EXPECT_EQ(out, from_hex(c.expected)) << c.password;
    }
}

// The key must equal one block of the reference loop run for kV3Iterations rounds, on the raw salt
// and the password's raw bytes, without any text normalisation.
TEST(V3KeyDerivation, Is300000IterationsOfPbkdf2HmacSha256) {
    const Bytes salt = from_hex("000102030405060708090a0b0c0d0e0f");
    const std::string password = "correct horse \xC3\xA9";  // the UTF-8 bytes as they are
    EXPECT_EQ(key_bytes(derive_v3_key(password, salt)), pbkdf2_first_block(password, salt, kV3Iterations));
    // Empty password and empty salt still give a key (value from an independent implementation).
    EXPECT_EQ(key_bytes(derive_v3_key("", {})),
              from_hex("1bde72a46170724c6fbce1ea88b55bbeea6425be97811fbf89742d4e2722958d"));
}

// HMAC hashes a key longer than its 64-byte block before use, so a 100-byte password must derive
// the same key as its 32-byte SHA-256 digest; flipping one salt bit or one password letter must
// change the key.
TEST(V3KeyDerivation, LongPasswordActsAsItsDigestAndInputsMatter) {
    const Bytes salt(16, 7);
    const std::string long_password(100, 'p');
    unsigned char digest[32];
    SHA256(reinterpret_cast<const unsigned char*>(long_password.data()), long_password.size(), digest);
    const std::string digest_password(reinterpret_cast<const char*>(digest), 32);
    const Bytes long_key = key_bytes(derive_v3_key(long_password, salt));
    EXPECT_EQ(long_key, key_bytes(derive_v3_key(digest_password, salt)));

    Bytes other_salt = salt;
    other_salt[15] ^= 1;
    const Bytes k1 = key_bytes(derive_v3_key("pw", salt));
    EXPECT_NE(k1, key_bytes(derive_v3_key("pw", other_salt)));
    EXPECT_NE(k1, key_bytes(derive_v3_key("pW", salt)));
}

struct GcmVector {
    Bytes key, iv, plain, aad, cipher, tag;
    bool pass;
};

// Each non-comment line holds seven whitespace-separated fields: key, IV, plaintext, AAD,
// ciphertext, tag and a result word, where "pass" marks a vector that must open. A missing file
// yields an empty list, which the test turns into a failure.
std::vector<GcmVector> load_gcm_vectors() {
    // The path is resolved from this source file's location, so the data file does not depend on
    // the working directory.
    const auto path = std::filesystem::path(__FILE__).parent_path() / "data" / "aes256_gcm_vectors.txt";
    std::ifstream in(path);
    std::vector<GcmVector> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string k, iv, pt, aad, ct, tag, result;
        fields >> k >> iv >> pt >> aad >> ct >> tag >> result;
        out.push_back({from_hex(k), from_hex(iv), from_hex(pt), from_hex(aad), from_hex(ct), from_hex(tag),
                       result == "pass"});
    }
    return out;
}

// Each passing vector is run through all three entry points: the one-shot encryption that returns
// the ciphertext followed by the tag, the in-place seal that overwrites the plaintext and returns
// the tag separately, and decryption. Failing vectors must be refused with the wrong-password
// text.
TEST(V3BlockSealing, NistAes256GcmVectors) {
    const auto vectors = load_gcm_vectors();
    ASSERT_FALSE(vectors.empty()) << "vector file missing";
    for (std::size_t i = 0; i < vectors.size(); ++i) {
        const auto& v = vectors[i];
        const V3Key key = key_of(v.key);
        Bytes sealed = v.cipher;
        sealed.insert(sealed.end(), v.tag.begin(), v.tag.end());
        if (v.pass) {
            EXPECT_EQ(encrypt_v3_block(key, v.iv, as_text(v.aad), v.plain), sealed) << "vector " << i;
            Bytes in_place = v.plain;
            std::array<std::uint8_t, kV3TagBytes> tag{};
            seal_v3_block_in_place(key, v.iv, as_text(v.aad), in_place, tag);
            EXPECT_EQ(in_place, v.cipher) << "vector " << i;
            EXPECT_EQ(Bytes(tag.begin(), tag.end()), v.tag) << "vector " << i;
            auto opened = decrypt_v3_block(key, v.iv, as_text(v.aad), sealed);
            ASSERT_TRUE(opened) << "vector " << i;
            EXPECT_EQ(*opened, v.plain) << "vector " << i;
        } else {
            auto opened = decrypt_v3_block(key, v.iv, as_text(v.aad), sealed);
            ASSERT_FALSE(opened) << "vector " << i;
            EXPECT_EQ(opened.error(), kWrongPasswordText);
        }
    }
}

// Members are initialised in declaration order, so sealed is computed only after key, nonce, aad
// and plain exist; moving it above them would seal uninitialised values. The AAD has the
// container's form of magic, block index, block length and file size.
class V3BlockFailures : public ::testing::Test {
protected:
    const V3Key key = key_of(Bytes(32, 0x42));
    const Bytes nonce = Bytes(kV3NonceBytes, 0x24);
    const std::string aad = "TARVO-FILE-V3|0|5|5";
    const Bytes plain = bytes_of("hello");
    const Bytes sealed = encrypt_v3_block(key, nonce, aad, plain);

    // ASSERT_FALSE returns only from this helper, so the calling loop goes on with its next case.
    void expect_refused(const V3Key& k, const Bytes& n, const std::string& a, const Bytes& s, const std::string& what) {
        auto opened = decrypt_v3_block(k, n, a, s);
        ASSERT_FALSE(opened) << what;
        EXPECT_EQ(opened.error(), kWrongPasswordText) << what;
    }
};

// An empty plaintext still yields a tag-only result that opens to an empty vector.
TEST_F(V3BlockFailures, SealedIsSixteenBytesLongerAndOpens) {
    EXPECT_EQ(sealed.size(), plain.size() + kV3TagBytes);
    auto opened = decrypt_v3_block(key, nonce, aad, sealed);
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, plain);

    const Bytes empty_sealed = encrypt_v3_block(key, nonce, aad, {});
    ASSERT_EQ(empty_sealed.size(), kV3TagBytes);
    auto empty = decrypt_v3_block(key, nonce, aad, empty_sealed);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

// Every single-bit change to the nonce, the AAD, the ciphertext or the tag must fail
// authentication. So must a different key, any sealed input shorter than a tag, and nonces one
// byte shorter or longer than the fixture's.
TEST_F(V3BlockFailures, EveryFlippedBitAndEveryBadLengthIsRefused) {
    for (std::size_t bit = 0; bit < nonce.size() * 8; ++bit) {
        Bytes n = nonce;
        n[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        expect_refused(key, n, aad, sealed, "nonce bit " + std::to_string(bit));
    }
    for (std::size_t bit = 0; bit < aad.size() * 8; ++bit) {
        std::string a = aad;
        a[bit / 8] = static_cast<char>(a[bit / 8] ^ (1 << (bit % 8)));
        expect_refused(key, nonce, a, sealed, "aad bit " + std::to_string(bit));
    }
    for (std::size_t bit = 0; bit < sealed.size() * 8; ++bit) {  // ciphertext and tag
        Bytes s = sealed;
        s[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        expect_refused(key, nonce, aad, s, "sealed bit " + std::to_string(bit));
    }
    expect_refused(key_of(Bytes(32, 0x43)), nonce, aad, sealed, "other key");
    for (std::size_t len = 0; len < kV3TagBytes; ++len) {
        expect_refused(key, nonce, aad, Bytes(sealed.begin(), sealed.begin() + static_cast<long>(len)),
                       "sealed of " + std::to_string(len) + " bytes");
    }
    expect_refused(key, Bytes(11, 0x24), aad, sealed, "11-byte nonce");
    expect_refused(key, Bytes(13, 0x24), aad, sealed, "13-byte nonce");
}

// Two 32-byte draws that match, or a draw of all zeros, would fail this test; by chance either is
// vanishingly unlikely.
TEST(SecureRandom, FillsFreshBytes) {
    std::array<std::uint8_t, 32> a{}, b{};
    ASSERT_TRUE(fill_secure_random(a));
    ASSERT_TRUE(fill_secure_random(b));
    EXPECT_NE(a, b);
    EXPECT_NE(a, (std::array<std::uint8_t, 32>{}));
}

// Moving a key must zero the moved-from key, and wipe() must zero a live one.
TEST(Secrets, KeyMoveAndWipeLeaveZeros) {
    V3Key a = key_of(Bytes(32, 0x99));
    V3Key b = std::move(a);
    EXPECT_EQ(key_bytes(a), Bytes(32, 0));  // NOLINT(bugprone-use-after-move): the point of the test
    EXPECT_EQ(key_bytes(b), Bytes(32, 0x99));
    b.wipe();
    EXPECT_EQ(key_bytes(b), Bytes(32, 0));
}

// Records whether any freed block still held a non-zero byte.
struct LeakCheck {
    // These counters are shared by every CheckingAllocator instantiation, so the test resets them
    // before use.
    static inline bool saw_residue = false;
    static inline int frees = 0;
};
// Stateless allocator that reports, before each block is freed, whether any of its n * sizeof(T)
// bytes is non-zero. The converting constructor and the defaulted operator== let containers rebind
// it and treat all instances as interchangeable.
template <class T>
struct CheckingAllocator {
    using value_type = T;
    CheckingAllocator() = default;
    template <class U>
    CheckingAllocator(const CheckingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n * sizeof(T); ++i) LeakCheck::saw_residue |= bytes[i] != 0;
        ++LeakCheck::frees;
        std::allocator<T>().deallocate(p, n);
    }
    bool operator==(const CheckingAllocator&) const = default;
};

// The text is long enough to leave the string's inline buffer, so its bytes live in one heap block
// that passes through deallocate. Exactly one free is expected, and every byte of that block must
// be zero, including those past the shortened length.
TEST(Secrets, WipeClearsTheWholeBufferAlsoBeyondTheCurrentLength) {
    using CheckedString = std::basic_string<char, std::char_traits<char>, CheckingAllocator<char>>;
    LeakCheck::saw_residue = false;
    LeakCheck::frees = 0;
    {
        CheckedString password("a password long enough to live on the heap, not inline");
        password.resize(4);  // the old characters stay in the buffer behind the new end
        wipe_secret(password);
        EXPECT_TRUE(password.empty());
    }
    EXPECT_EQ(LeakCheck::frees, 1);
    EXPECT_FALSE(LeakCheck::saw_residue);
}

}  // namespace
