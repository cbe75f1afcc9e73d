// The strict decoder accepts exactly the canonical texts: whatever it accepts must encode back
// to the same text, and every refusal must be one of its four messages.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "core/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace base64 = tarvo::base64;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto decoded = base64::decode(text);
    if (decoded) {
        if (base64::encode(*decoded) != text) std::abort();
    } else {
        const std::string& e = decoded.error();
        const bool known = e.starts_with("Invalid symbol ") || e.starts_with("Invalid input length: ") ||
                           e.starts_with("Invalid last symbol ") || e == "Invalid padding";
        if (!known) std::abort();
    }
    // And any bytes survive the way there and back.
    const std::span<const std::uint8_t> bytes(data, size);
    auto back = base64::decode(base64::encode(bytes));
    if (!back || !std::equal(back->begin(), back->end(), bytes.begin(), bytes.end())) std::abort();
    return 0;
}
