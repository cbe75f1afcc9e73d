#include "storage/output_storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <functional>
#include <optional>

#include "core/environment.hpp"
#include "core/system_error.hpp"
#include "core/tokens.hpp"
#include "core/utf8.hpp"

namespace tarvo::storage {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDirErrorPrefix = "Tarvo DESKTOP DIR: ";
constexpr int kFirstCounter = 2;
constexpr int kLastCounter = 9999;
constexpr mode_t kNewFolderMode = 0777;  // narrowed by the umask
constexpr mode_t kNewFileMode = 0666;    // narrowed by the umask

bool is_forbidden(char32_t c) {
    switch (c) {
        case U'"': case U'*': case U'/': case U':': case U'<':
        case U'>': case U'?': case U'\\': case U'|':
            return true;
        default:
            return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    }
}

std::string_view strip_dots(std::string_view s) {
    while (!s.empty() && s.front() == '.') s.remove_prefix(1);
    while (!s.empty() && s.back() == '.') s.remove_suffix(1);
    return s;
}

bool is_folder(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p: each missing parent first; a folder that exists (also made meanwhile by
// someone else) is no failure; anything else that exists there is.
int make_folders(const fs::path& folder) {
    if (folder.empty()) return ENOENT;
    if (::mkdir(folder.c_str(), kNewFolderMode) == 0) return 0;
    int err = errno;
    if (err == ENOENT) {
        const fs::path parent = folder.parent_path();
        if (parent.empty() || parent == folder) return err;
        if (const int parent_err = make_folders(parent); parent_err != 0) return parent_err;
        if (::mkdir(folder.c_str(), kNewFolderMode) == 0) return 0;
        err = errno;
    }
    return is_folder(folder) ? 0 : err;
}

struct NameParts {
    std::string stem;
    std::optional<std::string> extension;  // without the dot; never empty
};

NameParts split_for_counter(const std::string& s) {
    if (s == "." || s == "..") return {kFallbackFileName, std::nullopt};
    const std::size_t dot = s.rfind('.');
    if (dot == std::string::npos || dot == 0) return {s, std::nullopt};
    std::string extension = s.substr(dot + 1);
    if (extension.empty()) return {s.substr(0, dot), std::nullopt};
    return {s.substr(0, dot), std::move(extension)};
}

std::string counter_text(int i) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%03d", i);
    return buffer;
}

// The longest file name the folder takes, in bytes. A stored name may be valid where it was
// made (255 UTF-16 units) and still be too long here in UTF-8.
std::size_t name_limit(const fs::path& folder) {
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : static_cast<std::size_t>(NAME_MAX);
}

// The longest start of `text` of at most `bytes` bytes that ends on a character boundary.
std::string_view cut_to(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// stem + tail (+ "." + extension), its stem cut so that the whole fits in `limit` bytes. When
// even the extension leaves no room for a character of the stem, the extension counts as part
// of the stem and is cut with it. A name that fits is returned unchanged.
std::string fitted(const NameParts& parts, std::string_view tail, bool with_extension, std::size_t limit) {
    std::string whole = parts.stem;
    const std::string dotted = with_extension && parts.extension ? "." + *parts.extension : std::string();
    if (whole.size() + tail.size() + dotted.size() <= limit) return whole.append(tail).append(dotted);
    const std::size_t fixed = tail.size() + dotted.size();
    if (fixed < limit) {
        const std::string_view stem = cut_to(parts.stem, limit - fixed);
        if (!stem.empty()) return std::string(stem).append(tail).append(dotted);
    }
    whole += dotted;
    return std::string(cut_to(whole, limit > tail.size() ? limit - tail.size() : 0)).append(tail);
}

// Calls `try_candidate` with each candidate path in order until it answers true; gives
// whether one did.
bool for_each_candidate(const fs::path& folder, std::string_view name,
                        const std::function<bool(const fs::path&)>& try_candidate) {
    const std::string s = sanitize_file_name(name);
    const std::size_t limit = name_limit(folder);
    const NameParts parts = split_for_counter(s);
    // The name itself first, as it is when it fits: its parts can differ from it ("." names
    // the folder, and its parts the fallback name).
    if (try_candidate(folder / (s.size() <= limit ? s : fitted(parts, "", true, limit)))) return true;
    for (int i = kFirstCounter; i <= kLastCounter; ++i) {
        if (try_candidate(folder / fitted(parts, "_" + counter_text(i), true, limit))) return true;
    }
    return try_candidate(folder / fitted(parts, "_copy", false, limit));
}

}  // namespace

std::expected<fs::path, std::string> desktop_output_root() {
    const std::optional<fs::path> profile = user_profile_dir();
    if (!profile) return std::unexpected(std::string(kSaveUnavailable));
    return *profile / "Documents" / "Tarvo";
}

std::string_view category_folder(std::string_view category) {
    if (category == "encrypted" || category == "decrypted" || category == "reports") return category;
    return "text";
}

std::expected<void, std::string> ensure_folder(const fs::path& folder) {
    if (const int err = make_folders(folder); err != 0) {
        return std::unexpected(std::string(kDirErrorPrefix) + system_error_text(err));
    }
    return {};
}

std::string sanitize_file_name(std::string_view name) {
    std::string replaced;
    replaced.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const utf8::Decoded d = utf8::decode_at(name, i);
        if (!d.valid) {
            // Names arrive as text; should raw bytes slip through, keep the result text.
            utf8::append(replaced, utf8::kReplacementCharacter);
        } else if (is_forbidden(d.code_point)) {
            replaced += '_';
        } else {
            replaced.append(name.substr(i, d.length));
        }
        i += d.length;
    }
    std::string_view s = utf8::trim(replaced);
    s = strip_dots(s);
    s = utf8::trim(s);
    if (s.empty()) return kFallbackFileName;
    return std::string(s);
}

fs::path unique_output_path(const fs::path& folder, std::string_view name) {
    fs::path found;
    for_each_candidate(folder, name, [&](const fs::path& candidate) {
        found = candidate;  // the last candidate stays when all are taken
        struct stat st {};
        return ::stat(candidate.c_str(), &st) != 0;
    });
    return found;
}

std::expected<CreatedOutput, std::string> create_unique_output_file(const fs::path& folder,
                                                                    std::string_view name) {
    CreatedOutput created;
    int failure = EEXIST;
    const bool made = for_each_candidate(folder, name, [&](const fs::path& candidate) {
        int fd;
        do {
            fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            created.path = candidate;
            created.fd = UniqueFd(fd);
            return true;
        }
        failure = errno;
        // Something is there (file, folder, link of any kind): go on. Any other failure ends
        // the search; the writer reports it.
        return failure != EEXIST;
    });
    if (!made || !created.fd.valid()) return std::unexpected(system_error_text(failure));
    return created;
}

std::string register_saved_output(const std::shared_ptr<PoisonableMutex<SavedOutputMap>>& saved_outputs,
                                  fs::path path) {
    std::string token = make_token(kOutputTokenPrefix);
    auto guard = saved_outputs->lock();
    if (guard.poisoned()) return token;  // the path is dropped; the token is still reported
    (*guard).insert_or_assign(token, std::move(path));
    return token;
}

}  // namespace tarvo::storage
