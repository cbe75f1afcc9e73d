#pragma once
// The encryption job: one picked file into a "TARVO-FILE-V3" container in the output root's
// "encrypted" folder, with "Preparing", one "Protecting" per block and "done" or "error".

#include <expected>
#include <string>
#include <string_view>

#include "core/event_sink.hpp"
#include "core/large_file_state.hpp"
#include "engine/job_services.hpp"

namespace tarvo::engine {

inline constexpr std::string_view kContainerMime = "text/plain";
// The reads ended before the size recorded at the pick.
inline constexpr std::string_view kShrunkInputText = "Tarvo V3 READ: the file became shorter while it was read";

// "enc_" + the first 24 code points of the sanitised name's stem + "_v3.txt".
[[nodiscard]] std::string encrypted_output_name(std::string_view input_name);

// Does the work and sends every event but the error event; gives the error text of the
// failed step.
[[nodiscard]] std::expected<void, std::string> encrypt_large_file(const AppHandle& app,
                                                                 const LargeFileState& state,
                                                                 const std::string& job_id,
                                                                 const LargeInput& input,
                                                                 const std::string& password,
                                                                 const JobServices& services);

// Entry point: runs the job, turns its failure into the one "error" event, then releases
// (and wipes) what it was given.
void run_encrypt_job(AppHandle app, LargeFileState state, std::string job_id, LargeInput input,
                     std::string password, const JobServices& services = default_job_services());

}  // namespace tarvo::engine
