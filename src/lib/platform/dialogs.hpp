#pragma once
// The native file dialogs the commands use. One implementation per platform (GTK here),
// plus scripted answers for tests; the commands see only this interface.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarvo::platform {

// A named filter of the open dialog; extensions without the dot, in display order.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;

    bool operator==(const FileFilter&) const = default;
};

// Open dialog for choosing several existing files (never folders).
struct OpenFilesRequest {
    std::optional<std::filesystem::path> start_folder;
    std::vector<FileFilter> filters;  // empty: every file is shown

    bool operator==(const OpenFilesRequest&) const = default;
};

// Save dialog for one file; nothing else is set (the system picks folder and title).
struct SaveFileRequest {
    std::string default_name;  // offered unchanged, the user may edit it

    bool operator==(const SaveFileRequest&) const = default;
};

// A location a dialog gives back that is not a plain file-system path, e.g.
// "file:///home/me/a.png" or "sftp://host/a.png".
struct LocationUrl {
    std::string text;

    bool operator==(const LocationUrl&) const = default;
};

// One chosen entry: a file-system path, or a location in URL form.
using DialogEntry = std::variant<std::filesystem::path, LocationUrl>;

class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // Both block the calling (worker) thread until the user closes the dialog, and answer
    // nothing when it was closed without a choice. Never call them from the GUI thread's
    // own event handlers.
    [[nodiscard]] virtual std::optional<std::vector<DialogEntry>> pick_files(
        const OpenFilesRequest& request) = 0;
    [[nodiscard]] virtual std::optional<DialogEntry> save_file(const SaveFileRequest& request) = 0;
};

}  // namespace tarvo::platform
