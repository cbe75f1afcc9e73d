#pragma once
#include <filesystem>
#include <optional>

namespace tarvo {

// The user profile folder: USERPROFILE when set and not empty, otherwise HOME (likewise);
// nothing when neither is. Read afresh at every call, used unchanged, never checked for existence.
[[nodiscard]] std::optional<std::filesystem::path> user_profile_dir();

}  // namespace tarvo
