// The container reader on arbitrary bytes, with a fixed key in place of the key derivation:
// it must end with a value or one of its error texts, never crash, hang or read out of
// bounds, and hand on exactly the bytes it counts.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/v3_reader.hpp"
#include "fuzz_key.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvo::engine;
    static const V3Key key = tarvo::fuzz::fixed_key();
    MemoryByteSource source(std::span(data, size));
    // A small read buffer makes lines cross buffer ends, as long lines do in real files.
    V3ContainerReader reader(source, 1 + size % 61);
    auto header = reader.read_header();
    if (!header) {
        if (header.error().empty()) std::abort();
        return 0;
    }
    std::uint64_t delivered = 0;
    const auto count = [&](std::span<const std::uint8_t> plain) -> std::expected<void, std::string> {
        delivered += plain.size();
        return {};
    };
    for (;;) {
        auto block = reader.next_block(key, count);
        if (!block) {
            if (block.error().empty()) std::abort();
            break;
        }
        if (!*block) break;
        if (delivered != reader.processed()) std::abort();
    }
    return 0;
}
