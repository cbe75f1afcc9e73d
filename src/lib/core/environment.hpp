#pragma once
#include <filesystem>
#include <optional>

namespace tarvo {

// The user profile folder: USERPROFILE when set, otherwise HOME; nothing when neither is
// set. Read afresh at every call, used unchanged, never checked for existence.
[[nodiscard]] std::optional<std::filesystem::path> user_profile_dir();

}  // namespace tarvo
