#pragma once
// Picking files: the start folder of the open dialog, the filters by kind, media types by
// extension and the record the page receives for each picked file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dialogs.hpp"

namespace tarvo::commands {

inline constexpr std::string_view kPickUnavailable = "DESKTOP_PICK_UNAVAILABLE";
inline constexpr std::string_view kPickPathError = "DESKTOP_PICK_PATH";
inline constexpr std::string_view kPickMetaPrefix = "Tarvo DESKTOP PICK META: ";
inline constexpr std::string_view kOctetStream = "application/octet-stream";

// {profile}/Downloads; "DESKTOP_PICK_UNAVAILABLE" without a profile folder. Not checked
// for existence.
[[nodiscard]] std::expected<std::filesystem::path, std::string> downloads_dir();

// "Images" for "photo", "Videos" for "video" (exact match), nothing for any other kind.
[[nodiscard]] std::optional<platform::FileFilter> filter_for_kind(std::string_view kind);

// The media type for the extension of the path's last component, ASCII case-insensitive;
// "application/octet-stream" when unknown or absent.
[[nodiscard]] std::string_view mime_from_extension(const std::filesystem::path& path);

// The file-system path of a dialog entry; nothing when it names no local file.
[[nodiscard]] std::optional<std::filesystem::path> entry_to_path(const platform::DialogEntry& entry);

// The file name the page sees: the last component when it is UTF-8, else "Tarvo_file".
[[nodiscard]] std::string picked_name(const std::filesystem::path& path);

struct PickedFile {
    std::string name;
    std::string mime;
    std::uint64_t size = 0;
    std::string token;
};

// `"nativeLarge":true` or `"nativeLarge":false`.
[[nodiscard]] std::string serialize_native_large_field(bool native_large);

// One record as compact JSON, keys in the order name, mime, size, bytes, nativeLarge,
// token, thumbnail; bytes always empty, nativeLarge true, thumbnail empty.
[[nodiscard]] std::string serialize_picked_file(const PickedFile& file);

}  // namespace tarvo::commands
