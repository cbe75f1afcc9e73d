#include "commands/payload.hpp"

#include <optional>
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

Payload parse_with_reader(std::string_view text) {
    Payload payload;
    PayloadReader reader(payload);
    if (!json::sax_parse(text.begin(), text.end(), &reader)) return Payload{};
    return payload;
}

// The quick way for the common shape: a top-level "bytes" list of plain integers 0..255.
// Walks the top object without building anything, reads that list in two tight passes, and
// leaves the rest (small) to the full reader. Gives up, leaving everything to the full
// reader, on anything it does not recognise with certainty.
class QuickByteList {
public:
    explicit QuickByteList(std::string_view text) : text_(text) {}

    struct Found {
        std::size_t begin = 0;  // the list's "[" ...
        std::size_t end = 0;    // ... and one past its "]"
        std::vector<std::uint8_t> bytes;
    };

    std::optional<Found> find() {
        skip_space();
        if (!take('{')) return std::nullopt;
        std::optional<Found> found;
        skip_space();
        if (take('}')) return std::nullopt;
        for (;;) {
            skip_space();
            const std::size_t key_begin = pos_;
            if (!skip_string()) return std::nullopt;
            const std::string_view key = text_.substr(key_begin + 1, pos_ - key_begin - 2);
            // A key spelt with escapes might mean "bytes": leave such payloads alone.
            if (key.find('\\') != std::string_view::npos) return std::nullopt;
            skip_space();
            if (!take(':')) return std::nullopt;
            skip_space();
            if (key == kBytesKey) {
                if (found) return std::nullopt;  // which one holds is the full reader's call
                found = read_list();
                if (!found) return std::nullopt;
            } else if (!skip_value()) {
                return std::nullopt;
            }
            skip_space();
            if (take(',')) continue;
            if (take('}')) break;
            return std::nullopt;
        }
        return found;
    }

private:
    bool at_end() const { return pos_ >= text_.size(); }
    bool take(char c) {
        if (at_end() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    void skip_space() {
        while (!at_end() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                             text_[pos_] == '\r')) {
            ++pos_;
        }
    }
    bool skip_string() {
        if (!take('"')) return false;
        while (!at_end()) {
            const char c = text_[pos_++];
            if (c == '\\') {
                ++pos_;  // whatever is escaped, it does not end the string
            } else if (c == '"') {
                return true;
            }
        }
        return false;
    }
    // Any value, without checking it: the full reader checks everything but the list.
    bool skip_value() {
        std::size_t depth = 0;
        while (!at_end()) {
            const char c = text_[pos_];
            if (depth == 0 && (c == ',' || c == '}')) return true;
            if (c == '"') {
                if (!skip_string()) return false;
            } else if (c == '[' || c == '{') {
                ++depth;
                ++pos_;
            } else if (c == ']' || c == '}') {
                if (depth == 0) return false;
                --depth;
                ++pos_;
            } else {
                ++pos_;
            }
        }
        return false;
    }
    // "[" integers "]" with JSON's number form (no sign, no leading zero, no fraction).
    std::optional<Found> read_list() {
        Found found;
        found.begin = pos_;
        if (!take('[')) return std::nullopt;
        skip_space();
        if (take(']')) {
            found.end = pos_;
            return found;
        }
        // Every element takes at least two characters, so this never grows; pages that
        // stay unused are never touched.
        found.bytes.reserve((text_.size() - pos_) / 2 + 1);
        const char* p = text_.data() + pos_;
        const char* const end = text_.data() + text_.size();
        const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        for (;;) {
            while (p < end && is_space(*p)) ++p;
            const char* const digits = p;
            unsigned value = 0;
            while (p < end && *p >= '0' && *p <= '9' && p - digits < 4) {
                value = value * 10 + static_cast<unsigned>(*p - '0');
                ++p;
            }
            const auto count = p - digits;
            if (count == 0 || count > 3 || value > 255) return std::nullopt;
            if (count > 1 && *digits == '0') return std::nullopt;
            found.bytes.push_back(static_cast<std::uint8_t>(value));
            while (p < end && is_space(*p)) ++p;
            if (p == end) return std::nullopt;
            if (*p == ',') {
                ++p;
                continue;
            }
            if (*p != ']') return std::nullopt;  // a fraction, an exponent, anything else
            ++p;
            break;
        }
        pos_ = static_cast<std::size_t>(p - text_.data());
        found.end = pos_;
        return found;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

Payload read_payload_text(const std::string& text) {
    auto quick = QuickByteList(text).find();
    if (!quick) return parse_with_reader(text);
    // The rest of the payload, with the list left empty, goes through the full reader.
    std::string rest;
    rest.reserve(text.size() - (quick->end - quick->begin) + 2);
    rest.append(text, 0, quick->begin);
    rest.append("[]");
    rest.append(text, quick->end, std::string::npos);
    Payload payload = parse_with_reader(rest);
    if (payload.byte_list) payload.byte_list->bytes = std::move(quick->bytes);
    return payload;
}

Payload payload_from_value(json value) { return Payload{std::move(value), std::nullopt}; }

}  // namespace tarvo::commands
