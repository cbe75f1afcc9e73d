#pragma once
// Key derivation and block sealing of the "TARVO-FILE-V3" container:
// PBKDF2-HMAC-SHA256 (300,000 iterations) into an AES-256-GCM key, one sealed block per
// container line, each under its own random 96-bit nonce with a full 128-bit tag.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::engine {

inline constexpr std::size_t kV3KeyBytes = 32;
inline constexpr std::size_t kV3SaltBytes = 16;
inline constexpr std::size_t kV3NonceBytes = 12;
inline constexpr std::size_t kV3TagBytes = 16;
inline constexpr std::uint32_t kV3Iterations = 300'000;
inline constexpr std::size_t kV3ChunkSize = 10'485'760;  // largest plain block

inline constexpr std::string_view kWrongPasswordText = "Wrong password or damaged V3 file";
inline constexpr std::string_view kRandomErrorPrefix = "Tarvo V3 RANDOM: ";

// The 32-byte block key; wiped when it goes out of scope. Move-only.
class V3Key {
public:
    V3Key() noexcept = default;
    explicit V3Key(std::span<const std::uint8_t, kV3KeyBytes> bytes) noexcept;
    V3Key(const V3Key&) = delete;
    V3Key& operator=(const V3Key&) = delete;
    V3Key(V3Key&& other) noexcept;
    V3Key& operator=(V3Key&& other) noexcept;
    ~V3Key();

    [[nodiscard]] std::span<const std::uint8_t, kV3KeyBytes> bytes() const noexcept { return bytes_; }
    [[nodiscard]] std::span<std::uint8_t, kV3KeyBytes> mutable_bytes() noexcept { return bytes_; }
    void wipe() noexcept;

private:
    std::array<std::uint8_t, kV3KeyBytes> bytes_{};
};

// PBKDF2 with HMAC-SHA256 filling `out` (RFC 8018); the general form behind derive_v3_key.
void pbkdf2_hmac_sha256(std::string_view password, std::span<const std::uint8_t> salt,
                        std::uint32_t iterations, std::span<std::uint8_t> out);

// PBKDF2-HMAC-SHA256(password bytes, salt, 300,000, 32). Any password and salt, empty ones
// included, give a key.
[[nodiscard]] V3Key derive_v3_key(std::string_view password, std::span<const std::uint8_t> salt);

// Ciphertext followed by the 16-byte tag (plain.size() + 16 bytes).
[[nodiscard]] std::vector<std::uint8_t> encrypt_v3_block(const V3Key& key,
                                                         std::span<const std::uint8_t> nonce,
                                                         std::string_view aad,
                                                         std::span<const std::uint8_t> plain);

// The plain bytes, or "Wrong password or damaged V3 file" for every kind of failure.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> decrypt_v3_block(
    const V3Key& key, std::span<const std::uint8_t> nonce, std::string_view aad,
    std::span<const std::uint8_t> sealed);

// Buffer forms used by the jobs, so that a block costs no allocation.
// Seals `plain` into `out`, which must be exactly plain.size() + 16 bytes; the nonce must be
// 12 bytes. Throws std::runtime_error only if the cipher library itself fails.
void seal_v3_block_into(const V3Key& key, std::span<const std::uint8_t> nonce, std::string_view aad,
                        std::span<const std::uint8_t> plain, std::span<std::uint8_t> out);

// Seals `data` in place (it becomes the ciphertext) and writes the tag to `tag`: the form the
// encryption job uses, so that a block needs no second 10 MiB buffer.
void seal_v3_block_in_place(const V3Key& key, std::span<const std::uint8_t> nonce, std::string_view aad,
                            std::span<std::uint8_t> data, std::span<std::uint8_t, kV3TagBytes> tag);

// The same seal fed in slices, so that a caller can hash, seal, encode and write a block
// slice by slice while each slice is still in the cache. Throws std::runtime_error only if the
// cipher library itself fails.
class V3BlockSealer {
public:
    V3BlockSealer(const V3Key& key, std::span<const std::uint8_t> nonce, std::string_view aad);
    V3BlockSealer(const V3BlockSealer&) = delete;
    V3BlockSealer& operator=(const V3BlockSealer&) = delete;
    ~V3BlockSealer();
    // Encrypts the slice in place, or into `out` (as many bytes as the slice).
    void seal_in_place(std::span<std::uint8_t> slice);
    void seal(std::span<const std::uint8_t> slice, std::uint8_t* out);
    [[nodiscard]] std::array<std::uint8_t, kV3TagBytes> finish();

private:
    void* ctx_;  // EVP_CIPHER_CTX
};

// Opens `sealed` in place and gives the plain length (the plain bytes are the first ones of
// `sealed`). On failure nothing of the block is left readable in the buffer.
[[nodiscard]] std::expected<std::size_t, std::string> open_v3_block_in_place(
    const V3Key& key, std::span<const std::uint8_t> nonce, std::string_view aad,
    std::span<std::uint8_t> sealed);

// Fills `out` from the operating system's secure random source (through the cipher
// library), or fails with "Tarvo V3 RANDOM: " and the library's reason.
[[nodiscard]] std::expected<void, std::string> fill_secure_random(std::span<std::uint8_t> out);

// Incremental SHA-256.
class Sha256 {
public:
    static constexpr std::size_t kDigestBytes = 32;
    Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    ~Sha256();
    void update(std::span<const std::uint8_t> bytes);
    [[nodiscard]] std::array<std::uint8_t, kDigestBytes> finish();

private:
    void* ctx_;  // EVP_MD_CTX
};

}  // namespace tarvo::engine
