/*
 * Holds bytes in a fixed buffer between begin_ and end_, and flush sends them to the descriptor
 * through storage::write_some. write appends small pieces and sends large ones straight through
 * once the held bytes are out.
 */
#include "engine/buffered_writer.hpp"

#include <cstring>

#include "storage/file_handle.hpp"

namespace tarvo::engine {

BufferedWriter::~BufferedWriter() { (void)flush(); }

std::expected<void, std::string> BufferedWriter::flush() {
    // Bytes that did reach the file are never written twice, also after a failure.
    while (begin_ < end_) {
        auto n = storage::write_some(fd_, std::span(buffer_.data() + begin_, end_ - begin_));
        if (!n) return std::unexpected(std::move(n.error()));
        // A write that reports zero bytes would repeat forever, so it counts as a failure.
        if (*n == 0) return std::unexpected(std::string("failed to write whole buffer"));
        begin_ += *n;
    }
    // Both indexes reset only once everything is out, so the next write starts at the front.
    begin_ = end_ = 0;
    return {};
}

std::expected<void, std::string> BufferedWriter::write(std::span<const std::uint8_t> bytes) {
    if (end_ + bytes.size() > kCapacity) {
        if (auto flushed = flush(); !flushed) return flushed;
    }
    // A write this large always finds the buffer empty, either through the flush above or because
    // end_ was already 0, so the file keeps the order of writes.
    if (bytes.size() >= kCapacity) return storage::write_all(fd_, bytes);
    std::memcpy(buffer_.data() + end_, bytes.data(), bytes.size());
    end_ += bytes.size();
    return {};
}

std::expected<void, std::string> BufferedWriter::write(std::string_view text) {
    return write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace tarvo::engine
