#pragma once
// Hands a path to the desktop: a file opens in its type's default program, a folder in
// the file manager.

#include <expected>
#include <filesystem>

namespace tarvo::platform {

class SystemOpener {
public:
    virtual ~SystemOpener() = default;

    // Returns once the desktop has accepted or refused the request; never waits for the
    // started program. A refusal carries an errno-style code.
    [[nodiscard]] virtual std::expected<void, int> open_path(const std::filesystem::path& path) = 0;
};

}  // namespace tarvo::platform
