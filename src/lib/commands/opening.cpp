/*
 * Opens a stored large input, a saved output or an output category folder with the desktop's own
 * handler, and reports a saved output's path. Each token command first checks that its state map
 * is registered, then takes the token, then copies the path out of the map under its lock through
 * look_up, and only then turns to the opener, so no lock is held while the desktop is asked.
 * open_with_system calls stat first, so a file removed since it was registered fails with the
 * system's error text before the opener is tried.
 */
#include "commands/opening.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "commands/arguments.hpp"
#include "commands/commands.hpp"
#include "commands/text.hpp"
#include "core/system_error.hpp"
#include "storage/output_storage.hpp"

namespace tarvo::commands {

namespace {

// The path stored under `token`, copied out while the lock is held and no longer.
template <class Map, class PathOf>
std::expected<std::filesystem::path, std::string> look_up(PoisonableMutex<Map>& map,
                                                          const std::string& token,
                                                          std::string_view not_found,
                                                          PathOf path_of) {
    // The guard lives until the function returns, so both the lookup and the copy made by path_of
    // happen under the lock.
    auto entries = map.lock();
    // A poisoned lock answers the fixed state-lock error instead of reading the map.
    if (entries.poisoned()) return std::unexpected(std::string(kStateLockError));
    const auto it = entries->find(token);
    if (it == entries->end()) return std::unexpected(std::string(not_found));
    // path_of returns by value, so the path is a copy by the time the guard releases the lock.
    return path_of(it->second);
}

CommandOutcome open_path_answer(const CommandEnv& env, std::string_view command,
                                const std::filesystem::path& path) {
    // Checked only once a path has been found, so a wrong token reports not-found even when no
    // opener is set.
    if (!env.opener) return std::unexpected(service_missing_text(command, "opener"));
    auto answer = open_with_system(*env.opener, path);
    if (!answer) return std::unexpected(std::move(answer.error()));
    // Success is answered as a JSON string, e.g. the text "SUCCESS".
    return json_text_value(*answer);
}

}  // namespace

std::expected<std::string, std::string> open_with_system(platform::SystemOpener& opener,
                                                         const std::filesystem::path& path) {
    struct stat info {};
    // Only the failure of stat matters here; its errno becomes the text after the open-failed
    // prefix.
    if (::stat(path.c_str(), &info) != 0) {
        return std::unexpected(std::string(kOpenFailedPrefix) + system_error_text(errno));
    }
    // The opener's error value goes through the same system_error_text as errno, so both failures
    // read alike.
    if (auto accepted = opener.open_path(path); !accepted) {
        return std::unexpected(std::string(kOpenFailedPrefix) + system_error_text(accepted.error()));
    }
    return std::string(kSuccess);
}

CommandOutcome open_desktop_large_input(const CommandEnv& env, Payload& payload) {
    constexpr std::string_view command = "open_desktop_large_input";
    if (!env.state.large_inputs) return std::unexpected(not_registered_text(command, "state"));
    auto token = take_text(payload, command, "token");
    if (!token) return std::unexpected(std::move(token.error()));
    // The large-input map stores whole entries, so this lambda picks out the path; the
    // saved-output map below stores the path itself.
    auto path = look_up(*env.state.large_inputs, *token, kInputNotFound,
                        [](const LargeInput& input) { return input.path; });
    if (!path) return std::unexpected(std::move(path.error()));
    return open_path_answer(env, command, *path);
}

CommandOutcome open_desktop_saved_output(const CommandEnv& env, Payload& payload) {
    constexpr std::string_view command = "open_desktop_saved_output";
    if (!env.state.saved_outputs) return std::unexpected(not_registered_text(command, "state"));
    auto token = take_text(payload, command, "token");
    if (!token) return std::unexpected(std::move(token.error()));
    auto path = look_up(*env.state.saved_outputs, *token, kOutputNotFound,
                        [](const std::filesystem::path& saved) { return saved; });
    if (!path) return std::unexpected(std::move(path.error()));
    return open_path_answer(env, command, *path);
}

CommandOutcome open_desktop_output_folder(const CommandEnv& env, Payload& payload) {
    constexpr std::string_view command = "open_desktop_output_folder";
    auto category = take_text(payload, command, "category");
    if (!category) return std::unexpected(std::move(category.error()));

    // A missing output root is passed on with the storage layer's own error text.
    auto root = storage::desktop_output_root();
    if (!root) return std::unexpected(std::move(root.error()));
    // The payload's category picks a subfolder of the output root through
    // storage::category_folder.
    const std::filesystem::path folder = *root / std::string(storage::category_folder(*category));
    // The folder is created when it does not exist yet, so the opener is always given a folder
    // that is there.
    if (auto made = storage::ensure_folder(folder); !made) {
        return std::unexpected(std::move(made.error()));
    }
    return open_path_answer(env, command, folder);
}

CommandOutcome desktop_saved_output_path(const CommandEnv& env, Payload& payload) {
    constexpr std::string_view command = "desktop_saved_output_path";
    if (!env.state.saved_outputs) return std::unexpected(not_registered_text(command, "state"));
    auto token = take_text(payload, command, "token");
    if (!token) return std::unexpected(std::move(token.error()));
    auto path = look_up(*env.state.saved_outputs, *token, kOutputNotFound,
                        [](const std::filesystem::path& saved) { return saved; });
    if (!path) return std::unexpected(std::move(path.error()));
    // Answers the stored path as text instead of opening it, so this command needs no opener.
    return json_text_value(path_answer_text(*path));
}

}  // namespace tarvo::commands
