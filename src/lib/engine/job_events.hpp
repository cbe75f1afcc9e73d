/*
 * JobReporter is the one way a job sends events: running, done and error each fill a whole
 * LargeFileProgress through send and pass it to emit_large_file_progress. Fields a state does not
 * use go out as empty text, and thumbnail is never set. The reporter keeps references to the app
 * handle and the job id, so both must outlive it.
 */
#pragma once
// The events both jobs send, built in one place so that every field is always set.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/progress.hpp"

namespace tarvo::engine {

class JobReporter {
public:
    JobReporter(const AppHandle& app, const std::string& job_id) : app_(app), job_id_(job_id) {}

    void running(std::string_view message, std::uint64_t processed, std::uint64_t total,
                 std::string_view output_name = {}, std::string_view output_type = {}) const {
        // A running event never carries an output token; only done sends one.
        send(kStateRunning, message, processed, total, output_name, {}, output_type);
    }
    void done(std::uint64_t processed, std::uint64_t total, std::string_view output_name,
              std::string_view output_token, std::string_view output_type) const {
        send(kStateDone, "Saved", processed, total, output_name, output_token, output_type);
    }
    // Processed is reported as 0 on error, however far the job got.
    void error(std::string_view message, std::uint64_t total) const {
        send(kStateError, message, 0, total, {}, {}, {});
    }

private:
    void send(std::string_view state, std::string_view message, std::uint64_t processed, std::uint64_t total,
              std::string_view output_name, std::string_view output_token, std::string_view output_type) const {
        LargeFileProgress p;
        p.job_id = job_id_;
        p.state = std::string(state);
        p.processed = processed;
        p.total = total;
        p.message = std::string(message);
        p.output_name = std::string(output_name);
        p.output_token = std::string(output_token);
        p.output_type = std::string(output_type);
        emit_large_file_progress(app_, p);
    }

    const AppHandle& app_;
    const std::string& job_id_;
};

}  // namespace tarvo::engine
