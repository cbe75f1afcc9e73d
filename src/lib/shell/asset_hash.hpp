#pragma once
// The hash behind the asset table's perfect-hash slots. The build-time packer picks a seed
// under which every path lands in its own slot; the run-time lookup uses the same function,
// so both sides must include this one definition.

#include <cstdint>
#include <string_view>

namespace tarvo::shell {

[[nodiscard]] constexpr std::uint64_t asset_path_hash(std::string_view path, std::uint64_t seed) noexcept {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
    for (const char c : path) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    // FNV alone spreads the low bits poorly for short keys; finish with a 64-bit mixer.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

}  // namespace tarvo::shell
