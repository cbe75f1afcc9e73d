/*
 * Sends a large-file job to decryption or encryption by its mode and runs it on a detached thread.
 * start_large_file_job moves the job into a shared copy that the thread's lambda owns. The
 * password is wiped in the moved-from argument, in the job run_large_file_job received, and in the
 * shared copy, either after the run or when no thread starts.
 */
#include "engine/large_file_job.hpp"

#include <memory>

#include "core/os_thread.hpp"
#include "core/system_error.hpp"

#include "engine/decrypt_job.hpp"
#include "engine/encrypt_job.hpp"
#include "engine/secret.hpp"

namespace tarvo::engine {

bool is_decrypt_mode(std::string_view mode) noexcept {
    constexpr std::string_view kDecrypt = "decrypt";
    // The length check comes first, so the loop can compare byte for byte with ASCII-only folding:
    // "DeCrYpT" matches, "decrypt " does not.
    if (mode.size() != kDecrypt.size()) return false;
    for (std::size_t i = 0; i < mode.size(); ++i) {
        char c = mode[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kDecrypt[i]) return false;
    }
    return true;
}

void run_large_file_job(LargeFileJob job) {
    if (is_decrypt_mode(job.mode)) {
        decrypt_large_file(std::move(job.app), std::move(job.state), std::move(job.job_id), std::move(job.input),
                           std::move(job.password));
    } else {
        run_encrypt_job(std::move(job.app), std::move(job.state), std::move(job.job_id), std::move(job.input),
                        std::move(job.password));
    }
    // A short password moves by copy and leaves its bytes behind in this string's buffer.
    wipe_secret(job.password);
}

std::expected<void, std::string> start_large_file_job(LargeFileJob job) {
    auto owned = std::make_shared<LargeFileJob>(std::move(job));
    wipe_secret(job.password);
    const int err = start_detached_thread(kJobThreadStackBytes, [owned]() mutable {
        run_large_file_job(std::move(*owned));
        wipe_secret(owned->password);
        owned.reset();
    });
    if (err != 0) {
        // Nothing ran: the copy still holds the password.
        wipe_secret(owned->password);
        return std::unexpected(system_error_text(err));
    }
    return {};
}

}  // namespace tarvo::engine
