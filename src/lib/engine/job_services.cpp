/*
 * Builds the production JobServices once, as a function-local static whose lambdas call
 * derive_v3_key and fill_secure_random.
 */
#include "engine/job_services.hpp"

namespace tarvo::engine {

const JobServices& default_job_services() {
    static const JobServices services{
        [](std::string_view password, std::span<const std::uint8_t> salt) { return derive_v3_key(password, salt); },
        [](std::span<std::uint8_t> out) { return fill_secure_random(out); },
    };
    return services;
}

}  // namespace tarvo::engine
