#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

inline constexpr std::string_view kFileTokenPrefix = "desktop_file";
inline constexpr std::string_view kJobTokenPrefix = "desktop_job";
inline constexpr std::string_view kOutputTokenPrefix = "desktop_output";

// "{prefix}_{pid}_{nanoseconds since 1970}". The number part never repeats within the
// process: a reading that is not later than the previous one is moved one past it, so two
// tokens made in the same clock tick still differ.
[[nodiscard]] std::string make_token(std::string_view prefix);

// Nanoseconds since 1970-01-01 UTC from the precise clock; 0 for a reading before 1970.
[[nodiscard]] std::uint64_t unix_nanoseconds_now();

}  // namespace tarvo
