#pragma once
// Reading a command's parameters from the invocation's payload. Every failure names the
// argument's key and the command, in one wording for all commands.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/payload.hpp"

namespace tarvo::commands {

// A JSON string under `key` of the payload object.
[[nodiscard]] std::expected<std::string, std::string> take_text(const Payload& payload,
                                                                std::string_view command,
                                                                std::string_view key);

// A JSON array of integers 0..255 under "bytes", as bytes (moved out of the payload).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> take_bytes(
    Payload& payload, std::string_view command);

// The rejection for an injected state that the shell never registered.
[[nodiscard]] std::string not_registered_text(std::string_view command, std::string_view parameter);

// The rejection for a platform service (dialogs, opener, task pool) the shell never gave.
[[nodiscard]] std::string service_missing_text(std::string_view command, std::string_view service);

}  // namespace tarvo::commands
