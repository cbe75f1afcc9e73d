#include "engine/progress.hpp"

#include <nlohmann/json.hpp>

namespace tarvo::engine {

std::string serialize_large_file_progress(const LargeFileProgress& p) {
    nlohmann::ordered_json j;
    j["jobId"] = p.job_id;
    j["state"] = p.state;
    j["processed"] = p.processed;
    j["total"] = p.total;
    j["message"] = p.message;
    j["outputName"] = p.output_name;
    j["outputToken"] = p.output_token;
    j["outputType"] = p.output_type;
    j["thumbnail"] = p.thumbnail;
    // Texts are UTF-8 by construction; should a stray byte reach here, the event still goes out.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void emit_large_file_progress(const AppHandle& app, const LargeFileProgress& progress) noexcept {
    if (!app) return;
    try {
        app->emit(kProgressEventName, serialize_large_file_progress(progress));
    } catch (...) {
        // The job goes on as if the event had been sent.
    }
}

}  // namespace tarvo::engine
