#pragma once
// The header line's JSON text, checked whole without building it: one JSON value with JSON
// white space around it and nothing else. Only the top-level members that the reader uses
// are kept, so a crafted header of millions of empty values costs no more memory than its
// text. Faults are "{description} at line L column C", C counting the bytes read on
// line L when the fault was found.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

namespace tarvo::engine {

// At most this many arrays and objects open at once; the next one is refused ("recursion
// limit exceeded").
inline constexpr std::size_t kHeaderJsonMaxDepth = 127;

struct HeaderJsonMember {
    enum class Kind { kString, kUnsignedInteger, kOther };
    Kind kind = Kind::kOther;
    std::string text;             // kString: the decoded string
    std::uint64_t number = 0;     // kUnsignedInteger: no sign, fraction or exponent
};

struct HeaderJsonScan {
    bool is_object = false;
    // The last occurrence of each key in the top-level object, as a JSON reader's map keeps it.
    std::optional<HeaderJsonMember> name;
    std::optional<HeaderJsonMember> type;
    std::optional<HeaderJsonMember> size;
    std::optional<HeaderJsonMember> salt;
};

[[nodiscard]] std::expected<HeaderJsonScan, std::string> scan_header_json(std::span<const std::uint8_t> json);

}  // namespace tarvo::engine
