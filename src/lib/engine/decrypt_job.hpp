#pragma once
// The decryption job: a "TARVO-FILE-V3" container back into its file in the output root's
// "decrypted" folder, with "Preparing", one "Opening" per block and "done" or "error".

#include <string>

#include "core/event_sink.hpp"
#include "core/large_file_state.hpp"
#include "engine/job_services.hpp"

namespace tarvo::engine {

// Runs one decryption job to its end; reports only through events; releases (and wipes)
// what it was given.
void decrypt_large_file(AppHandle app, LargeFileState state, std::string job_id, LargeInput input,
                        std::string password, const JobServices& services = default_job_services());

}  // namespace tarvo::engine
