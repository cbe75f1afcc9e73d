#pragma once
// The front end compiled into the executable: every served file as one Brotli stream, plus
// the script hashes that go into the page's content-security policy. The data is generated
// at build time (tools/tarvo_pack.cpp); nothing here reads the disk.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvo::shell {

struct AssetEntry {
    std::string_view path;                  // "/index.html", "/src/core/x.mjs"
    std::span<const std::uint8_t> stored;   // Brotli stream; identical files share one
    std::size_t plain_size;                 // length of the decompressed contents
};

struct PageHashes {
    std::string_view page;                  // page path, e.g. "/index.html"
    std::span<const std::string_view> hashes;  // one per inline script of that page
};

// The descriptor of the compiled table: static data only, safe to hand to any thread.
struct AssetTable {
    std::span<const AssetEntry> entries;
    std::span<const std::int32_t> slots;    // perfect-hash slots (size a power of two), -1 = empty
    std::uint64_t seed = 0;
    std::span<const std::string_view> module_hashes;
    std::span<const PageHashes> page_hashes;
};

// The table linked into this executable (generated source).
[[nodiscard]] const AssetTable& compiled_asset_table();

// Exact, case-sensitive lookup in constant time; nullptr when no entry has that path.
[[nodiscard]] const AssetEntry* asset_find(const AssetTable& table, std::string_view path) noexcept;

// The plain bytes at `path`, decompressed into a new buffer; nothing when there is no such
// entry or its stream does not decompress to exactly its recorded size.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> asset_bytes(const AssetTable& table, std::string_view path);

// Every entry with its stored (still compressed) bytes, in no particular order.
[[nodiscard]] std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> asset_entries(
    const AssetTable& table);

// The hashes to add when `page` is served: all module hashes, then the page's inline ones.
[[nodiscard]] std::vector<std::string> asset_csp_hashes(const AssetTable& table, std::string_view page);

// Decompresses one Brotli stream whose plain length is known; nothing on any mismatch.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored,
                                                                        std::size_t plain_size);

}  // namespace tarvo::shell
