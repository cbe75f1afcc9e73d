#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/opener.hpp"

namespace tarvo::commands {

inline constexpr std::string_view kOpenFailedPrefix = "DESKTOP_OPEN_FAILED: ";
inline constexpr std::string_view kInputNotFound = "DESKTOP_LARGE_INPUT_NOT_FOUND";
inline constexpr std::string_view kOutputNotFound = "DESKTOP_OUTPUT_NOT_FOUND";

// Checks that the path can still be read, then hands it to the desktop. "SUCCESS" or
// "DESKTOP_OPEN_FAILED: " with the system's text. Takes no lock.
[[nodiscard]] std::expected<std::string, std::string> open_with_system(
    platform::SystemOpener& opener, const std::filesystem::path& path);

}  // namespace tarvo::commands
