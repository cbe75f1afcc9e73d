/*
 * Reads the table built into the program: asset_find maps a path to its entry with one hash probe,
 * brotli_decompress restores an entry's bytes and checks their length, and asset_bytes chains the
 * two with no fall-back paths. None of these functions writes to the table.
 */
#include "shell/asset_table.hpp"

#include <brotli/decode.h>

#include <memory>

#include "shell/asset_hash.hpp"

namespace tarvo::shell {

// Masking with size - 1 picks a slot because the size is a power of two; with 8 slots the hash's
// low three bits choose it. An unknown path also lands in some slot, so the entry's path is
// compared before returning it.
const AssetEntry* asset_find(const AssetTable& table, std::string_view path) noexcept {
    if (table.slots.empty()) {
        return nullptr;
    }
    const std::uint64_t mask = table.slots.size() - 1;
    const std::int32_t index = table.slots[asset_path_hash(path, table.seed) & mask];
    if (index < 0 || static_cast<std::size_t>(index) >= table.entries.size()) {
        return nullptr;
    }
    const AssetEntry& entry = table.entries[static_cast<std::size_t>(index)];
    return entry.path == path ? &entry : nullptr;
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored,
                                                           std::size_t plain_size) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) {
        return std::nullopt;
    }
    // One spare byte: a stream that would write past the recorded length fills it and fails.
    std::vector<std::uint8_t> plain(plain_size + 1);
    std::size_t available_in = stored.size();
    const std::uint8_t* next_in = stored.data();
    std::size_t available_out = plain.size();
    std::uint8_t* next_out = plain.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // With plain_size 10 the buffer holds 11. Only a complete ten-byte stream with no input left
    // over leaves exactly 1 byte free; a shorter one leaves more, a longer one fills the spare
    // byte or stops for more output.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_out != 1 || available_in != 0) {
        return std::nullopt;
    }
    plain.pop_back();
    return plain;
}

std::optional<std::vector<std::uint8_t>> asset_bytes(const AssetTable& table, std::string_view path) {
    const AssetEntry* entry = asset_find(table, path);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return brotli_decompress(entry->stored, entry->plain_size);
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> asset_entries(const AssetTable& table) {
    std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
    out.reserve(table.entries.size());
    for (const AssetEntry& entry : table.entries) {
        out.emplace_back(entry.path, entry.stored);
    }
    return out;
}

// Module hashes come first for any page; only the first record whose page matches exactly adds
// more.
std::vector<std::string> asset_csp_hashes(const AssetTable& table, std::string_view page) {
    std::vector<std::string> out(table.module_hashes.begin(), table.module_hashes.end());
    for (const PageHashes& entry : table.page_hashes) {
        if (entry.page == page) {
            out.insert(out.end(), entry.hashes.begin(), entry.hashes.end());
            break;
        }
    }
    return out;
}

}  // namespace tarvo::shell
