#pragma once
// Writes through an 8 KiB buffer; a write that does not fit goes out after the buffered
// bytes, and a write of a buffer's size or more goes straight to the file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tarvo::engine {

class BufferedWriter {
public:
    static constexpr std::size_t kCapacity = 8 * 1024;

    explicit BufferedWriter(int fd) noexcept : fd_(fd) {}
    BufferedWriter(const BufferedWriter&) = delete;
    BufferedWriter& operator=(const BufferedWriter&) = delete;
    // Writes out what is still held; a failure there is ignored.
    ~BufferedWriter();

    // Failures give the system's error text.
    [[nodiscard]] std::expected<void, std::string> write(std::span<const std::uint8_t> bytes);
    [[nodiscard]] std::expected<void, std::string> write(std::string_view text);
    [[nodiscard]] std::expected<void, std::string> flush();

private:
    int fd_;
    std::array<std::uint8_t, kCapacity> buffer_{};
    std::size_t begin_ = 0;  // first byte not yet written
    std::size_t end_ = 0;
};

}  // namespace tarvo::engine
