#include "engine/encrypt_job.hpp"

#include <array>
#include <future>
#include <system_error>
#include <memory>

#include "core/base64.hpp"
#include "core/utf8.hpp"
#include "engine/buffered_writer.hpp"
#include "engine/input_file.hpp"
#include "engine/job_events.hpp"
#include "engine/secret.hpp"
#include "engine/v3_container.hpp"
#include "engine/v3_crypto.hpp"
#include "engine/write_behind.hpp"
#include "storage/file_handle.hpp"
#include "storage/output_storage.hpp"

namespace tarvo::engine {

namespace {

constexpr std::size_t kOutputStemCodePoints = 24;
constexpr std::string_view kOutputPrefix = "enc_";
constexpr std::string_view kOutputSuffix = "_v3.txt";
constexpr std::string_view kEncryptedCategory = "encrypted";
// Plain bytes hashed, sealed and encoded per step: a multiple of 3, so that every slice but
// the last encodes without padding; small enough to stay in the cache.
constexpr std::size_t kSliceBytes = 3 * 64 * 1024;
// Encoded slices handed to the file in one write: few enough hand-overs between threads.
constexpr std::size_t kSlicesPerWrite = 8;

std::string_view stem_of(std::string_view name) {
    if (name == "." || name == "..") return "file";
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::string with_prefix(std::string_view prefix, const std::string& text) {
    std::string out(prefix);
    out += text;
    return out;
}

}  // namespace

std::string encrypted_output_name(std::string_view input_name) {
    const std::string sanitised = storage::sanitize_file_name(input_name);
    const std::string_view stem = stem_of(sanitised);
    std::string name(kOutputPrefix);
    name += stem.substr(0, utf8::prefix_length(stem, kOutputStemCodePoints));
    name += kOutputSuffix;
    return name;
}

std::expected<void, std::string> encrypt_large_file(const AppHandle& app, const LargeFileState& state,
                                                    const std::string& job_id, const LargeInput& input,
                                                    const std::string& password, const JobServices& services) {
    const JobReporter report(app, job_id);
    const std::uint64_t total = input.size;
    report.running("Preparing", 0, total);

    std::array<std::uint8_t, kV3SaltBytes> salt{};
    if (auto drawn = services.random_fill(salt); !drawn) return drawn;
    const V3Key key = services.derive_key(password, salt);

    const std::string output_name = encrypted_output_name(input.name);
    auto root = storage::desktop_output_root();
    if (!root) return std::unexpected(std::move(root.error()));
    const auto folder = *root / kEncryptedCategory;
    if (auto made = storage::ensure_folder(folder); !made) return made;

    auto plain = open_regular_file(input.path);
    if (!plain) return std::unexpected(with_prefix("Tarvo V3 OPEN: ", plain.error()));
    // Choosing the free name and creating the file are one step: nothing is ever replaced.
    auto output = storage::create_unique_output_file(folder, output_name);
    if (!output) return std::unexpected(with_prefix("Tarvo V3 CREATE: ", output.error()));

    BufferedWriter writer(output->fd.get());
    std::string line(kV3Magic);
    line += '\n';
    if (auto w = writer.write(line); !w) return w;
    if (auto w = writer.write(build_v3_header_line(build_v3_header_json(input.name, input.mime, total, salt))); !w) {
        return w;
    }

    // Two block buffers: the next block is read on a helper thread while this one is sealed.
    const std::array blocks = {std::make_unique_for_overwrite<std::uint8_t[]>(kV3ChunkSize),
                               std::make_unique_for_overwrite<std::uint8_t[]>(kV3ChunkSize)};
    std::size_t current_block = 0;
    const int plain_fd = plain->get();
    const auto read_block = [&blocks, plain_fd](std::size_t which) {
        return storage::read_some(plain_fd, std::span(blocks[which].get(), kV3ChunkSize));
    };
    // Two text buffers: one is encoded into while the other is being written.
    constexpr std::size_t kTextBytes = kSlicesPerWrite * base64::encoded_length(kSliceBytes);
    const std::array texts = {std::make_unique_for_overwrite<char[]>(kTextBytes),
                              std::make_unique_for_overwrite<char[]>(kTextBytes)};
    std::size_t current = 0;
    WriteBehind behind(output->fd.get());  // after the buffers it writes from: it ends first
    std::future<std::expected<std::size_t, std::string>> ahead;  // likewise for the read ahead
    Sha256 checksum;
    std::array<std::uint8_t, kV3NonceBytes> nonce{};
    std::uint64_t index = 0;
    std::uint64_t processed = 0;
    for (;;) {
        // One read per block; a short read makes a short block. The reads happen in the same
        // order as without the read ahead, only earlier.
        auto got = ahead.valid() ? ahead.get() : read_block(current_block);
        if (!got) return std::unexpected(with_prefix("Tarvo V3 READ: ", got.error()));
        const std::size_t n = *got;
        if (n == 0) break;
        std::uint8_t* const block = blocks[current_block].get();
        try {
            ahead = std::async(std::launch::async, read_block, current_block ^ 1);
        } catch (const std::system_error&) {
            // No helper thread: the next block is read when it is needed.
        }
        if (auto drawn = services.random_fill(nonce); !drawn) return drawn;

        // "BLOCK:index:size:nonce:" then the sealed bytes in base64 and a line feed. The block
        // is hashed, sealed in place, encoded and written slice by slice while each slice is
        // still in the cache; the 16 tag bytes close the data field.
        build_v3_block_line_start(line, index, n, nonce);
        if (auto w = writer.write(line); !w) return w;
        V3BlockSealer sealer(key, nonce, v3_block_aad(index, n, total));
        std::span<const std::uint8_t> spill;
        std::size_t filled = 0;
        for (std::size_t off = 0; off < n;) {
            const std::span<std::uint8_t> slice(block + off, std::min(kSliceBytes, n - off));
            checksum.update(slice);
            sealer.seal_in_place(slice);
            off += slice.size();
            const std::size_t whole = off == n ? slice.size() / 3 * 3 : slice.size();
            spill = std::span<const std::uint8_t>(slice).subspan(whole);
            base64::encode_into(slice.first(whole), texts[current].get() + filled);
            filled += base64::encoded_length(whole);
            if (off < n && filled + base64::encoded_length(kSliceBytes) <= kTextBytes) continue;
            // A batch of slices is ready: hand it on, and encode the next into the other buffer.
            const std::span piece(reinterpret_cast<const std::uint8_t*>(texts[current].get()), filled);
            filled = 0;
            if (auto w = behind.wait(); !w) return w;  // the previous batch is in the file
            if (piece.size() >= BufferedWriter::kCapacity) {
                if (auto w = writer.flush(); !w) return w;  // what the writer holds goes first
                behind.start(piece);
                current ^= 1;
            } else if (auto w = writer.write(piece); !w) {
                return w;
            }
        }
        const auto tag = sealer.finish();
        if (auto w = behind.wait(); !w) return w;
        line.clear();
        base64::append_encoded(line, spill, tag);
        line += '\n';
        if (auto w = writer.write(line); !w) return w;
        ++index;
        processed += n;
        current_block ^= 1;
        report.running("Protecting", processed, total, output_name, kContainerMime);
    }
    // Every block is bound to the picked size, so a container of fewer bytes could never be
    // opened whole: a file cut shorter since its pick is a failed job, and gets no end line.
    if (processed < total) return std::unexpected(std::string(kShrunkInputText));
    if (auto w = writer.write(build_v3_end_line(index, checksum.finish())); !w) return w;
    if (auto f = writer.flush(); !f) return std::unexpected(with_prefix("Tarvo V3 FLUSH: ", f.error()));

    const std::string token = storage::register_saved_output(state.saved_outputs, output->path);
    report.done(total, total, output_name, token, kContainerMime);
    return {};
}

void run_encrypt_job(AppHandle app, LargeFileState state, std::string job_id, LargeInput input,
                     std::string password, const JobServices& services) {
    std::expected<void, std::string> result;
    try {
        result = encrypt_large_file(app, state, job_id, input, password, services);
    } catch (const std::exception& e) {
        // A job never ends without its last event, whatever failed underneath.
        result = std::unexpected(std::string(e.what()));
    } catch (...) {
        result = std::unexpected(std::string("Tarvo V3 INTERNAL"));
    }
    if (!result) JobReporter(app, job_id).error(result.error(), input.size);
    wipe_secret(password);
}

}  // namespace tarvo::engine
