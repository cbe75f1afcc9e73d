#pragma once
// An owned POSIX file descriptor and the EINTR-safe read and write loops on it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace tarvo::storage {

class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd() { reset(); }

    [[nodiscard]] int get() const noexcept { return fd_; }
    [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }
    int release() noexcept;
    void reset() noexcept;

private:
    int fd_ = -1;
};

// Opens for reading only; fails with the system's error text.
[[nodiscard]] std::expected<UniqueFd, std::string> open_for_reading(const std::filesystem::path& path);

// One read(2), retried on EINTR; gives the bytes delivered (0 at the end) or the system's
// error text.
[[nodiscard]] std::expected<std::size_t, std::string> read_some(int fd, std::span<std::uint8_t> into);

// One write(2), retried on EINTR; gives the bytes the system took or its error text.
[[nodiscard]] std::expected<std::size_t, std::string> write_some(int fd, std::span<const std::uint8_t> bytes);

// Writes every byte, retrying EINTR and short writes; fails with the system's error text
// ("failed to write whole buffer" when the system accepts nothing without an error).
[[nodiscard]] std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes);

}  // namespace tarvo::storage
