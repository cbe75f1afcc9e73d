// save_desktop_file with a 16 MiB content: through the dispatcher (JSON text as the page
// sends it, and an already parsed value) against writing the same bytes straight to a file.
// Compare the rates of one run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatch.hpp"
#include "commands/growing_task_pool.hpp"
#include "storage/file_handle.hpp"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kContentBytes = 16 * 1024 * 1024;

class WaitingResponder final : public tarvo::commands::Responder {
public:
    void resolve(const nlohmann::json&) override { settle(true); }
    void resolve_json_text(const std::string&) override { settle(true); }
    void reject(const std::string& error) override {
        error_ = error;
        settle(false);
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return settled_; });
        return ok_;
    }
    std::string error_;

private:
    void settle(bool ok) {
        {
            std::lock_guard lock(mutex_);
            settled_ = true;
            ok_ = ok;
        }
        done_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable done_;
    bool settled_ = false;
    bool ok_ = false;
};

struct Fixture {
    fs::path profile;
    std::vector<std::uint8_t> content;
    std::string payload_text;
    tarvo::commands::CommandEnv env;

    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "tarvo-bench-XXXXXX").string();
        profile = ::mkdtemp(pattern.data());
        ::setenv("USERPROFILE", profile.c_str(), 1);
        std::mt19937 random(7);
        content.resize(kContentBytes);
        for (auto& b : content) b = static_cast<std::uint8_t>(random());
        nlohmann::json args = {{"bytes", content}, {"name", "bench.bin"}, {"category", "encrypted"}};
        payload_text = args.dump();
        env.state = tarvo::LargeFileState::create();
        env.pool = std::make_shared<tarvo::commands::GrowingTaskPool>();
    }
    ~Fixture() { fs::remove_all(profile); }
    fs::path folder() const { return profile / "Documents" / "Tarvo" / "encrypted"; }
    void clear_outputs() const {
        if (fs::exists(folder())) {
            for (const auto& entry : fs::directory_iterator(folder())) fs::remove(entry.path());
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Resident-memory high-water mark in bytes; reset_peak() starts a new mark.
std::size_t peak_resident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}
std::size_t resident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// One save through the dispatcher; gives false (and marks the state) when it failed.
bool save_once(benchmark::State& state, bool as_text, bool measure, double& extra) {
    Fixture& f = fixture();
    state.PauseTiming();
    f.clear_outputs();
    auto reply = std::make_shared<WaitingResponder>();
    tarvo::commands::Invocation invocation{"save_desktop_file", nullptr, reply};
    if (as_text) {
        invocation.args_text = f.payload_text;
    } else {
        invocation.args = nlohmann::json::parse(f.payload_text);
    }
    std::size_t before = 0;
    if (measure) {
        ::malloc_trim(0);  // freed heap goes back, so new blocks show in the resident size
        reset_peak();
        before = resident();
    }
    state.ResumeTiming();
    if (!tarvo::commands::dispatch_app_command(f.env, std::move(invocation)) || !reply->wait()) {
        state.SkipWithError(("save failed: " + reply->error_).c_str());
        return false;
    }
    if (measure) {
        extra = (static_cast<double>(peak_resident()) - static_cast<double>(before)) / kContentBytes;
    }
    return true;
}

void run_save(benchmark::State& state, bool as_text) {
    double unused = 0;
    for (auto _ : state) {
        if (!save_once(state, as_text, false, unused)) return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kContentBytes));
}

void BM_SaveThroughDispatcherFromText(benchmark::State& state) { run_save(state, true); }
void BM_SaveThroughDispatcherFromParsedValue(benchmark::State& state) { run_save(state, false); }

// What a save holds beyond the payload it was given, in multiples of the content. Runs
// last: it makes every large block come from the system and go straight back, so that
// the resident size shows it (which slows allocation down for the rest of the process).
void BM_SavePeakMemory(benchmark::State& state) {
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    double from_text = 0;
    double from_value = 0;
    for (auto _ : state) {
        if (!save_once(state, true, true, from_text) || !save_once(state, false, true, from_value)) return;
    }
    state.counters["text_extra_x_content"] = from_text;
    state.counters["value_extra_x_content"] = from_value;
}

void BM_WriteSameBytesDirectly(benchmark::State& state) {
    Fixture& f = fixture();
    fs::create_directories(f.folder());
    for (auto _ : state) {
        state.PauseTiming();
        f.clear_outputs();
        state.ResumeTiming();
        const int fd = ::open((f.folder() / "bench.bin").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        tarvo::storage::UniqueFd file(fd);
        if (fd < 0 || !tarvo::storage::write_all(fd, f.content)) {
            state.SkipWithError("direct write failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kContentBytes));
}

BENCHMARK(BM_WriteSameBytesDirectly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveThroughDispatcherFromText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveThroughDispatcherFromParsedValue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SavePeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
