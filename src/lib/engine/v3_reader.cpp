#include "engine/v3_reader.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "core/base64.hpp"
#include "core/utf8.hpp"
#include "engine/header_json.hpp"
#include "storage/file_handle.hpp"

namespace tarvo::engine {

namespace {

constexpr std::size_t kSliceBytes = 2 * 1024 * 1024;
constexpr std::size_t kReserveFromBytes = 1024 * 1024;

// Line 1 as it streams by: valid UTF-8, and the magic with nothing but white space around
// it. However long the line is, nothing of it is kept.
class FirstLineCheck {
public:
    // False once the bytes are no valid UTF-8: nothing later can change the outcome.
    bool feed(std::span<const std::uint8_t> bytes) {
        return decoder_.feed(bytes, [this](char32_t c) { step(c); });
    }
    // At the end of the line.
    [[nodiscard]] bool valid() const noexcept { return decoder_.complete(); }
    [[nodiscard]] bool is_magic() const noexcept { return matched_ >= kV3Magic.size(); }

private:
    void step(char32_t c) noexcept {
        if (mismatch_) return;
        if (utf8::is_white_space(c) && (matched_ == 0 || matched_ >= kV3Magic.size())) return;
        if (matched_ < kV3Magic.size() && c == static_cast<unsigned char>(kV3Magic[matched_])) {
            ++matched_;
            return;
        }
        mismatch_ = true;
        matched_ = 0;
    }

    utf8::StreamDecoder decoder_;
    std::size_t matched_ = 0;
    bool mismatch_ = false;
};

// Splits at every ':' keeping empty pieces; stops after `limit` pieces (the last one then
// counts as "more").
std::size_t split_pieces(std::string_view line, std::span<std::string_view> pieces) {
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = line.find(':', start);
        const std::string_view piece =
            line.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        if (count < pieces.size()) pieces[count] = piece;
        ++count;
        if (colon == std::string_view::npos || count > pieces.size()) return count;
        start = colon + 1;
    }
}

}  // namespace

std::expected<std::size_t, std::string> FdByteSource::read(std::span<std::uint8_t> into) {
    return storage::read_some(fd_, into);
}

std::expected<std::size_t, std::string> MemoryByteSource::read(std::span<std::uint8_t> into) {
    const std::size_t n = std::min(into.size(), bytes_.size());
    std::copy_n(bytes_.data(), n, into.data());
    bytes_ = bytes_.subspan(n);
    return n;
}

LineReader::LineReader(ByteSource& source, std::size_t buffer_bytes, std::size_t max_line)
    : source_(source), buffer_(std::max<std::size_t>(buffer_bytes, 1)), max_line_(max_line) {}

std::expected<bool, std::string> LineReader::next(std::string& line) { return next(line, max_line_); }

std::expected<bool, std::string> LineReader::next(std::string& line, std::size_t max_line) {
    line.clear();
    bool any = false;
    for (;;) {
        if (begin_ == end_ && !line.empty()) {
            // Deep in a long line: read straight into it, and keep what follows its end. Once a
            // line is clearly a block line, room for the longest line is set aside, so that it
            // never moves while it grows (only the pages it fills take memory).
            if (line.size() >= kReserveFromBytes && line.capacity() < max_line + 1) line.reserve(max_line + 1);
            const std::size_t old = line.size();
            const std::size_t want = std::min(buffer_.size(), max_line + 1 - std::min(old, max_line));
            line.resize_and_overwrite(old + want, [&](char* p, std::size_t) {
                auto n = source_.read(std::span(reinterpret_cast<std::uint8_t*>(p) + old, want));
                direct_result_ = n ? std::expected<std::size_t, std::string>(*n) : n;
                return old + (n ? *n : 0);
            });
            if (!direct_result_) return std::unexpected(std::move(direct_result_.error()));
            if (*direct_result_ == 0) break;  // end of input
            const auto* fresh = reinterpret_cast<const std::uint8_t*>(line.data()) + old;
            const auto* newline = static_cast<const std::uint8_t*>(std::memchr(fresh, '\n', *direct_result_));
            if (!newline) {
                if (line.size() > max_line) return std::unexpected(std::string(kLineTooLongText));
                continue;
            }
            const std::size_t end = static_cast<std::size_t>(newline - reinterpret_cast<const std::uint8_t*>(line.data()));
            if (end > max_line) return std::unexpected(std::string(kLineTooLongText));
            const std::size_t rest = line.size() - end - 1;
            std::memcpy(buffer_.data(), newline + 1, rest);
            begin_ = 0;
            end_ = rest;
            line.resize(end);
            break;
        }
        if (begin_ == end_) {
            auto n = source_.read(buffer_);
            if (!n) return std::unexpected(std::move(n.error()));
            if (*n == 0) break;  // end of input
            begin_ = 0;
            end_ = *n;
        }
        any = true;
        const auto* start = buffer_.data() + begin_;
        const auto* newline = static_cast<const std::uint8_t*>(std::memchr(start, '\n', end_ - begin_));
        const std::size_t take = newline ? static_cast<std::size_t>(newline - start) : end_ - begin_;
        if (line.size() + take > max_line) return std::unexpected(std::string(kLineTooLongText));
        line.append(reinterpret_cast<const char*>(start), take);
        begin_ += take;
        if (newline) {
            ++begin_;  // the line feed
            break;
        }
    }
    if (!any) return false;
    if (!utf8::is_valid(line)) return std::unexpected(std::string(kInvalidUtf8Text));
    return true;
}

std::expected<bool, std::string> LineReader::scan(const std::function<bool(std::span<const std::uint8_t>)>& take) {
    bool any = false;
    for (;;) {
        if (begin_ == end_) {
            auto n = source_.read(buffer_);
            if (!n) return std::unexpected(std::move(n.error()));
            if (*n == 0) return any;  // end of input
            begin_ = 0;
            end_ = *n;
        }
        any = true;
        const auto* start = buffer_.data() + begin_;
        const auto* newline = static_cast<const std::uint8_t*>(std::memchr(start, '\n', end_ - begin_));
        const std::size_t length = newline ? static_cast<std::size_t>(newline - start) : end_ - begin_;
        begin_ += length;
        if (newline) ++begin_;  // the line feed
        if (!take(std::span(start, length)) || newline) return true;
    }
}

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
    auto bytes = base64::decode(text);
    if (!bytes) return std::unexpected(std::string(kBase64ErrorPrefix) + bytes.error());
    return bytes;
}

std::expected<V3HeaderFields, std::string> parse_v3_header_json(std::span<const std::uint8_t> json) {
    auto scan = scan_header_json(json);
    if (!scan) return std::unexpected(std::string(kHeaderErrorPrefix) + scan.error());
    using Kind = HeaderJsonMember::Kind;
    V3HeaderFields fields;
    if (!scan->is_object) return std::unexpected(std::string(kMissingSaltText));
    if (scan->name && scan->name->kind == Kind::kString) fields.name = std::move(scan->name->text);
    if (scan->type && scan->type->kind == Kind::kString) fields.type = std::move(scan->type->text);
    if (scan->size && scan->size->kind == Kind::kUnsignedInteger) fields.size = scan->size->number;
    if (!scan->salt || scan->salt->kind != Kind::kString) return std::unexpected(std::string(kMissingSaltText));
    auto salt_bytes = decode_base64(scan->salt->text);
    if (!salt_bytes) return std::unexpected(std::move(salt_bytes.error()));
    fields.salt = std::move(*salt_bytes);
    return fields;
}

V3ContainerReader::V3ContainerReader(ByteSource& source, std::size_t buffer_bytes)
    : lines_(source, buffer_bytes) {}

V3ContainerReader::~V3ContainerReader() = default;

std::expected<bool, std::string> V3ContainerReader::take_line() {
    if (!ahead_.valid()) return lines_.next(line_);
    auto got = ahead_.get();
    std::swap(line_, spare_);
    return got;
}

void V3ContainerReader::read_ahead() {
    try {
        ahead_ = std::async(std::launch::async, [this] { return lines_.next(spare_); });
    } catch (const std::system_error&) {
        // No helper thread: the next line is read when it is needed.
    }
}

std::expected<V3HeaderFields, std::string> V3ContainerReader::read_header() {
    // Line 1 has no length bound: any line that is not the magic is "not a container", also
    // one longer than the longest container line. It is still read whole for its UTF-8.
    FirstLineCheck first;
    auto got = lines_.scan([&first](std::span<const std::uint8_t> piece) { return first.feed(piece); });
    if (!got) return std::unexpected(std::move(got.error()));
    if (!first.valid()) return std::unexpected(std::string(kInvalidUtf8Text));
    if (!*got || !first.is_magic()) return std::unexpected(std::string(kNotV3Text));

    got = lines_.next(line_, kV3MaxHeaderLineBytes);
    if (!got) return std::unexpected(std::move(got.error()));
    const std::string_view header = utf8::trim_end(line_);
    if (!*got || !header.starts_with(kV3HeaderTag)) return std::unexpected(std::string(kInvalidHeaderText));
    auto json = decode_base64(header.substr(kV3HeaderTag.size()));
    if (!json) return std::unexpected(std::move(json.error()));
    auto fields = parse_v3_header_json(*json);
    if (!fields) return std::unexpected(std::move(fields.error()));
    header_size_ = fields->size;
    return fields;
}

std::expected<bool, std::string> V3ContainerReader::next_block(const V3Key& key, const BlockSink& sink) {
    if (finished_) return false;
    auto got = take_line();
    if (!got) return std::unexpected(std::move(got.error()));
    // A container must close with its end line: one that stops short was cut off.
    if (!*got) return std::unexpected(std::string(kIncompleteText));

    const std::string_view line = utf8::trim_end(line_);
    if (line.size() < kV3EndTag.size()) return std::unexpected(std::string(kInvalidBlockText));
    if (line.starts_with(kV3EndTag)) {
        auto checked = check_end_line(line);
        if (!checked) return std::unexpected(std::move(checked.error()));
        finished_ = true;
        return false;
    }
    if (!line.starts_with(kV3BlockTag)) return std::unexpected(std::string(kInvalidBlockText));

    std::array<std::string_view, 5> pieces;
    if (split_pieces(line, pieces) != pieces.size()) return std::unexpected(std::string(kInvalidLayoutText));
    const auto index = parse_v3_number(pieces[1]);
    if (!index) return std::unexpected(std::string(kInvalidIndexText));
    const auto size = parse_v3_number(pieces[2]);
    if (!size) return std::unexpected(std::string(kInvalidSizeText));
    if (*index != blocks_) return std::unexpected(std::string(kOrderMismatchText));
    read_ahead();  // the pieces stay valid: they point into line_, the next line goes to spare_

    auto nonce = decode_base64(pieces[3]);
    if (!nonce) return std::unexpected(std::move(nonce.error()));
    const std::string_view data = pieces[4];
    const std::size_t room = base64::max_decoded_length(data.size());
    if (room > data_capacity_) {
        data_.reset();  // release the old block before taking the larger one
        data_ = std::make_unique_for_overwrite<std::uint8_t[]>(room);
        data_capacity_ = room;
    }
    auto sealed_length = base64::decode_into(data, std::span(data_.get(), data_capacity_));
    if (!sealed_length) return std::unexpected(std::string(kBase64ErrorPrefix) + sealed_length.error());

    const std::string aad = v3_block_aad(*index, *size, header_size_);
    auto plain_length = open_v3_block_in_place(key, *nonce, aad, std::span(data_.get(), *sealed_length));
    if (!plain_length) return std::unexpected(std::move(plain_length.error()));
    if (*plain_length != *size) return std::unexpected(std::string(kSizeMismatchText));

    // Hashed and handed on in slices, so that the writing of one overlaps the hashing of the next.
    for (std::size_t off = 0; off < *plain_length; off += kSliceBytes) {
        const std::span<const std::uint8_t> slice(data_.get() + off, std::min(kSliceBytes, *plain_length - off));
        checksum_.update(slice);
        if (auto taken = sink(slice); !taken) return std::unexpected(std::move(taken.error()));
    }
    processed_ += *size;
    ++blocks_;
    return true;
}

std::expected<void, std::string> V3ContainerReader::check_end_line(std::string_view line) {
    std::array<std::string_view, 3> pieces;
    if (split_pieces(line, pieces) < pieces.size()) {
        // "END:" or "END:n" carries nothing to check against: treat it as cut off.
        return std::unexpected(std::string(kIncompleteText));
    }
    const auto count = parse_v3_number(pieces[1]);
    if (!count || *count != blocks_) return std::unexpected(std::string(kCountMismatchText));
    const auto digest = checksum_.finish();
    if (pieces[2] != base64::encode(digest)) return std::unexpected(std::string(kChecksumMismatchText));
    // The checksum carries no key: whoever knows the bytes that are left can write it for a
    // container cut short. The header's size is bound into every block by the key, so fewer
    // bytes than it names means blocks are missing. More is a file that grew while it was
    // locked, which only the key's holder could seal.
    if (processed_ < header_size_) return std::unexpected(std::string(kIncompleteText));
    return {};
}

}  // namespace tarvo::engine
