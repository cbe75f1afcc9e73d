// Throughput of the large-file jobs against baselines measured in the same run:
//   - a plain file copy (read and write the same bytes, 10 MiB at a time);
//   - the bare in-memory pipelines on one core: SHA-256 + AES-256-GCM seal + base64 encode,
//     and base64 decode + GCM open + SHA-256, over the same blocks.
// The jobs run with the key derived once beforehand (its cost is reported on its own), so
// the ratios compare the data path only. At the end a separate process runs one job of each
// kind on a large file and reports its peak resident memory.
//
//   engine_bench [--tarvo_mib=256] [--tarvo_peak_mib=1024] [benchmark flags]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "core/base64.hpp"
#include "core/event_sink.hpp"
#include "core/large_file_state.hpp"
#include "engine/decrypt_job.hpp"
#include "engine/encrypt_job.hpp"
#include "engine/job_services.hpp"
#include "engine/v3_container.hpp"
#include "engine/v3_crypto.hpp"
#include "storage/file_handle.hpp"

// Handed to posix_spawn, so a job process inherits this process's environment, including the
// USERPROFILE that main sets and under which the jobs write their output folders.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::engine;

constexpr std::size_t kMiB = 1024 * 1024;

// Drops every event a job emits, so progress reporting costs only the virtual call.
struct NullSink final : EventSink {
    void emit(std::string_view, const std::string&) override {}
};

// Size of the benchmark data in MiB; main sets it from --tarvo_mib before g_data is sized.
std::size_t g_mib = 256;
// Temporary root made by main; it is also USERPROFILE, so the jobs' Documents/Tarvo folders end up
// inside it and are removed with it.
fs::path g_dir;
fs::path g_plain;
fs::path g_container;
std::vector<std::uint8_t> g_data;
const std::array<std::uint8_t, kV3SaltBytes> kSalt{};

// Fills the buffer with a xorshift sequence, 8 bytes per step; a tail shorter than 8 bytes is left
// as it was, which never happens here because every size used is a whole number of MiB.
void fill_pattern(std::vector<std::uint8_t>& out) {
    std::uint64_t x = 0x243F6A8885A308D3ULL;
    for (std::size_t i = 0; i + 8 <= out.size(); i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(out.data() + i, &x, 8);
    }
}

// Aborts on a failed open or write, since no benchmark can run without its input file.
void write_whole(const fs::path& path, std::span<const std::uint8_t> bytes) {
    storage::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.valid() || !storage::write_all(fd.get(), bytes)) std::abort();
}

// Derived once, on the first call, and cached in a function-local static, so no job or pipeline
// iteration pays for the derivation.
const V3Key& bench_key() {
    static const V3Key key = derive_v3_key("bench password", kSalt);
    return key;
}

// Replaces key derivation with a copy of the cached key, ignoring password and salt; decryption
// still succeeds because the container is sealed by a job using these same services.
JobServices prederived_services() {
    JobServices services = default_job_services();
    services.derive_key = [](std::string_view, std::span<const std::uint8_t>) {
        V3Key copy(bench_key().bytes());
        return copy;
    };
    return services;
}

// The size is read from the file when this is called, so the file must already exist
// (fs::file_size throws otherwise).
LargeInput input_of(const fs::path& path, const std::string& name) {
    LargeInput input;
    input.path = path;
    input.name = name;
    input.mime = "application/octet-stream";
    input.size = fs::file_size(path);
    return input;
}

// Total for the rate: with 5 iterations of 256 MiB this reports 1342177280 bytes.
void set_bytes(benchmark::State& state, std::uint64_t per_iteration) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * per_iteration));
}

// Baseline: copies g_plain through one reused buffer of kV3ChunkSize bytes, the size the jobs also
// use for blocks.
void BM_FileCopy(benchmark::State& state) {
    auto buffer = std::make_unique<std::uint8_t[]>(kV3ChunkSize);
    const fs::path out = g_dir / "copy.bin";
    for (auto _ : state) {
        auto in = storage::open_for_reading(g_plain);
        storage::UniqueFd fd(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        for (;;) {
            auto n = storage::read_some(in->get(), std::span(buffer.get(), kV3ChunkSize));
            // Ends the copy at end of file (0) or when the read gives no count.
            if (!n || *n == 0) break;
            if (!storage::write_all(fd.get(), std::span(buffer.get(), *n))) std::abort();
        }
        // Closed inside the timed region so the close is counted; only the removal of the copy is
        // paused.
        fd.reset();
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
    }
    set_bytes(state, g_data.size());
}

// The encryption job's work per block without its file reads and writes: hash, seal and
// encode in cache-sized slices, as the job does.
void BM_SealPipeline(benchmark::State& state) {
    // 3 × 64 KiB, a multiple of 3, so every full slice base64-encodes to whole groups with no
    // padding and the texts of consecutive slices join up.
    constexpr std::size_t kSlice = 3 * 64 * 1024;
    const V3Key& key = bench_key();
    auto sealed = std::make_unique<std::uint8_t[]>(kSlice);
    // Room for one slice's encoding plus some slack.
    std::string text(base64::encoded_length(kSlice) + 32, '\0');
    std::array<std::uint8_t, kV3NonceBytes> nonce{};
    for (auto _ : state) {
        Sha256 sha;
        std::uint64_t index = 0;
        // Walks the data in blocks of kV3ChunkSize; the last block is shorter when the size is not
        // a multiple, since n = min(chunk, remaining).
        for (std::size_t off = 0; off < g_data.size(); off += kV3ChunkSize, ++index) {
            const std::size_t n = std::min(kV3ChunkSize, g_data.size() - off);
            (void)fill_secure_random(nonce);
            // The associated data ties each block to its index, its length and the total size, the
            // same inputs the open pipeline passes back.
            V3BlockSealer sealer(key, nonce, v3_block_aad(index, n, g_data.size()));
            std::size_t spill = 0;
            for (std::size_t at = 0; at < n;) {
                const std::span<const std::uint8_t> slice(g_data.data() + off + at, std::min(kSlice, n - at));
                sha.update(slice);
                sealer.seal(slice, sealed.get());
                at += slice.size();
                // Only the block's final slice keeps back its last 0 to 2 bytes: a final slice of
                // 10 bytes encodes 9 and leaves spill 1, which is encoded together with the tag
                // below.
                const std::size_t whole = at == n ? slice.size() / 3 * 3 : slice.size();
                spill = slice.size() - whole;
                base64::encode_into(std::span(sealed.get(), whole), text.data());
                benchmark::DoNotOptimize(text.data());
            }
            const auto tag = sealer.finish();
            text.clear();
            // (n − 1) % kSlice + 1 is the length of the final slice (n = kSlice + 7 gives 7, n =
            // kSlice gives kSlice); minus spill it points at the held-back bytes, which the sealer
            // left at the start of the buffer.
            base64::append_encoded(text, std::span(sealed.get() + (n - 1) % kSlice + 1 - spill, spill), tag);
            benchmark::DoNotOptimize(text.data());
        }
        benchmark::DoNotOptimize(sha.finish());
    }
    set_bytes(state, g_data.size());
}

// A block as the open pipeline consumes it; size is the plaintext length, needed to rebuild the
// associated data.
struct SealedBlock {
    std::array<std::uint8_t, kV3NonceBytes> nonce;
    std::string data;  // base64 of ciphertext and tag
    std::size_t size;
};

// Seals and encodes every block before timing starts, so the timed loop does only decode, open in
// place and hash.
void BM_OpenPipeline(benchmark::State& state) {
    const V3Key& key = bench_key();
    std::vector<SealedBlock> blocks;
    for (std::size_t off = 0, index = 0; off < g_data.size(); off += kV3ChunkSize, ++index) {
        const std::size_t n = std::min(kV3ChunkSize, g_data.size() - off);
        SealedBlock b{{}, {}, n};
        (void)fill_secure_random(b.nonce);
        const auto sealed = encrypt_v3_block(key, b.nonce, v3_block_aad(index, n, g_data.size()),
                                             std::span(g_data.data() + off, n));
        b.data = base64::encode(sealed);
        blocks.push_back(std::move(b));
    }
    // One sealed block plus tag, with 3 extra bytes of room for the decoder.
    auto buffer = std::make_unique<std::uint8_t[]>(kV3ChunkSize + kV3TagBytes + 3);
    for (auto _ : state) {
        Sha256 sha;
        for (std::size_t index = 0; index < blocks.size(); ++index) {
            const auto& b = blocks[index];
            auto len = base64::decode_into(b.data, std::span(buffer.get(), kV3ChunkSize + kV3TagBytes + 3));
            auto plain = open_v3_block_in_place(key, b.nonce, v3_block_aad(index, b.size, g_data.size()),
                                                std::span(buffer.get(), *len));
            // Aborts on an authentication failure rather than timing a path that did not decrypt.
            if (!plain) std::abort();
            // Hashes the opened plaintext in 256 KiB steps.
            for (std::size_t at = 0; at < *plain; at += 256 * 1024) {
                sha.update(std::span(buffer.get() + at, std::min<std::size_t>(256 * 1024, *plain - at)));
            }
        }
        benchmark::DoNotOptimize(sha.finish());
    }
    set_bytes(state, g_data.size());
}

// Each iteration gets a fresh LargeFileState; the job's output under g_dir is deleted outside the
// timing, so every iteration starts with the same folder contents.
void BM_EncryptJob(benchmark::State& state) {
    const JobServices services = prederived_services();
    auto sink = std::make_shared<NullSink>();
    const LargeInput input = input_of(g_plain, "bench.bin");
    for (auto _ : state) {
        auto st = LargeFileState::create();
        run_encrypt_job(sink, st, "bench", input, "bench password", services);
        state.PauseTiming();
        fs::remove(g_dir / "Documents" / "Tarvo" / "encrypted" / "enc_bench_v3.txt");
        state.ResumeTiming();
    }
    set_bytes(state, g_data.size());
}

// The removal must succeed: a missing output means the job wrote nothing, and its time would not
// be a decryption's.
void BM_DecryptJob(benchmark::State& state) {
    const JobServices services = prederived_services();
    auto sink = std::make_shared<NullSink>();
    const LargeInput input = input_of(g_container, "ignored");
    for (auto _ : state) {
        auto st = LargeFileState::create();
        decrypt_large_file(sink, st, "bench", input, "bench password", services);
        state.PauseTiming();
        if (!fs::remove(g_dir / "Documents" / "Tarvo" / "decrypted" / "bench.bin")) std::abort();
        state.ResumeTiming();
    }
    set_bytes(state, g_data.size());
}

// The derivation the jobs skip, timed on its own.
void BM_KeyDerivation(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(derive_v3_key("bench password", kSalt));
}

// Keeps the bytes-per-second figure of every run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Forwards to the console, then keeps bytes_per_second by function name: a median always
    // overwrites and marks the name, and a single run only fills a name that has no median yet, so
    // a later repetition never replaces a median.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            const auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end()) continue;
            // With repetitions, the median stands for the benchmark.
            const std::string name = run.run_name.function_name;
            if (median || !medians.contains(name)) rates[name] = it->second.value;
            if (median) medians.insert(name);
        }
    }
    std::map<std::string, double> rates;
    std::set<std::string> medians;
};

// First name in map order that starts with the prefix; 0 when no run matched, such as a benchmark
// excluded by a filter.
double rate_of(const RatioReporter& r, const std::string& prefix) {
    for (const auto& [name, value] : r.rates) {
        if (name.rfind(prefix, 0) == 0) return value;
    }
    return 0;
}

// Runs one job in a fresh process and gives that process's peak resident set in KiB, as the
// process itself saw it (VmHWM: counted from its own start, not from the spawning parent).
long peak_rss_kib(const char* self, const std::string& mode, const fs::path& input) {
    const fs::path report = g_dir / ("peak_" + mode + ".txt");
    std::vector<std::string> args = {self, "--tarvo_run_job=" + mode, input.string(), report.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // /proc/self/exe is this binary whatever argv[0] holds, so the child runs the same program.
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    FILE* f = std::fopen(report.c_str(), "r");
    if (!f) return -1;
    long kib = -1;
    if (std::fscanf(f, "%ld", &kib) != 1) kib = -1;
    std::fclose(f);
    return kib;
}

// Scans /proc/self/status for the VmHWM line; −1 when it is absent.
long own_peak_kib() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    }
    std::fclose(f);
    return kib;
}

// Child-side entry: one job with the same services as the benchmarks, then its own peak written
// for the parent; a report that cannot be opened makes the exit code 1, which the parent reads as
// −1.
int run_single_job(const std::string& mode, const fs::path& input, const fs::path& report) {
    auto sink = std::make_shared<NullSink>();
    auto st = LargeFileState::create();
    const JobServices services = prederived_services();
    if (mode == "encrypt") {
        run_encrypt_job(sink, st, "peak", input_of(input, "peak.bin"), "bench password", services);
    } else {
        decrypt_large_file(sink, st, "peak", input_of(input, "ignored"), "bench password", services);
    }
    FILE* f = std::fopen(report.c_str(), "w");
    if (!f) return 1;
    std::fprintf(f, "%ld\n", own_peak_kib());
    std::fclose(f);
    return 0;
}

}  // namespace

// Job mode is checked first, so a child never runs benchmarks; it needs the input and report paths
// as the next two arguments.
int main(int argc, char** argv) {
    std::size_t peak_mib = 1024;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--tarvo_run_job=", 0) == 0 && i + 2 < argc) {
            return run_single_job(arg.substr(16), argv[i + 1], argv[i + 2]);
        }
        if (arg.rfind("--tarvo_mib=", 0) == 0) {
            // The tarvo flags are kept out of rest, which goes to the benchmark library together
            // with argv[0]; std::stoul throws on a value that is not a number.
            g_mib = std::stoul(arg.substr(12));
        } else if (arg.rfind("--tarvo_peak_mib=", 0) == 0) {
            peak_mib = std::stoul(arg.substr(17));
        } else {
            rest.push_back(argv[i]);
        }
    }
    // Shared machines are noisy: by default every figure is the median of five runs.
    std::string repetitions = "--benchmark_repetitions=5";
    // Together with repetitions, only aggregates are reported, so RatioReporter sees medians; both
    // strings live to the end of main because rest holds pointers into them.
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    bool has_repetitions = false;
    // When the caller passes any repetitions flag, neither default is added.
    for (auto* a : rest) has_repetitions |= std::string(a).rfind("--benchmark_repetitions", 0) == 0;
    if (!has_repetitions) {
        rest.push_back(repetitions.data());
        rest.push_back(aggregates.data());
    }
    int rest_argc = static_cast<int>(rest.size());
    benchmark::Initialize(&rest_argc, rest.data());

    // Memory-backed by default, so that the figures are about the jobs and not about how fast
    // this machine's disk takes dirty pages; TARVO_BENCH_DIR picks another place.
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    if (const char* dir = std::getenv("TARVO_BENCH_DIR")) base = dir;
    std::string templ = (base / "tarvo-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place; failing to create the directory ends the run with 1.
    if (!::mkdtemp(templ.data())) return 1;
    g_dir = templ;
    ::setenv("USERPROFILE", g_dir.c_str(), 1);
    g_data.resize(g_mib * kMiB);
    fill_pattern(g_data);
    g_plain = g_dir / "bench.bin";
    write_whole(g_plain, g_data);  // written just now: in the page cache
    {
        // The container the decryption job reads, made once by the job itself.
        auto st = LargeFileState::create();
        // The setup job's output is renamed away, so BM_EncryptJob's removal of enc_bench_v3.txt
        // never deletes the container.
        run_encrypt_job(std::make_shared<NullSink>(), st, "setup", input_of(g_plain, "bench.bin"), "bench password",
                        prederived_services());
        g_container = g_dir / "container_v3.txt";
        fs::rename(g_dir / "Documents" / "Tarvo" / "encrypted" / "enc_bench_v3.txt", g_container);
    }

    // Registration order is run order.
    benchmark::RegisterBenchmark("FileCopy", BM_FileCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("SealPipeline", BM_SealPipeline)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("EncryptJob", BM_EncryptJob)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("OpenPipeline", BM_OpenPipeline)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("DecryptJob", BM_DecryptJob)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("KeyDerivation", BM_KeyDerivation)->Unit(benchmark::kMillisecond)->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double copy = rate_of(reporter, "FileCopy");
    const double seal = rate_of(reporter, "SealPipeline");
    const double open = rate_of(reporter, "OpenPipeline");
    const double enc = rate_of(reporter, "EncryptJob");
    const double dec = rate_of(reporter, "DecryptJob");
    std::printf("\n%zu MiB in %s; rates in MB/s (10^6 bytes)\n", g_mib, g_dir.parent_path().c_str());
    std::printf("  file copy %.0f | seal pipeline %.0f | open pipeline %.0f | encrypt job %.0f | decrypt job %.0f\n",
                copy / 1e6, seal / 1e6, open / 1e6, enc / 1e6, dec / 1e6);
    // Ratios are printed only when the denominators are nonzero, which excludes a run that was
    // filtered out.
    if (seal > 0 && open > 0 && copy > 0) {
        std::printf("  encrypt job / seal pipeline = %.1f%%\n", 100.0 * enc / seal);
        std::printf("  decrypt job / open pipeline = %.1f%%\n", 100.0 * dec / open);
        std::printf("  encrypt job / file copy     = %.1f%%\n", 100.0 * enc / copy);
        std::printf("  decrypt job / file copy     = %.1f%%\n", 100.0 * dec / copy);
    }

    if (peak_mib > 0) {
        // The peak input is written in 64 MiB pieces with the last one trimmed:
        // --tarvo_peak_mib=100 writes 64 and then 36 MiB.
        std::vector<std::uint8_t> chunk(64 * kMiB);
        fill_pattern(chunk);
        const fs::path big = g_dir / "peak.bin";
        {
            storage::UniqueFd fd(::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
            for (std::size_t done = 0; done < peak_mib * kMiB; done += chunk.size()) {
                if (!storage::write_all(fd.get(), std::span(chunk).first(std::min(chunk.size(), peak_mib * kMiB - done)))) {
                    return 1;
                }
            }
        }
        // Encrypt runs first because its output, enc_peak_v3.txt, is the decrypt run's input; a
        // failed run prints as a negative size.
        const long enc_kib = peak_rss_kib(argv[0], "encrypt", big);
        const fs::path made = g_dir / "Documents" / "Tarvo" / "encrypted" / "enc_peak_v3.txt";
        const long dec_kib = peak_rss_kib(argv[0], "decrypt", made);
        std::printf("  peak resident memory of a whole job process on a %zu MiB file: encrypt %.1f MiB, decrypt %.1f MiB\n",
                    peak_mib, enc_kib / 1024.0, dec_kib / 1024.0);
    }
    // The error_code form makes a failed cleanup no obstacle to exiting normally.
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    benchmark::Shutdown();
    return 0;
}
