#pragma once
// One large-file job: everything the job thread owns from its start to its last event.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "core/event_sink.hpp"
#include "core/large_file_state.hpp"

namespace tarvo::engine {

struct LargeFileJob {
    AppHandle app;         // used only to emit events
    std::string mode;      // as the page sent it
    std::string job_id;    // the "desktop_job" token answered to the page
    LargeInput input;      // copy of the picked file's record
    std::string password;  // cleared when the job ends
    LargeFileState state;  // second handle on both maps; only saved_outputs is used
};

// The body of a job thread: "decrypt" in any ASCII letter case decrypts, anything else
// encrypts. Reports only through events; never throws.
void run_large_file_job(LargeFileJob job);

// True for "decrypt" with any ASCII letter case, and only for that.
[[nodiscard]] bool is_decrypt_mode(std::string_view mode) noexcept;

// A job thread's stack. The job keeps its buffers on the heap; this is ample.
inline constexpr std::size_t kJobThreadStackBytes = 2 * 1024 * 1024;

// Runs the job on a new detached thread (unnamed, with a 2 MiB stack) and returns at once.
// Fails with the system's reason when no thread can be started; the job's password is wiped
// either way.
[[nodiscard]] std::expected<void, std::string> start_large_file_job(LargeFileJob job);

}  // namespace tarvo::engine
