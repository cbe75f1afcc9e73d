/*
 * Error-text prefixes for the saving commands: desktop save failures, Save As open failures, and
 * Save As write and fsync failures.
 */
#pragma once
#include <string_view>

namespace tarvo::commands {

inline constexpr std::string_view kSavePrefix = "Tarvo DESKTOP SAVE: ";
inline constexpr std::string_view kSaveAsOpenPrefix = "Tarvo SAVE V3: ";
inline constexpr std::string_view kWritePrefix = "Write error: ";
inline constexpr std::string_view kFlushPrefix = "Save error: ";

}  // namespace tarvo::commands
