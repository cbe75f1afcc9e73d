/*
 * Checks that a byte span is one JSON value, and keeps only the name, type, size and salt members
 * of a top-level object. Scanner::run is a state machine over value, after-value and key steps,
 * with a fixed-size stack of open arrays and objects instead of recursion. string, number and
 * ident consume single tokens; every consumed byte goes through advance, so faults carry a line
 * and column. A top-level key sets a slot, the next value fills it, and nested values are checked
 * but never stored.
 */
#include "engine/header_json.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <string_view>
#include <system_error>

#include "core/utf8.hpp"

namespace tarvo::engine {

namespace {

// One pass over the bytes with an explicit stack of open arrays and objects: the depth is
// bounded, and nothing but the kept members is stored.
class Scanner {
public:
    explicit Scanner(std::span<const std::uint8_t> in) : in_(in) {}

    std::expected<HeaderJsonScan, std::string> run();

private:
    // The kind of each open container; it decides whether a closing bracket or a closing brace is
    // expected after a value.
    enum class Frame : std::uint8_t { kArray, kObject };
    using Fault = std::unexpected<std::string>;

    [[nodiscard]] bool at_end() const noexcept { return pos_ == in_.size(); }
    // -1 at the end lets callers test c < 0 for end of input, and no real byte can equal it.
    [[nodiscard]] int peek() const noexcept { return at_end() ? -1 : in_[pos_]; }
    // pos_ must be below the size. A line feed raises line_ and makes the next byte column 0's
    // origin.
    void advance() noexcept {
        if (in_[pos_] == '\n') {
            ++line_;
            line_start_ = pos_ + 1;
        }
        ++pos_;
    }
    // Only JSON's four white-space bytes; any other byte here is read as a token.
    void skip_white_space() noexcept {
        while (!at_end() && (in_[pos_] == ' ' || in_[pos_] == '\t' || in_[pos_] == '\n' || in_[pos_] == '\r')) {
            advance();
        }
    }
    // The fault where reading stands now; the column counts the bytes read on its line.
    [[nodiscard]] Fault fault(std::string_view description) const {
        std::string text(description);
        text += " at line " + std::to_string(line_) + " column " + std::to_string(pos_ - line_start_);
        return Fault(std::move(text));
    }
    // The fault of the byte that cannot stand here: it counts as read.
    [[nodiscard]] Fault fault_at_byte(std::string_view description) {
        // Each caller reaches this only with a byte at pos_, so the advance stays in range.
        advance();
        return fault(description);
    }

    [[nodiscard]] std::expected<void, std::string> open_container(Frame frame);
    [[nodiscard]] std::expected<void, std::string> string(std::string* out);
    [[nodiscard]] std::expected<void, std::string> hex_escape(char32_t& unit);
    [[nodiscard]] std::expected<void, std::string> number(HeaderJsonMember* out);
    [[nodiscard]] std::expected<void, std::string> ident(std::string_view word);
    [[nodiscard]] bool has_non_zero_digit(std::size_t from, std::size_t to) const noexcept;
    [[nodiscard]] std::optional<HeaderJsonMember>* member_slot(std::string_view key);

    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t line_start_ = 0;
    // stack_[0, depth_) are the open containers, innermost last; depth_ 0 means the top-level
    // value is complete once a value ends.
    std::array<Frame, kHeaderJsonMaxDepth> stack_{};
    std::size_t depth_ = 0;
    // A kept key that appears twice is overwritten, so its last value wins.
    HeaderJsonScan scan_;
    // Holds the unescaped text of the current top-level key only; it is cleared before each one.
    std::string key_;
};

bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }

// -1 for anything else, including peek's -1 at the end.
int hex_value(int c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::expected<HeaderJsonScan, std::string> Scanner::run() {
    skip_white_space();
    // Set only from the first byte after white space; the four members are filled only from keys
    // at depth 1, so a top-level array leaves them all empty.
    if (peek() == '{') scan_.is_object = true;
    // The member whose value comes next, when it is one of those kept.
    std::optional<HeaderJsonMember>* slot = nullptr;
    // kKey follows a '{' that is not closed at once; kKeyAfterComma follows a comma, where a '}'
    // is a trailing comma.
    enum class Step { kValue, kAfterValue, kKey, kKeyAfterComma } step = Step::kValue;
    for (;;) {
        switch (step) {
        case Step::kValue: {
            const int c = peek();
            if (c < 0) return fault("EOF while parsing a value");
            HeaderJsonMember kept;
            if (c == '{' || c == '[') {
                // A kept member whose value is an array or object is stored with its default kind
                // and no text. The slot is cleared first, so nothing inside the container fills
                // it.
                if (slot) *slot = kept;  // kOther
                slot = nullptr;
                const Frame frame = c == '{' ? Frame::kObject : Frame::kArray;
                if (auto opened = open_container(frame); !opened) return std::unexpected(std::move(opened.error()));
                skip_white_space();
                const int next = peek();
                if (frame == Frame::kObject) {
                    // An empty object closes at once and counts as a finished value.
                    if (next == '}') {
                        advance();
                        --depth_;
                        step = Step::kAfterValue;
                    } else {
                        step = Step::kKey;
                    }
                } else if (next < 0) {
                    return fault("EOF while parsing a list");
                } else if (next == ']') {
                    advance();
                    --depth_;
                    step = Step::kAfterValue;
                }
                continue;
            }
            if (c == '"') {
                kept.kind = HeaderJsonMember::Kind::kString;
                // With no waiting slot the string is checked and thrown away.
                if (auto s = string(slot ? &kept.text : nullptr); !s) return std::unexpected(std::move(s.error()));
            } else if (c == '-' || is_digit(c)) {
                // number sets a kind only for a non-negative integer that fits 64 bits; any other
                // number keeps kept's default.
                if (auto n = number(&kept); !n) return std::unexpected(std::move(n.error()));
            } else if (c == 't' || c == 'f' || c == 'n') {
                // The word must match in full; its value is stored with the default kind.
                if (auto i = ident(c == 't' ? "true" : c == 'f' ? "false" : "null"); !i) {
                    return std::unexpected(std::move(i.error()));
                }
            } else {
                return fault_at_byte("expected value");
            }
            if (slot) *slot = std::move(kept);
            slot = nullptr;
            step = Step::kAfterValue;
            continue;
        }
        case Step::kAfterValue: {
            skip_white_space();
            // Once the outermost value is closed, anything after it except white space is an
            // error.
            if (depth_ == 0) {
                if (!at_end()) return fault_at_byte("trailing characters");
                return std::move(scan_);
            }
            const int c = peek();
            if (stack_[depth_ - 1] == Frame::kArray) {
                if (c < 0) return fault("EOF while parsing a list");
                if (c == ',') {
                    advance();
                    skip_white_space();
                    // "[1,]" faults at the ']', with the bracket counted as read.
                    if (peek() == ']') return fault_at_byte("trailing comma");
                    step = Step::kValue;
                } else if (c == ']') {
                    advance();
                    --depth_;
                } else {
                    return fault_at_byte("expected `,` or `]`");
                }
            } else {
                if (c < 0) return fault("EOF while parsing an object");
                if (c == ',') {
                    advance();
                    skip_white_space();
                    // End of input right after a comma in an object gets the value wording, not
                    // the object one.
                    if (at_end()) return fault("EOF while parsing a value");
                    step = Step::kKeyAfterComma;
                } else if (c == '}') {
                    advance();
                    --depth_;
                } else {
                    return fault_at_byte("expected `,` or `}`");
                }
            }
            continue;
        }
        case Step::kKey:
        case Step::kKeyAfterComma: {
            skip_white_space();
            const int c = peek();
            if (c < 0) return fault("EOF while parsing an object");
            if (c == '}' && step == Step::kKeyAfterComma) return fault_at_byte("trailing comma");
            if (c != '"') return fault_at_byte("key must be a string");
            // Only keys of the outermost object are copied and looked up; deeper keys are only
            // checked.
            const bool top = depth_ == 1;
            key_.clear();
            if (auto s = string(top ? &key_ : nullptr); !s) return std::unexpected(std::move(s.error()));
            skip_white_space();
            if (at_end()) return fault("EOF while parsing an object");
            if (peek() != ':') return fault_at_byte("expected `:`");
            advance();
            skip_white_space();
            slot = top ? member_slot(key_) : nullptr;
            step = Step::kValue;
            continue;
        }
        }
    }
}

std::optional<HeaderJsonMember>* Scanner::member_slot(std::string_view key) {
    if (key == "name") return &scan_.name;
    if (key == "type") return &scan_.type;
    if (key == "size") return &scan_.size;
    if (key == "salt") return &scan_.salt;
    return nullptr;
}

std::expected<void, std::string> Scanner::open_container(Frame frame) {
    // The bracket is consumed before the depth check, so the fault's column already counts it.
    advance();  // the bracket that would go too deep counts as read
    if (depth_ == stack_.size()) return fault("recursion limit exceeded");
    stack_[depth_++] = frame;
    return {};
}

std::expected<void, std::string> Scanner::hex_escape(char32_t& unit) {
    // With fewer than four bytes left, reading runs to the end so the fault points past the last
    // byte.
    if (in_.size() - pos_ < 4) {
        while (!at_end()) advance();
        return fault("EOF while parsing a string");
    }
    unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_value(peek());
        if (digit < 0) return fault_at_byte("invalid escape");
        advance();
        // "00e9" builds 0, 0, 0xE, then 0xE9. A non-hex digit faults with that digit counted as
        // read.
        unit = unit * 16 + static_cast<char32_t>(digit);
    }
    return {};
}

std::expected<void, std::string> Scanner::string(std::string* out) {
    advance();  // the opening quotation mark
    // Raw bytes are checked for UTF-8 a run at a time, between escapes, but an ill-formed run
    // is reported only once the closing quotation mark is read: a fault met first wins.
    bool well_formed = true;
    // Appends the raw bytes before an escape or the closing quote. Once a run is ill-formed, later
    // runs are neither checked nor appended.
    const auto take_run = [&](std::size_t from) {
        const std::span<const std::uint8_t> run = in_.subspan(from, pos_ - from);
        if (well_formed && !utf8::is_valid(run)) well_formed = false;
        if (out && well_formed) out->append(reinterpret_cast<const char*>(run.data()), run.size());
    };
    std::size_t run_start = pos_;
    for (;;) {
        while (!at_end() && in_[pos_] >= 0x20 && in_[pos_] != '"' && in_[pos_] != '\\') ++pos_;  // no line feed among them
        if (at_end()) return fault("EOF while parsing a string");
        const std::uint8_t b = in_[pos_];
        if (b == '"') {
            take_run(run_start);
            advance();
            // Reported after the closing quote is read, so the column points past it.
            if (!well_formed) return fault("invalid unicode code point");
            return {};
        }
        // Raw control bytes, tab and line feed among them, must be escaped inside a string.
        if (b < 0x20) return fault_at_byte("control character (\\u0000-\\u001F) found while parsing a string");
        // The raw run before the escape is appended first, so the text keeps its order.
        take_run(run_start);
        advance();  // the reverse solidus
        if (at_end()) return fault("EOF while parsing a string");
        const int e = peek();
        char plain = 0;
        switch (e) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': break;
        default: return fault_at_byte("invalid escape");
        }
        advance();
        if (e != 'u') {
            if (out) out->push_back(plain);
            run_start = pos_;
            continue;
        }
        char32_t unit = 0;
        if (auto h = hex_escape(unit); !h) return h;
        // A trailing surrogate alone gets the same text as a leading one.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return fault("lone leading surrogate in hex escape");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A leading surrogate takes its trailing one from the escape right after it.
            if (at_end()) return fault("EOF while parsing a string");
            if (peek() != '\\') return fault_at_byte("unexpected end of hex escape");
            advance();
            if (at_end()) return fault("EOF while parsing a string");
            if (peek() != 'u') return fault_at_byte("unexpected end of hex escape");
            advance();
            char32_t low = 0;
            if (auto h = hex_escape(low); !h) return h;
            if (low < 0xDC00 || low > 0xDFFF) return fault("lone leading surrogate in hex escape");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        run_start = pos_;
        if (out) utf8::append(*out, unit);
    }
}

std::expected<void, std::string> Scanner::number(HeaderJsonMember* out) {
    const std::size_t start = pos_;
    const bool negative = peek() == '-';
    if (negative) advance();
    if (at_end()) return fault("EOF while parsing a value");
    // A leading 0 may not be followed by another digit, so "01" faults at its 1.
    if (peek() == '0') {
        advance();
        if (is_digit(peek())) return fault_at_byte("invalid number");
    } else if (is_digit(peek())) {
        while (is_digit(peek())) advance();
    } else {
        return fault_at_byte("invalid number");
    }
    // integer_end and mantissa_end mark the integer digits and the digits before the exponent; the
    // out-of-range check below uses them.
    const std::size_t integer_end = pos_;
    bool integer = true;
    if (peek() == '.') {
        integer = false;
        advance();
        if (at_end()) return fault("EOF while parsing a value");
        if (!is_digit(peek())) return fault_at_byte("invalid number");
        while (is_digit(peek())) advance();
    }
    const std::size_t mantissa_end = pos_;
    long long decimal_exponent = 0;
    if (peek() == 'e' || peek() == 'E') {
        integer = false;
        advance();
        const bool down = peek() == '-';
        if (peek() == '+' || peek() == '-') advance();
        if (at_end()) return fault("EOF while parsing a value");
        if (!is_digit(peek())) return fault_at_byte("invalid number");
        // The exponent is a signed 32-bit number. Past that, a positive one makes any number
        // with a non-zero digit too large, and that is known at the digit that goes past it;
        // any other number is zero.
        std::int32_t exponent = 0;
        bool overflowed = false;
        while (is_digit(peek())) {
            const int digit = peek() - '0';
            advance();
            // Catches the digit that would push exponent past INT32_MAX: with exponent 214748364
            // and digit 8, (2147483647 - 8) / 10 = 214748363 is smaller, so it overflows.
            if (!overflowed && exponent > (std::numeric_limits<std::int32_t>::max() - digit) / 10) {
                // has_non_zero_digit scans from the sign, but only the digits 1 to 9 count.
                if (!down && has_non_zero_digit(start, mantissa_end)) return fault("number out of range");
                overflowed = true;
            }
            if (!overflowed) exponent = exponent * 10 + digit;
        }
        // An overflowed exponent left here is negative or stands on an all-zero mantissa, so the
        // number is zero. Its remaining digits are already consumed, and the member keeps its
        // default kind.
        if (overflowed) return {};
        decimal_exponent = down ? -exponent : exponent;
    }
    const char* first = reinterpret_cast<const char*>(in_.data() + start);
    const char* last = reinterpret_cast<const char*>(in_.data() + pos_);
    // Only a non-negative integer that fits std::uint64_t is stored. 18446744073709551616 is too
    // large for it and falls to the double check below.
    if (integer) {
        if (!negative) {
            std::uint64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc{}) {
                out->kind = HeaderJsonMember::Kind::kUnsignedInteger;
                out->number = value;
                return {};
            }
        } else {
            std::int64_t value = 0;
            // A negative integer that fits std::int64_t is accepted but not stored.
            if (std::from_chars(first, last, value).ec == std::errc{}) return {};
        }
    }
    // Any other number is taken as a double: one too large for it is refused, one too small
    // for it is zero.
    double value = 0;
    // from_chars reports out of range both for too large and for too small, so the leading digit's
    // decimal position separates the two.
    if (std::from_chars(first, last, value).ec == std::errc::result_out_of_range) {
        // The decimal exponent of the leading digit tells the two apart.
        const std::size_t digits_start = start + (negative ? 1 : 0);
        long long magnitude = 0;
        std::size_t i = digits_start;
        while (i < integer_end && in_[i] == '0') ++i;
        if (i < integer_end) {
            magnitude = static_cast<long long>(integer_end - i);
        } else if (integer_end < in_.size() && integer_end < pos_ && in_[integer_end] == '.') {
            std::size_t j = integer_end + 1;
            while (j < pos_ && in_[j] == '0') ++j;
            magnitude = -static_cast<long long>(j - integer_end - 1);
        }
        magnitude += decimal_exponent;
        // "1e400" has one integer digit, so magnitude is 1 + 400 and the number is refused.
        if (magnitude > 0) return fault("number out of range");
    }
    return {};
}

// Whether a digit other than 0 stands in [from, to), the number's digits before its exponent.
bool Scanner::has_non_zero_digit(std::size_t from, std::size_t to) const noexcept {
    for (std::size_t i = from; i < to; ++i) {
        if (in_[i] >= '1' && in_[i] <= '9') return true;
    }
    return false;
}

std::expected<void, std::string> Scanner::ident(std::string_view word) {
    // "tru" at the end faults as end of input; "trux" faults at the x, counted as read.
    for (const char expected : word) {
        if (at_end()) return fault("EOF while parsing a value");
        if (peek() != expected) return fault_at_byte("expected ident");
        advance();
    }
    return {};
}

}  // namespace

// A new Scanner for each call, so no position or kept member carries over between calls.
std::expected<HeaderJsonScan, std::string> scan_header_json(std::span<const std::uint8_t> json) {
    return Scanner(json).run();
}

}  // namespace tarvo::engine
