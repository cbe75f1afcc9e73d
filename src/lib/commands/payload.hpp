#pragma once
// A command's payload, read on the command's own worker.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvo::commands {

// The top-level "bytes" list of a payload read from text: the byte values, or where the
// first element that is not an integer 0..255 stands and what it is.
struct ByteList {
    std::vector<std::uint8_t> bytes;
    std::optional<std::size_t> bad_index;
    nlohmann::json bad_element;  // the offending scalar; a list or object stands as [] or {}
};

struct Payload {
    nlohmann::json value;              // the payload, without a "bytes" list read below
    std::optional<ByteList> byte_list;  // set when the text held a top-level "bytes" list
};

// From JSON text: every value as usual, except that a "bytes" list directly in the top
// object becomes a ByteList. Text that is not JSON gives a null payload (which lacks
// every key).
[[nodiscard]] Payload read_payload_text(const std::string& text);

// From an already parsed value, taken over as it is.
[[nodiscard]] Payload payload_from_value(nlohmann::json value);

}  // namespace tarvo::commands
