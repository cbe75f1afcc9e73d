/*
 * Runs the file-picking command. It opens the desktop's multi-file dialog in the user's Downloads
 * folder, filtered by the requested kind, then resolves each picked entry to a local path, reads
 * its size with stat, derives a display name and a MIME type from the file name, and registers it
 * in the large-input map under a fresh token. The reply is a JSON array built by hand, one object
 * per file carrying the token the other commands use to reach that file. A failure on any entry
 * rejects the whole pick, while entries registered before it stay in the map.
 */
#include "commands/picking.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include "commands/arguments.hpp"
#include "commands/commands.hpp"
#include "commands/file_url.hpp"
#include "commands/text.hpp"
#include "core/environment.hpp"
#include "core/system_error.hpp"
#include "core/tokens.hpp"
#include "storage/output_storage.hpp"

namespace tarvo::commands {

namespace {

struct MimeEntry {
    std::string_view extension;
    std::string_view mime;
};

// Extensions are written in lower case; mime_from_extension folds the name to lower case before
// comparing.
constexpr std::array<MimeEntry, 11> kMimeTypes{{
    {"txt", "text/plain"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"pdf", "application/pdf"},
    {"json", "application/json"},
    {"mp4", "video/mp4"},
    {"mov", "video/quicktime"},
    {"webm", "video/webm"},
}};

// The last component, ignoring trailing separators; empty when there is none.
std::string last_component(const std::filesystem::path& path) {
    std::string_view text = path.native();
    while (text.size() > 1 && text.ends_with('/')) text.remove_suffix(1);
    const std::size_t slash = text.rfind('/');
    std::string_view last = slash == std::string_view::npos ? text : text.substr(slash + 1);
    // "." and ".." name a directory step rather than a file, so they count as no name.
    if (last == "." || last == "..") return {};
    return std::string(last);
}

}  // namespace

std::expected<std::filesystem::path, std::string> downloads_dir() {
    auto profile = user_profile_dir();
    // Without a profile folder there is no place to start the dialog, and the pick is reported
    // unavailable.
    if (!profile) return std::unexpected(std::string(kPickUnavailable));
    return *profile / "Downloads";
}

// Any kind other than these two gets no filter, and the dialog then offers every file.
std::optional<platform::FileFilter> filter_for_kind(std::string_view kind) {
    if (kind == "photo") return platform::FileFilter{"Images", {"png", "jpg", "jpeg", "webp", "gif"}};
    if (kind == "video") return platform::FileFilter{"Videos", {"mp4", "mov", "webm"}};
    return std::nullopt;
}

std::string_view mime_from_extension(const std::filesystem::path& path) {
    const std::string name = last_component(path);
    const std::size_t dot = name.rfind('.');
    // Only the last dot counts, so "a.tar.gz" looks up "gz" and falls back to octet-stream; a name
    // starting with its only dot has no extension.
    if (dot == std::string::npos || dot == 0) return kOctetStream;  // ".png" has no extension
    std::string extension = name.substr(dot + 1);
    // ASCII letters only are folded, so "PHOTO.JPG" finds "jpg" and gives image/jpeg.
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const MimeEntry& entry : kMimeTypes) {
        if (entry.extension == extension) return entry.mime;
    }
    return kOctetStream;
}

std::optional<std::filesystem::path> entry_to_path(const platform::DialogEntry& entry) {
    // A dialog entry is either a path or a location URL; a URL that names no local file gives
    // nothing.
    if (const auto* path = std::get_if<std::filesystem::path>(&entry)) return *path;
    return local_path_from_url(std::get<platform::LocationUrl>(entry).text);
}

std::string picked_name(const std::filesystem::path& path) {
    std::string name = last_component(path);
    // An empty name, or one that is not valid UTF-8, is replaced by storage::kFallbackFileName.
    if (name.empty() || !utf8::is_valid(name)) return storage::kFallbackFileName;
    return name;
}

std::string serialize_native_large_field(bool native_large) {
    return native_large ? "\"nativeLarge\":true" : "\"nativeLarge\":false";
}

std::string serialize_picked_file(const PickedFile& file) {
    std::string out = "{\"name\":";
    out += json_text_value(file.name);
    out += ",\"mime\":";
    out += json_text_value(file.mime);
    out += ",\"size\":";
    out += std::to_string(file.size);
    // The keys are written in this fixed order with an empty byte list, nativeLarge true and an
    // empty thumbnail; the file's content is reached later through the token.
    out += ",\"bytes\":[],";
    out += serialize_native_large_field(true);
    out += ",\"token\":";
    out += json_text_value(file.token);
    out += ",\"thumbnail\":\"\"}";
    return out;
}

CommandOutcome pick_desktop_files(const CommandEnv& env, Payload& payload) {
    constexpr std::string_view command = "pick_desktop_files";
    if (!env.state.large_inputs) return std::unexpected(not_registered_text(command, "appState"));
    auto kind = take_text(payload, command, "kind");
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (!env.dialogs) return std::unexpected(service_missing_text(command, "dialog"));

    auto start = downloads_dir();
    if (!start) return std::unexpected(std::move(start.error()));
    platform::OpenFilesRequest request;
    request.start_folder = std::move(*start);
    if (auto filter = filter_for_kind(*kind)) request.filters.push_back(std::move(*filter));

    auto entries = env.dialogs->pick_files(request);
    // A dialog that returns nothing is answered as a cancel.
    if (!entries) return std::unexpected(std::string(kCancel));

    std::string reply = "[";
    for (const platform::DialogEntry& entry : *entries) {
        auto path = entry_to_path(entry);
        if (!path) return std::unexpected(std::string(kPickPathError));

        struct stat info {};
        // A picked file that cannot be stat'ed rejects the whole pick with the metadata prefix and
        // the errno text.
        if (::stat(path->c_str(), &info) != 0) {
            return std::unexpected(std::string(kPickMetaPrefix) + system_error_text(errno));
        }
        PickedFile picked;
        picked.size = static_cast<std::uint64_t>(info.st_size);
        picked.name = picked_name(*path);
        picked.mime = std::string(mime_from_extension(*path));
        picked.token = make_token(kFileTokenPrefix);
        {
            // The lock is held only for the insert; insert_or_assign replaces an entry that
            // already has the same token.
            auto inputs = env.state.large_inputs->lock();
            if (inputs.poisoned()) return std::unexpected(std::string(kStateLockError));
            (*inputs).insert_or_assign(picked.token,
                                       LargeInput{*path, picked.name, picked.mime, picked.size});
        }
        // The reply starts as "[" alone, so a comma goes before every object but the first.
        if (reply.size() > 1) reply += ',';
        reply += serialize_picked_file(picked);
    }
    reply += ']';
    // Two files give "[{...},{...}]"; a dialog that returns an empty list gives "[]".
    return reply;
}

}  // namespace tarvo::commands
