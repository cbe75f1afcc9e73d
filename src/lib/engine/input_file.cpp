/*
 * Opens a path read-only without blocking and checks with fstat that it is a regular file. It then
 * clears O_NONBLOCK so later reads block, and each failure returns the system's error text.
 */
#include "engine/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/system_error.hpp"

namespace tarvo::engine {

namespace {

int not_regular_error(mode_t mode) noexcept {
    if (S_ISDIR(mode)) return EISDIR;
    // Sockets get the named pipe's ESPIPE; EINVAL covers devices and every other kind.
    if (S_ISFIFO(mode) || S_ISSOCK(mode)) return ESPIPE;
    return EINVAL;
}

}  // namespace

std::expected<storage::UniqueFd, std::string> open_regular_file(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(last_system_error_text());
    // The handle owns the descriptor from here on, so each early return below closes it.
    storage::UniqueFd file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(last_system_error_text());
    if (!S_ISREG(st.st_mode)) return std::unexpected(system_error_text(not_regular_error(st.st_mode)));
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(last_system_error_text());
    }
    return file;
}

}  // namespace tarvo::engine
