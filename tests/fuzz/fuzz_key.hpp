#pragma once
// The key every fuzzed container is read with; the seeds are sealed under it.
#include <array>
#include <cstdint>

#include "engine/v3_crypto.hpp"

namespace tarvo::fuzz {

inline engine::V3Key fixed_key() {
    std::array<std::uint8_t, engine::kV3KeyBytes> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x42 + i);
    return engine::V3Key(bytes);
}

}  // namespace tarvo::fuzz
