#pragma once
// What a job takes from outside besides files and events: the key derivation and the
// secure random source. Production jobs use default_job_services(); tests and the fuzz
// target put a fixed key or a failing source in their place.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "engine/v3_crypto.hpp"

namespace tarvo::engine {

struct JobServices {
    std::function<V3Key(std::string_view password, std::span<const std::uint8_t> salt)> derive_key;
    std::function<std::expected<void, std::string>(std::span<std::uint8_t>)> random_fill;
};

// derive_v3_key and fill_secure_random.
[[nodiscard]] const JobServices& default_job_services();

}  // namespace tarvo::engine
