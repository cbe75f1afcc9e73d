/*
 * Turns a "file:" URL into a local path. The scheme is matched in any letter case, a host part
 * must be empty or "localhost", any query or fragment is cut off, and percent escapes are decoded
 * byte by byte. Every malformed form yields nothing rather than a partial path.
 */
#include "commands/file_url.hpp"

#include <cctype>
#include <string>

namespace tarvo::commands {

namespace {

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::filesystem::path> local_path_from_url(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || !iequals(url.substr(0, colon), "file")) {
        return std::nullopt;
    }
    std::string_view rest = url.substr(colon + 1);
    // Only the "//" form carries a host; "file:/a" skips straight to the path check below.
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !iequals(host, "localhost")) return std::nullopt;  // not this machine
        if (slash == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(slash);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (!rest.starts_with('/')) return std::nullopt;

    std::string decoded;
    decoded.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            decoded += rest[i];
            continue;
        }
        // An escape needs two more characters after the "%": with "%4" at the end, i + 2 equals
        // the size and the URL is refused.
        if (i + 2 >= rest.size()) return std::nullopt;
        const int hi = hex_value(rest[i + 1]);
        const int lo = hex_value(rest[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // Two hex digits make one byte, e.g. "%2F" gives 2 * 16 + 15 = 47, a "/".
        const char byte = static_cast<char>(hi * 16 + lo);
        if (byte == '\0') return std::nullopt;  // a path cannot hold it
        decoded += byte;
        i += 2;
    }
    return std::filesystem::path(std::move(decoded));
}

}  // namespace tarvo::commands
