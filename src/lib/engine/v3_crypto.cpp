/*
 * Wraps OpenSSL's EVP interface for the V3 container: PBKDF2-HMAC-SHA256 turns a password and salt
 * into a V3Key, V3BlockSealer encrypts a block with AES-256-GCM slice by slice and then yields the
 * tag, and open_v3_block_in_place checks the tag and decrypts inside the caller's buffer. The
 * copying forms (seal_v3_block_into, encrypt_v3_block, decrypt_v3_block) all go through these
 * in-place paths. Every length handed to the library is cut into steps of at most 2^30 bytes
 * because EVP takes int lengths. A sealer is constructed with key, nonce and AAD, fed with seal
 * calls, then asked for its tag with finish. Sealing and hashing failures throw; every opening
 * failure becomes the single wrong-password text.
 */
#include "engine/v3_crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>

namespace tarvo::engine {

namespace {

// Largest step handed to one EVP call (its lengths are int).
constexpr std::size_t kMaxCipherStep = std::size_t{1} << 30;
// Limits of one GCM invocation under one nonce.
constexpr std::uint64_t kMaxGcmCiphertext = (std::uint64_t{1} << 36) + 16;
constexpr std::uint64_t kMaxGcmAad = std::uint64_t{1} << 36;

// Lets the unique_ptr free the context on every exit path, exceptions included.
struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

CipherCtx new_cipher_ctx() {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw std::runtime_error("EVP_CIPHER_CTX_new failed");
    return ctx;
}

// Reinterprets the string's bytes for EVP calls without copying them.
const unsigned char* uc(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Feeds `aad` in steps the EVP interface accepts.
bool feed_aad(EVP_CIPHER_CTX* ctx, std::string_view aad, bool encrypting) {
    // For an AAD of 2^30 + 5 bytes this makes two calls, of 2^30 and then 5 bytes; an empty AAD
    // makes no call and counts as success.
    for (std::size_t off = 0; off < aad.size(); off += kMaxCipherStep) {
        const int step = static_cast<int>(std::min(kMaxCipherStep, aad.size() - off));
        // With a null output pointer, GCM takes the input as additional authenticated data, so no
        // bytes come out and the count is not needed.
        int ignored = 0;
        const int ok = encrypting ? EVP_EncryptUpdate(ctx, nullptr, &ignored, uc(aad) + off, step)
                                  : EVP_DecryptUpdate(ctx, nullptr, &ignored, uc(aad) + off, step);
        if (ok != 1) return false;
    }
    return true;
}

// Takes the oldest queued library error and clears the rest, so that a later failure does not
// report a stale reason; the full error string is used when the code has no reason text.
std::string library_reason() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown error";
    if (const char* reason = ERR_reason_error_string(code)) return reason;
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    return buffer;
}

}  // namespace

// The span's fixed extent guarantees exactly 32 bytes at compile time.
V3Key::V3Key(std::span<const std::uint8_t, kV3KeyBytes> bytes) noexcept {
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

// The source is wiped after its bytes are copied, so the key survives in only one of the two
// objects.
V3Key::V3Key(V3Key&& other) noexcept : bytes_(other.bytes_) { other.wipe(); }

// Without the self-move check, moving a key onto itself would wipe it.
V3Key& V3Key::operator=(V3Key&& other) noexcept {
    if (this != &other) {
        bytes_ = other.bytes_;
        other.wipe();
    }
    return *this;
}

V3Key::~V3Key() { wipe(); }

// OPENSSL_cleanse is used because a plain memset before destruction may be removed by the
// optimiser.
void V3Key::wipe() noexcept { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

void pbkdf2_hmac_sha256(std::string_view password, std::span<const std::uint8_t> salt,
                        std::uint32_t iterations, std::span<std::uint8_t> out) {
    // The library takes int lengths; a password or salt beyond INT_MAX cannot occur here
    // (passwords come from a text field, salts from a header line of at most 16 MiB).
    static constexpr unsigned char kNothing = 0;
    // Every size is checked before its int cast, so no cast can wrap. An empty password or salt
    // may have a null data(), so a one-byte dummy with length 0 is passed in its place.
    if (password.size() > INT_MAX || salt.size() > INT_MAX || out.size() > INT_MAX || iterations > INT_MAX ||
        PKCS5_PBKDF2_HMAC(password.empty() ? reinterpret_cast<const char*>(&kNothing) : password.data(),
                          static_cast<int>(password.size()), salt.empty() ? &kNothing : salt.data(),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                          static_cast<int>(out.size()), out.data()) != 1) {
        throw std::runtime_error("PBKDF2 failed: " + library_reason());
    }
}

// The default key starts wiped and is filled in place; being move-only, it leaves by move, not by
// copy.
V3Key derive_v3_key(std::string_view password, std::span<const std::uint8_t> salt) {
    V3Key key;
    pbkdf2_hmac_sha256(password, salt, kV3Iterations, key.mutable_bytes());
    return key;
}

// The context goes into the void* member at once. Because a throwing constructor never runs the
// destructor, the failure branch frees it itself. The order matters: cipher, then the 12-byte IV
// length, then key and nonce, then all AAD before any plaintext. The && chain stops at the first
// failing step.
V3BlockSealer::V3BlockSealer(const V3Key& key, std::span<const std::uint8_t> nonce, std::string_view aad)
    : ctx_(new_cipher_ctx().release()) {
    auto* ctx = static_cast<EVP_CIPHER_CTX*>(ctx_);
    const bool ok = nonce.size() == kV3NonceBytes &&
                    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kV3NonceBytes), nullptr) == 1 &&
                    EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.bytes().data(), nonce.data()) == 1 &&
                    feed_aad(ctx, aad, true);
    if (!ok) {
        EVP_CIPHER_CTX_free(ctx);
        throw std::runtime_error("AES-256-GCM seal failed: " + library_reason());
    }
}

V3BlockSealer::~V3BlockSealer() { EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(ctx_)); }

// EVP accepts input and output at exactly the same address, which is what makes the in-place form
// work.
void V3BlockSealer::seal_in_place(std::span<std::uint8_t> slice) { seal(slice, slice.data()); }

void V3BlockSealer::seal(std::span<const std::uint8_t> slice, std::uint8_t* out) {
    auto* ctx = static_cast<EVP_CIPHER_CTX*>(ctx_);
    // A 3 GiB slice becomes three steps of 2^30 bytes; an empty slice makes no library call.
    for (std::size_t off = 0; off < slice.size(); off += kMaxCipherStep) {
        const int step = static_cast<int>(std::min(kMaxCipherStep, slice.size() - off));
        int n = 0;
        // GCM is a stream mode: every byte in gives one byte out, at once.
        if (EVP_EncryptUpdate(ctx, out + off, &n, slice.data() + off, step) != 1 || n != step) {
            throw std::runtime_error("AES-256-GCM seal failed: " + library_reason());
        }
    }
}

// For GCM the final call emits no bytes, so n must be 0; `none` is only a landing buffer. The tag
// can only be read after that final call.
std::array<std::uint8_t, kV3TagBytes> V3BlockSealer::finish() {
    auto* ctx = static_cast<EVP_CIPHER_CTX*>(ctx_);
    std::array<std::uint8_t, kV3TagBytes> tag{};
    std::uint8_t none[16];
    int n = 0;
    if (EVP_EncryptFinal_ex(ctx, none, &n) != 1 || n != 0 ||
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kV3TagBytes), tag.data()) != 1) {
        throw std::runtime_error("AES-256-GCM seal failed: " + library_reason());
    }
    return tag;
}

void seal_v3_block_into(const V3Key& key, std::span<const std::uint8_t> nonce, std::string_view aad,
                        std::span<const std::uint8_t> plain, std::span<std::uint8_t> out) {
    // For 100 plain bytes, out must hold 116: the first 100 become ciphertext and the last 16 the
    // tag.
    if (out.size() != plain.size() + kV3TagBytes) throw std::invalid_argument("seal_v3_block_into: bad output size");
    std::copy(plain.begin(), plain.end(), out.begin());
    seal_v3_block_in_place(key, nonce, aad, out.first(plain.size()), out.subspan(plain.size()).first<kV3TagBytes>());
}

void seal_v3_block_in_place(const V3Key& key, std::span<const std::uint8_t> nonce, std::string_view aad,
                            std::span<std::uint8_t> data, std::span<std::uint8_t, kV3TagBytes> tag) {
    // The sealer's destructor frees the context when this scope ends, also if seal or finish
    // throws.
    V3BlockSealer sealer(key, nonce, aad);
    sealer.seal_in_place(data);
    const auto t = sealer.finish();
    std::copy(t.begin(), t.end(), tag.begin());
}

std::vector<std::uint8_t> encrypt_v3_block(const V3Key& key, std::span<const std::uint8_t> nonce,
                                           std::string_view aad, std::span<const std::uint8_t> plain) {
    // The vector holds exactly the ciphertext plus the 16 tag bytes that seal_v3_block_into
    // requires.
    std::vector<std::uint8_t> sealed(plain.size() + kV3TagBytes);
    seal_v3_block_into(key, nonce, aad, plain, sealed);
    return sealed;
}

std::expected<std::size_t, std::string> open_v3_block_in_place(const V3Key& key,
                                                               std::span<const std::uint8_t> nonce,
                                                               std::string_view aad,
                                                               std::span<std::uint8_t> sealed) {
    const auto fail = [] { return std::unexpected(std::string(kWrongPasswordText)); };
    // Checking size() < 16 first keeps the subtraction that follows from wrapping. Malformed input
    // is rejected before any library call is made.
    if (sealed.size() < kV3TagBytes || nonce.size() != kV3NonceBytes ||
        sealed.size() - kV3TagBytes > kMaxGcmCiphertext || aad.size() > kMaxGcmAad) {
        return fail();
    }
    // For a 116-byte sealed buffer, length is 100 and the tag is bytes 100 to 115.
    const std::size_t length = sealed.size() - kV3TagBytes;
    std::array<std::uint8_t, kV3TagBytes> tag{};
    std::copy_n(sealed.data() + length, kV3TagBytes, tag.begin());

    CipherCtx ctx = new_cipher_ctx();
    bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kV3NonceBytes), nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes().data(), nonce.data()) == 1 &&
              feed_aad(ctx.get(), aad, false);
    std::size_t written = 0;
    // The loop stops once ok turns false. Each step writes its plain bytes at `written`, over
    // ciphertext already consumed.
    for (std::size_t off = 0; ok && off < length; off += kMaxCipherStep) {
        const int step = static_cast<int>(std::min(kMaxCipherStep, length - off));
        int n = 0;
        ok = EVP_DecryptUpdate(ctx.get(), sealed.data() + written, &n, sealed.data() + off, step) == 1;
        written += static_cast<std::size_t>(n);
    }
    // The library compares the whole tag in constant time (CRYPTO_memcmp) at the final step.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kV3TagBytes), tag.data()) == 1;
    int final_n = 0;
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), sealed.data() + written, &final_n) == 1;
    // A failed tag check leaves library errors queued; clearing them keeps a later library_reason
    // from reporting them.
    ERR_clear_error();
    // The plain bytes from all updates and the final call together must cover the whole
    // ciphertext.
    if (!ok || written + static_cast<std::size_t>(final_n) != length) {
        // Unverified plain bytes never leave this function.
        OPENSSL_cleanse(sealed.data(), sealed.size());
        return fail();
    }
    return length;
}

std::expected<std::vector<std::uint8_t>, std::string> decrypt_v3_block(const V3Key& key,
                                                                        std::span<const std::uint8_t> nonce,
                                                                        std::string_view aad,
                                                                        std::span<const std::uint8_t> sealed) {
    // The decryption works on a copy, so the caller's sealed bytes stay unchanged. The resize
    // drops the trailing tag bytes.
    std::vector<std::uint8_t> copy(sealed.begin(), sealed.end());
    auto length = open_v3_block_in_place(key, nonce, aad, copy);
    if (!length) return std::unexpected(std::move(length.error()));
    copy.resize(*length);
    return copy;
}

std::expected<void, std::string> fill_secure_random(std::span<std::uint8_t> out) {
    // An empty `out` succeeds without calling RAND_bytes.
    for (std::size_t off = 0; off < out.size(); off += kMaxCipherStep) {
        const int step = static_cast<int>(std::min(kMaxCipherStep, out.size() - off));
        if (RAND_bytes(out.data() + off, step) != 1) {
            return std::unexpected(std::string(kRandomErrorPrefix) + library_reason());
        }
    }
    return {};
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    // A null context also lands here, and EVP_MD_CTX_free accepts null, so one branch covers both
    // kinds of failure.
    if (!ctx_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
        throw std::runtime_error("SHA-256 init failed");
    }
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256::update(std::span<const std::uint8_t> bytes) {
    // An empty span returns early, since its data() may be null.
    if (bytes.empty()) return;
    if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size()) != 1) {
        throw std::runtime_error("SHA-256 update failed");
    }
}

std::array<std::uint8_t, Sha256::kDigestBytes> Sha256::finish() {
    std::array<std::uint8_t, kDigestBytes> digest{};
    unsigned int n = 0;
    // SHA-256 always yields 32 bytes, so any other count is treated as a failure.
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest.data(), &n) != 1 || n != kDigestBytes) {
        throw std::runtime_error("SHA-256 final failed");
    }
    return digest;
}

}  // namespace tarvo::engine
