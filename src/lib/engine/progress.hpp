#pragma once
// The one channel through which a job reports: "tarvo_large_file_progress".

#include <cstdint>
#include <string>
#include <string_view>

#include "core/event_sink.hpp"

namespace tarvo::engine {

inline constexpr std::string_view kProgressEventName = "tarvo_large_file_progress";

inline constexpr std::string_view kStateRunning = "running";
inline constexpr std::string_view kStateDone = "done";
inline constexpr std::string_view kStateError = "error";

// Serialised in this field order; unset texts are "".
struct LargeFileProgress {
    std::string job_id;
    std::string state;
    std::uint64_t processed = 0;
    std::uint64_t total = 0;
    std::string message;
    std::string output_name;
    std::string output_token;
    std::string output_type;
    std::string thumbnail;
};

// One compact JSON object with the keys jobId, state, processed, total, message, outputName,
// outputToken, outputType, thumbnail, in that order.
[[nodiscard]] std::string serialize_large_file_progress(const LargeFileProgress& progress);

// Emits the event; a failing sink (also one that throws) is ignored.
void emit_large_file_progress(const AppHandle& app, const LargeFileProgress& progress) noexcept;

}  // namespace tarvo::engine
