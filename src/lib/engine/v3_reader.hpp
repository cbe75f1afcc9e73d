#pragma once
// Reading a "TARVO-FILE-V3" container line by line, checking each line as it comes: the
// reader never holds more than one line and one decoded block.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/v3_container.hpp"
#include "engine/v3_crypto.hpp"

namespace tarvo::engine {

inline constexpr std::string_view kNotV3Text = "Not a Tarvo V3 large file";
inline constexpr std::string_view kInvalidHeaderText = "Invalid V3 header";
inline constexpr std::string_view kHeaderErrorPrefix = "Tarvo V3 HEADER: ";
inline constexpr std::string_view kBase64ErrorPrefix = "Tarvo V3 BASE64: ";
inline constexpr std::string_view kMissingSaltText = "Missing V3 salt";
inline constexpr std::string_view kInvalidBlockText = "Invalid V3 block";
inline constexpr std::string_view kInvalidLayoutText = "Invalid V3 block layout";
inline constexpr std::string_view kInvalidIndexText = "Invalid V3 block index";
inline constexpr std::string_view kInvalidSizeText = "Invalid V3 block size";
inline constexpr std::string_view kOrderMismatchText = "V3 block order mismatch";
inline constexpr std::string_view kSizeMismatchText = "V3 block size mismatch";
inline constexpr std::string_view kCountMismatchText = "V3 block count mismatch";
inline constexpr std::string_view kChecksumMismatchText = "V3 checksum mismatch";
inline constexpr std::string_view kIncompleteText = "Incomplete V3 file";
inline constexpr std::string_view kLineTooLongText = "V3 line too long";
inline constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";

inline constexpr std::string_view kDefaultDecryptedName = "decrypted_file";
inline constexpr std::string_view kDefaultDecryptedType = "application/octet-stream";

// Where the container's bytes come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to into.size() bytes; 0 at the end; on failure the text to report.
    [[nodiscard]] virtual std::expected<std::size_t, std::string> read(std::span<std::uint8_t> into) = 0;
};

class FdByteSource final : public ByteSource {
public:
    explicit FdByteSource(int fd) noexcept : fd_(fd) {}
    [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<std::uint8_t> into) override;

private:
    int fd_;
};

class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}
    [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<std::uint8_t> into) override;

private:
    std::span<const std::uint8_t> bytes_;
};

// Lines through a read buffer. A line is everything up to the next line feed (not kept),
// or up to the end for a last line without one; it must be valid UTF-8 and at most
// `max_line` bytes, which is found before the line is read whole.
class LineReader {
public:
    // Block lines are about 14 MB: large reads keep the count of system calls low.
    static constexpr std::size_t kDefaultBufferBytes = 1024 * 1024;

    explicit LineReader(ByteSource& source, std::size_t buffer_bytes = kDefaultBufferBytes,
                        std::size_t max_line = kV3MaxLineBytes);

    // Replaces `line` with the next line; false when the input has no byte left.
    [[nodiscard]] std::expected<bool, std::string> next(std::string& line);
    // The same with a tighter bound for this one line.
    [[nodiscard]] std::expected<bool, std::string> next(std::string& line, std::size_t max_line);

    // Hands the next line to `take` piece by piece, without holding it and with no length
    // bound; `take` answers false to stop (the rest of the line is then left unread). False
    // when the input has no byte left.
    [[nodiscard]] std::expected<bool, std::string> scan(
        const std::function<bool(std::span<const std::uint8_t>)>& take);

private:
    ByteSource& source_;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t max_line_;
    std::expected<std::size_t, std::string> direct_result_ = 0;
};

// The header values the reader uses.
struct V3HeaderFields {
    std::string name = std::string(kDefaultDecryptedName);
    std::string type = std::string(kDefaultDecryptedType);
    std::uint64_t size = 0;
    std::vector<std::uint8_t> salt;
};

// Base64 as the container needs it; errors are "Tarvo V3 BASE64: " + the decoder's text.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

// The header line's JSON: one JSON value; name, type and size when they have the right type,
// salt required. Errors: "Tarvo V3 HEADER: {reader's description} at line L column C",
// "Missing V3 salt", or a base64 error of the salt.
[[nodiscard]] std::expected<V3HeaderFields, std::string> parse_v3_header_json(std::span<const std::uint8_t> json);

class V3ContainerReader {
public:
    explicit V3ContainerReader(ByteSource& source,
                               std::size_t buffer_bytes = LineReader::kDefaultBufferBytes);
    V3ContainerReader(const V3ContainerReader&) = delete;
    V3ContainerReader& operator=(const V3ContainerReader&) = delete;
    ~V3ContainerReader();

    // The magic line and the header line.
    [[nodiscard]] std::expected<V3HeaderFields, std::string> read_header();

    // Takes the plain bytes of one opened block, slice by slice; an error ends the reading
    // with that text.
    using BlockSink = std::function<std::expected<void, std::string>(std::span<const std::uint8_t>)>;

    // After the header: reads the next line; a block is checked, opened under `key` and, only
    // once its tag has verified, handed to `sink` (true). False once an end line with count and
    // checksum has been checked; a container that ends before that, or whose blocks hold fewer
    // bytes than its header's size, fails with "Incomplete V3 file".
    [[nodiscard]] std::expected<bool, std::string> next_block(const V3Key& key, const BlockSink& sink);

    [[nodiscard]] std::uint64_t blocks_read() const noexcept { return blocks_; }
    [[nodiscard]] std::uint64_t processed() const noexcept { return processed_; }

private:
    [[nodiscard]] std::expected<void, std::string> check_end_line(std::string_view line);
    // The next line into line_: the one read ahead, if any, else read now.
    [[nodiscard]] std::expected<bool, std::string> take_line();
    // Starts reading the line after the current block line on a helper thread, while this
    // block is decoded and opened (a line that follows a block line is always needed).
    void read_ahead();

    LineReader lines_;
    std::string line_;
    std::string spare_;  // the line read ahead
    std::uint64_t header_size_ = 0;
    std::uint64_t blocks_ = 0;
    std::uint64_t processed_ = 0;
    bool finished_ = false;
    Sha256 checksum_;
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t data_capacity_ = 0;
    // Last member: a pending read ahead finishes before the buffers it uses go away.
    std::future<std::expected<bool, std::string>> ahead_;
};

}  // namespace tarvo::engine
