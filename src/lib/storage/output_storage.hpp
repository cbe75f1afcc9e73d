#pragma once
// Where outputs land and how they are found again: the output root, the category rule,
// the file-name sanitiser, the free-path search and the register of saved outputs.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/large_file_state.hpp"
#include "storage/file_handle.hpp"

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

// The first free path in `folder` for the sanitised `name`; creates nothing. A path is free
// when asking for its metadata fails. Candidates: the name; stem + "_002" ... "_9999" +
// extension; stem + "_copy". A candidate longer than the folder's name limit (in bytes) has
// its stem cut at a character boundary so that counter and extension still fit (the extension
// too, when it alone leaves no room). When every candidate is taken the "_copy" path is
// returned all the same: it is only a suggestion, and create_unique_output_file never
// replaces a file.
[[nodiscard]] std::filesystem::path unique_output_path(const std::filesystem::path& folder,
                                                       std::string_view name);

// A new file made by create_unique_output_file: its path and a descriptor open for writing.
struct CreatedOutput {
    std::filesystem::path path;
    UniqueFd fd;
};

// Finds the free path and creates the file in one step: each candidate of
// unique_output_path, in the same order, is created only if nothing exists there
// (O_CREAT | O_EXCL); when something exists, the next candidate is tried. So no file is
// ever replaced, and two writers at the same time never get the same path. Fails with the
// system's error text of the first creation that fails for another reason (for instance a
// folder that is missing or not writable), or "File exists (os error 17)" when every candidate,
// "_copy" included, is taken. The caller puts its own prefix before the text.
[[nodiscard]] std::expected<CreatedOutput, std::string> create_unique_output_file(
    const std::filesystem::path& folder, std::string_view name);

// Records `path` under a fresh "desktop_output" token and returns the token; under a
// poisoned lock nothing is recorded and the token is still returned.
[[nodiscard]] std::string register_saved_output(
    const std::shared_ptr<PoisonableMutex<SavedOutputMap>>& saved_outputs,
    std::filesystem::path path);

}  // namespace tarvo::storage
