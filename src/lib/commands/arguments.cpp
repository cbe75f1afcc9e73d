/*
 * Turns values of a command's JSON payload into arguments and words every rejection the same way:
 * "Invalid argument 'key' for command 'name': reason". find_value locates a key, take_text and
 * take_bytes check the value's type and convert it, and kind_of describes a wrong value inside the
 * reason. take_bytes first uses a byte list already gathered into the Payload, unless the value is
 * raw bytes, and otherwise walks the JSON array itself. The last two functions give the texts for
 * missing injected state and for missing platform services.
 */
#include "commands/arguments.hpp"

#include <cstddef>
#include <optional>

namespace tarvo::commands {

namespace {

using nlohmann::json;

std::string invalid_argument(std::string_view command, std::string_view key,
                             std::string_view reason) {
    std::string text = "Invalid argument '";
    text += key;
    text += "' for command '";
    text += command;
    text += "': ";
    text += reason;
    return text;
}

// Booleans and numbers are shown with their value; strings and containers only by kind, so a
// string's content never reaches an error text.
std::string kind_of(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return value.get<bool>() ? "the boolean true" : "the boolean false";
        case json::value_t::number_integer: return "the integer " + value.dump();
        case json::value_t::number_unsigned: return "the integer " + value.dump();
        case json::value_t::number_float: return "the number " + value.dump();
        case json::value_t::string: return "a string";
        case json::value_t::array: return "a list";
        case json::value_t::object: return "an object";
        case json::value_t::binary: return "raw bytes";
        case json::value_t::discarded: break;
    }
    return "an unreadable value";
}

// The value under `key`, or the rejection when the payload cannot have it.
std::expected<const json*, std::string> find_value(const json& payload, std::string_view command,
                                                   std::string_view key) {
    // Raw-bytes payloads are refused for every key, before any lookup.
    if (payload.is_binary()) {
        return std::unexpected(invalid_argument(
            command, key, "expected a JSON value for this key, but the payload is raw bytes"));
    }
    if (payload.is_object()) {
        const auto it = payload.find(key);
        if (it != payload.end()) return &*it;
    }
    // A payload that is not an object lacks every key.
    return std::unexpected(invalid_argument(command, key, "the required key is missing"));
}

// Accepts JSON integers, signed or unsigned, from 0 to 255; floats such as 1.0, negatives and 256
// give nullopt.
std::optional<std::uint8_t> as_byte(const json& element) {
    if (element.is_number_unsigned()) {
        const auto v = element.get<std::uint64_t>();
        if (v <= 255) return static_cast<std::uint8_t>(v);
    } else if (element.is_number_integer()) {
        const auto v = element.get<std::int64_t>();
        if (v >= 0 && v <= 255) return static_cast<std::uint8_t>(v);
    }
    return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> take_text(const Payload& payload, std::string_view command,
                                                  std::string_view key) {
    auto found = find_value(payload.value, command, key);
    if (!found) return std::unexpected(std::move(found.error()));
    const json& value = **found;
    if (!value.is_string()) {
        return std::unexpected(
            invalid_argument(command, key, "expected a string, found " + kind_of(value)));
    }
    return value.get<std::string>();
}

std::expected<std::vector<std::uint8_t>, std::string> take_bytes(Payload& payload,
                                                                 std::string_view command) {
    constexpr std::string_view key = "bytes";
    const auto bad_element = [&](std::size_t index, const json& element) {
        return std::unexpected(invalid_argument(
            command, key,
            "expected an integer from 0 to 255 at index " + std::to_string(index) + ", found " +
                kind_of(element)));
    };
    // The pre-gathered list records the first bad element with its index, so the rejection reads
    // the same as when the array is walked below.
    if (payload.byte_list && !payload.value.is_binary()) {
        ByteList& list = *payload.byte_list;
        if (list.bad_index) return bad_element(*list.bad_index, list.bad_element);
        return std::move(list.bytes);
    }
    auto found = find_value(payload.value, command, key);
    if (!found) return std::unexpected(std::move(found.error()));
    const json& value = **found;
    if (!value.is_array()) {
        return std::unexpected(invalid_argument(
            command, key, "expected a list of byte values, found " + kind_of(value)));
    }
    // The cast is allowed because payload is taken by non-const reference; find_value only hands
    // back a const pointer.
    auto& elements = const_cast<json&>(value).get_ref<json::array_t&>();
    // An invalid element returns at once and leaves the array untouched; only a fully valid list
    // is released below.
    std::vector<std::uint8_t> bytes(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto byte = as_byte(elements[i]);
        if (!byte) return bad_element(i, elements[i]);
        bytes[i] = *byte;
    }
    // Drop the list element by element now: destroying it as part of the whole value would
    // first move every element aside, briefly doubling a list that is 16 times the content.
    json::array_t().swap(elements);
    return bytes;
}

std::string not_registered_text(std::string_view command, std::string_view parameter) {
    std::string text = "State '";
    text += parameter;
    text += "' for command '";
    text += command;
    text += "' is not registered";
    return text;
}

std::string service_missing_text(std::string_view command, std::string_view service) {
    std::string text = "The ";
    text += service;
    text += " service for command '";
    text += command;
    text += "' is not registered";
    return text;
}

}  // namespace tarvo::commands
