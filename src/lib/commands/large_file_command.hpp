#pragma once
#include <optional>
#include <string_view>

#include "core/large_file_state.hpp"

namespace tarvo::commands {

inline constexpr std::string_view kLargeFileNotFound = "Large file not found";
inline constexpr std::string_view kJobStartPrefix = "DESKTOP_JOB_START: ";

// A copy of the entry a lookup found (sharing nothing with it), or nothing.
[[nodiscard]] std::optional<LargeInput> clone_large_input(const LargeInput* found);

}  // namespace tarvo::commands
