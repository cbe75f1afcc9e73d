#include "commands/payload.hpp"

#include <string_view>
#include <utility>

namespace tarvo::commands {

namespace {

using nlohmann::json;

inline constexpr std::string_view kBytesKey = "bytes";

// Builds the value like the library's own reader does, with one detour for the list.
class PayloadReader {
public:
    explicit PayloadReader(Payload& out) : out_(out) {}

    bool null() { return scalar(json(nullptr)); }
    bool boolean(bool v) { return scalar(json(v)); }
    bool number_integer(json::number_integer_t v) { return scalar(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return scalar(json(v)); }
    bool number_float(json::number_float_t v, const json::string_t&) { return scalar(json(v)); }
    bool string(json::string_t& v) { return scalar(json(std::move(v))); }
    bool binary(json::binary_t& v) { return scalar(json::binary(std::move(v))); }

    bool start_object(std::size_t) {
        if (capturing_) return nested_in_list(json::object());
        open(json::object());
        return true;
    }
    bool end_object() {
        if (capturing_) return close_nested();
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        if (capturing_) return nested_in_list(json::array());
        if (stack_.size() == 1 && stack_.back()->is_object() && key_ == kBytesKey) {
            stack_.back()->erase(key_);  // a later "bytes" replaces an earlier one
            out_.byte_list.emplace();
            capturing_ = true;
            return true;
        }
        open(json::array());
        return true;
    }
    bool end_array() {
        if (capturing_) {
            if (nesting_ > 0) return close_nested();
            capturing_ = false;
            return true;
        }
        stack_.pop_back();
        return true;
    }
    bool key(json::string_t& k) {
        if (!capturing_) {
            key_ = std::move(k);
            if (stack_.size() == 1 && key_ == kBytesKey) out_.byte_list.reset();
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

private:
    bool scalar(json value) {
        if (capturing_) {
            if (nesting_ == 0) element(value);
            return true;
        }
        place(std::move(value));
        return true;
    }

    void element(const json& value) {
        ByteList& list = *out_.byte_list;
        if (list.bad_index) return;
        if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 255) {
            list.bytes.push_back(static_cast<std::uint8_t>(value.get<std::uint64_t>()));
        } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
                   value.get<std::int64_t>() <= 255) {
            list.bytes.push_back(static_cast<std::uint8_t>(value.get<std::int64_t>()));
        } else {
            list.bad_index = list.bytes.size();
            list.bad_element = value;
            std::vector<std::uint8_t>().swap(list.bytes);  // the content is not needed any more
        }
    }

    bool nested_in_list(json container) {
        if (nesting_ == 0) element(container);
        ++nesting_;
        return true;
    }
    bool close_nested() {
        --nesting_;
        return true;
    }

    json* place(json value) {
        if (stack_.empty()) {
            out_.value = std::move(value);
            return &out_.value;
        }
        json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        json& slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }
    // The parent gets nothing else while this child is open, so the pointer stays valid.
    void open(json container) { stack_.push_back(place(std::move(container))); }

    Payload& out_;
    std::vector<json*> stack_;
    std::string key_;
    bool capturing_ = false;
    std::size_t nesting_ = 0;
};

}  // namespace

Payload read_payload_text(const std::string& text) {
    Payload payload;
    PayloadReader reader(payload);
    if (!json::sax_parse(text, &reader)) return Payload{};
    return payload;
}

Payload payload_from_value(json value) { return Payload{std::move(value), std::nullopt}; }

}  // namespace tarvo::commands
