#pragma once
// Where outputs land and how they are found again: the output root, the category rule,
// the file-name sanitiser, the free-path search and the register of saved outputs.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/large_file_state.hpp"

namespace tarvo::storage {

inline constexpr const char* kSaveUnavailable = "DESKTOP_SAVE_UNAVAILABLE";
inline constexpr const char* kFallbackFileName = "Tarvo_file";

// {profile}/Documents/Tarvo, or "DESKTOP_SAVE_UNAVAILABLE" without a profile folder.
[[nodiscard]] std::expected<std::filesystem::path, std::string> desktop_output_root();

// "encrypted", "decrypted" and "reports" name themselves (exact, case-sensitive);
// every other value names "text".
[[nodiscard]] std::string_view category_folder(std::string_view category);

// Creates the folder with every missing parent; fails with "Tarvo DESKTOP DIR: " + system text.
[[nodiscard]] std::expected<void, std::string> ensure_folder(const std::filesystem::path& folder);

// Never fails; the result is non-empty and holds no forbidden or control character.
[[nodiscard]] std::string sanitize_file_name(std::string_view name);

// The first free path in `folder` for the sanitised `name`; creates nothing.
[[nodiscard]] std::filesystem::path unique_output_path(const std::filesystem::path& folder,
                                                       std::string_view name);

// Records `path` under a fresh "desktop_output" token and returns the token; under a
// poisoned lock nothing is recorded and the token is still returned.
[[nodiscard]] std::string register_saved_output(
    const std::shared_ptr<PoisonableMutex<SavedOutputMap>>& saved_outputs,
    std::filesystem::path path);

}  // namespace tarvo::storage
