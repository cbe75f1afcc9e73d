#include "commands/saving.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "commands/arguments.hpp"
#include "commands/commands.hpp"
#include "commands/picking.hpp"
#include "commands/text.hpp"
#include "core/system_error.hpp"
#include "storage/file_handle.hpp"
#include "storage/output_storage.hpp"

namespace tarvo::commands {

namespace {

inline constexpr mode_t kNewFileMode = 0666;  // narrowed by the user's umask

}  // namespace

CommandOutcome save_desktop_file(const CommandEnv&, Payload& payload) {
    constexpr std::string_view command = "save_desktop_file";
    auto bytes = take_bytes(payload, command);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto name = take_text(payload, command, "name");
    if (!name) return std::unexpected(std::move(name.error()));
    auto category = take_text(payload, command, "category");
    if (!category) return std::unexpected(std::move(category.error()));
    payload = Payload{};  // release what the reading left

    auto root = storage::desktop_output_root();
    if (!root) return std::unexpected(std::move(root.error()));
    const std::filesystem::path folder = *root / std::string(storage::category_folder(*category));
    if (auto made = storage::ensure_folder(folder); !made) {
        return std::unexpected(std::move(made.error()));
    }
    // Created only where nothing exists; a file that appears after the free-name search
    // moves the save on to the next free name, so nothing is ever replaced.
    auto created = storage::create_unique_output_file(folder, *name);
    if (!created) return std::unexpected(std::string(kSavePrefix) + created.error());
    if (auto written = storage::write_all(created->fd.get(), *bytes); !written) {
        return std::unexpected(std::string(kSavePrefix) + written.error());
    }
    created->fd.reset();
    return json_text_value(path_answer_text(created->path));
}

CommandOutcome save_as_dialog(const CommandEnv& env, Payload& payload) {
    constexpr std::string_view command = "save_as_dialog";
    auto bytes = take_bytes(payload, command);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto name = take_text(payload, command, "name");
    if (!name) return std::unexpected(std::move(name.error()));
    payload = Payload{};  // only the bytes are kept while the dialog is open
    if (!env.dialogs) return std::unexpected(service_missing_text(command, "dialog"));

    auto chosen = env.dialogs->save_file(platform::SaveFileRequest{std::move(*name)});
    if (!chosen) return std::unexpected(std::string(kCancel));
    auto path = entry_to_path(*chosen);
    if (!path) {
        // A location that is no local file cannot be opened for writing here.
        return std::unexpected(std::string(kSaveAsOpenPrefix) + system_error_text(EINVAL));
    }

    // Write only, create when missing, empty what is there: the user chose to replace it.
    int fd = -1;
    do {
        fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(std::string(kSaveAsOpenPrefix) + system_error_text(errno));
    const storage::UniqueFd file(fd);
    if (auto written = storage::write_all(file.get(), *bytes); !written) {
        return std::unexpected(std::string(kWritePrefix) + written.error());
    }
    if (::fsync(file.get()) != 0) {
        return std::unexpected(std::string(kFlushPrefix) + system_error_text(errno));
    }
    return json_text_value(kSuccess);
}

}  // namespace tarvo::commands
