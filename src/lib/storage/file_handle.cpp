/*
 * Wraps a POSIX descriptor in a move-only owner that closes it once, and gives helpers to open,
 * read and write. Each helper retries on EINTR and caps the size of each call. write_all builds on
 * write_some and advances through the span until it is empty.
 */
#include "storage/file_handle.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "core/system_error.hpp"

namespace tarvo::storage {

namespace {
// Linux moves at most this much per read or write call anyway.
constexpr std::size_t kMaxIoStep = 0x7ffff000;
}  // namespace

// A self-move is skipped; otherwise the current descriptor is closed before taking over the
// other's, and the other is left at -1.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

// Gives up ownership without closing, so the caller must close the returned descriptor.
int UniqueFd::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset() noexcept {
    if (fd_ >= 0) {
        // Not retried on EINTR: on Linux the descriptor is gone either way.
        ::close(fd_);
        // Setting -1 makes a second reset, or the destructor, do nothing.
        fd_ = -1;
    }
}

std::expected<UniqueFd, std::string> open_for_reading(const std::filesystem::path& path) {
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor out of any programs this process later starts.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(last_system_error_text());
    return UniqueFd(fd);
}

std::expected<std::size_t, std::string> read_some(int fd, std::span<std::uint8_t> into) {
    // A larger span gets a short read, and callers loop; a 3 GiB span reads at most 0x7ffff000
    // bytes per call.
    const std::size_t want = std::min(into.size(), kMaxIoStep);
    for (;;) {
        const ssize_t n = ::read(fd, into.data(), want);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(last_system_error_text());
    }
}

std::expected<std::size_t, std::string> write_some(int fd, std::span<const std::uint8_t> bytes) {
    const std::size_t want = std::min(bytes.size(), kMaxIoStep);
    for (;;) {
        const ssize_t n = ::write(fd, bytes.data(), want);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(last_system_error_text());
    }
}

std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        auto n = write_some(fd, bytes);
        if (!n) return std::unexpected(std::move(n.error()));
        // Zero progress without an error would loop forever, so it counts as failure.
        if (*n == 0) return std::unexpected(std::string("failed to write whole buffer"));
        // Skips the bytes already accepted; after 100 of 300 bytes are written, the next call
        // sends the remaining 200.
        bytes = bytes.subspan(*n);
    }
    return {};
}

}  // namespace tarvo::storage
