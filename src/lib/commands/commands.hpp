#pragma once
// The eight commands. Each reads its own parameters from the payload (and may release the
// payload once read) and ends with its value as compact JSON text, or an error text.

#include <expected>
#include <string>
#include <string_view>

#include "commands/dispatch.hpp"
#include "commands/payload.hpp"

namespace tarvo::commands {

using CommandOutcome = std::expected<std::string, std::string>;
using CommandBody = CommandOutcome (*)(const CommandEnv& env, Payload& payload);

CommandOutcome process_desktop_large_file(const CommandEnv& env, Payload& payload);
CommandOutcome pick_desktop_files(const CommandEnv& env, Payload& payload);
CommandOutcome save_desktop_file(const CommandEnv& env, Payload& payload);
CommandOutcome save_as_dialog(const CommandEnv& env, Payload& payload);
CommandOutcome open_desktop_large_input(const CommandEnv& env, Payload& payload);
CommandOutcome open_desktop_saved_output(const CommandEnv& env, Payload& payload);
CommandOutcome open_desktop_output_folder(const CommandEnv& env, Payload& payload);
CommandOutcome desktop_saved_output_path(const CommandEnv& env, Payload& payload);

// A text value as compact JSON.
[[nodiscard]] std::string json_text_value(std::string_view text);

inline constexpr std::string_view kSuccess = "SUCCESS";
inline constexpr std::string_view kCancel = "CANCEL";

}  // namespace tarvo::commands
