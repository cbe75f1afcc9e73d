/*
 * Turns a container back into its file. It opens the container, reads its header, derives the key
 * from the password and the header's salt, and creates a new file under "decrypted".
 * V3ContainerReader then hands each block's plain bytes to write_plain, and progress is reported
 * once per block. Small slices go through BufferedWriter and large ones through WriteBehind; both
 * use the same descriptor, so waits and flushes keep the bytes in order. decrypt_large_file turns
 * any returned or thrown failure into one error event and then wipes the password.
 */
#include "engine/decrypt_job.hpp"

#include "engine/buffered_writer.hpp"
#include "engine/input_file.hpp"
#include "engine/job_events.hpp"
#include "engine/secret.hpp"
#include "engine/v3_reader.hpp"
#include "engine/write_behind.hpp"
#include "storage/file_handle.hpp"
#include "storage/output_storage.hpp"

namespace tarvo::engine {

namespace {

constexpr std::string_view kDecryptedCategory = "decrypted";

std::string with_prefix(std::string_view prefix, const std::string& text) {
    std::string out(prefix);
    out += text;
    return out;
}

std::expected<void, std::string> decrypt_container(const JobReporter& report, const LargeFileState& state,
                                                   const LargeInput& input, const std::string& password,
                                                   const JobServices& services) {
    report.running("Preparing", 0, input.size);

    auto container = open_regular_file(input.path);
    if (!container) return std::unexpected(with_prefix("Tarvo V3 OPEN: ", container.error()));
    FdByteSource source(container->get());
    V3ContainerReader reader(source);
    auto header = reader.read_header();
    if (!header) return std::unexpected(std::move(header.error()));
    // The output name comes from the container's own header and is sanitised before it names a
    // file.
    const std::string output_name = storage::sanitize_file_name(header->name);
    const V3Key key = services.derive_key(password, header->salt);

    auto root = storage::desktop_output_root();
    if (!root) return std::unexpected(std::move(root.error()));
    const auto folder = *root / kDecryptedCategory;
    if (auto made = storage::ensure_folder(folder); !made) return made;
    auto output = storage::create_unique_output_file(folder, output_name);
    if (!output) return std::unexpected(with_prefix("Tarvo V3 CREATE: ", output.error()));

    BufferedWriter writer(output->fd.get());
    // The system copies one slice into the file while the reader hashes the next one. The
    // slices lie in the reader's block buffer, which stays unchanged until the next block.
    WriteBehind behind(output->fd.get());
    const auto write_error = [](const std::string& text) { return std::unexpected(with_prefix("Tarvo V3 WRITE: ", text)); };
    const auto write_plain = [&](std::span<const std::uint8_t> plain) -> std::expected<void, std::string> {
        // The pending background write must finish before any other bytes reach the descriptor, or
        // the two could interleave in the file.
        if (auto w = behind.wait(); !w) return write_error(w.error());
        // A large slice skips the buffer. Flushing first puts what the writer holds in front of
        // it, and WriteBehind then writes the slice in place. That needs the block buffer
        // unchanged, which is why the loop waits after each block.
        if (plain.size() >= BufferedWriter::kCapacity) {
            if (auto f = writer.flush(); !f) return write_error(f.error());
            behind.start(plain);
        } else if (auto w = writer.write(plain); !w) {
            return write_error(w.error());
        }
        return {};
    };
    for (;;) {
        auto block = reader.next_block(key, write_plain);
        if (!block) return std::unexpected(std::move(block.error()));
        // A false result means no more blocks; an error ends the job with the reader's text.
        if (!*block) break;
        if (auto w = behind.wait(); !w) return write_error(w.error());  // the whole block is written
        report.running("Opening", reader.processed(), header->size, output_name, header->type);
    }
    // The last small slices reach the file here; only after that is the output registered and the
    // done event sent with its token.
    if (auto f = writer.flush(); !f) return std::unexpected(with_prefix("Tarvo V3 FLUSH: ", f.error()));

    const std::string token = storage::register_saved_output(state.saved_outputs, output->path);
    report.done(reader.processed(), header->size, output_name, token, header->type);
    return {};
}

}  // namespace

void decrypt_large_file(AppHandle app, LargeFileState state, std::string job_id, LargeInput input,
                        std::string password, const JobServices& services) {
    const JobReporter report(app, job_id);
    std::expected<void, std::string> result;
    try {
        result = decrypt_container(report, state, input, password, services);
    } catch (const std::exception& e) {
        // A job never ends without its last event, whatever failed underneath.
        result = std::unexpected(std::string(e.what()));
    } catch (...) {
        result = std::unexpected(std::string("Tarvo V3 INTERNAL"));
    }
    // Only failures send an event here; on success decrypt_container has already sent done.
    if (!result) report.error(result.error(), input.size);
    // Runs on every path, after the job has either finished or reported its error.
    wipe_secret(password);
}

}  // namespace tarvo::engine
