#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace tarvo::commands {

// The local path a "file:" URL names ("file:///a/b%20c", "file://localhost/a",
// "file:/a"); nothing for any other scheme, another host, or a malformed location.
[[nodiscard]] std::optional<std::filesystem::path> local_path_from_url(std::string_view url);

}  // namespace tarvo::commands
