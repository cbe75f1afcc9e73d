#pragma once
// Shared fixtures of the engine and storage tests: a fresh profile folder, a recording event
// sink, a cheap key derivation for tests that are about the container rather than the
// password, and builders of container fixtures.

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/base64.hpp"
#include "core/event_sink.hpp"
#include "core/large_file_state.hpp"
#include "engine/job_services.hpp"
#include "engine/v3_container.hpp"
#include "engine/v3_crypto.hpp"

namespace tarvo::testing {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Deterministic filler, cheap enough for tens of MiB.
inline Bytes pattern_bytes(std::size_t n, std::uint64_t seed = 0x9E3779B97F4A7C15ULL) {
    Bytes out(n);
    std::uint64_t x = seed | 1;
    for (std::size_t i = 0; i < n; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(out.data() + i, &x, std::min<std::size_t>(8, n - i));
    }
    return out;
}

inline void write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}
inline void write_file(const fs::path& path, std::string_view text) {
    write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

inline Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    Bytes out(fs::file_size(path, ec));
    if (ec) return {};
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    out.resize(static_cast<std::size_t>(in.gcount()));
    return out;
}

inline std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Sets or clears the immutable flag; works for root on ext4 and similar file systems.
inline bool set_immutable(const fs::path& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// A folder nothing may be created in: read-only for an ordinary user, immutable for root
// (who ignores permissions). Gives the errno a creation there fails with, or nothing when
// the machine offers neither way.
inline std::optional<int> make_unwritable(const fs::path& folder) {
    if (::geteuid() != 0) {
        ::chmod(folder.c_str(), 0555);
        return EACCES;
    }
    if (set_immutable(folder, true)) return EPERM;
    return std::nullopt;
}

inline void make_writable(const fs::path& folder) {
    if (::geteuid() == 0) {
        set_immutable(folder, false);
    } else {
        ::chmod(folder.c_str(), 0755);
    }
}

// A fresh profile folder that USERPROFILE names for the test's lifetime.
class TempProfile {
public:
    TempProfile() {
        std::string templ = (fs::temp_directory_path() / "tarvo-test-XXXXXX").string();
        if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = templ;
        if (const char* old = std::getenv("USERPROFILE")) old_profile_ = old;
        ::setenv("USERPROFILE", dir_.c_str(), 1);
    }
    TempProfile(const TempProfile&) = delete;
    TempProfile& operator=(const TempProfile&) = delete;
    ~TempProfile() {
        for (const auto& p : unwritable_) make_writable(p);
        if (old_profile_) {
            ::setenv("USERPROFILE", old_profile_->c_str(), 1);
        } else {
            ::unsetenv("USERPROFILE");
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    [[nodiscard]] const fs::path& dir() const { return dir_; }
    [[nodiscard]] fs::path root() const { return dir_ / "Documents" / "Tarvo"; }
    [[nodiscard]] fs::path encrypted() const { return root() / "encrypted"; }
    [[nodiscard]] fs::path decrypted() const { return root() / "decrypted"; }

    // Remembered so that the folder can be removed afterwards.
    std::optional<int> make_unwritable(const fs::path& folder) {
        auto err = testing::make_unwritable(folder);
        if (err) unwritable_.push_back(folder);
        return err;
    }

private:
    fs::path dir_;
    std::optional<std::string> old_profile_;
    std::vector<fs::path> unwritable_;
};

// Unsets USERPROFILE and HOME for its lifetime.
class NoProfile {
public:
    NoProfile() {
        for (const char* name : {"USERPROFILE", "HOME"}) {
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
            ::unsetenv(name);
        }
    }
    NoProfile(const NoProfile&) = delete;
    NoProfile& operator=(const NoProfile&) = delete;
    ~NoProfile() {
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

struct RecordedEvent {
    std::string name;
    std::string payload;
    nlohmann::json json;
};

// Records every event; safe to call from job threads.
class RecordingSink : public EventSink {
public:
    void emit(std::string_view event, const std::string& payload) override {
        RecordedEvent recorded{std::string(event), payload, nlohmann::json::parse(payload, nullptr, false)};
        if (before_record) before_record(recorded);
        {
            std::lock_guard lock(mutex_);
            events_.push_back(recorded);
        }
        changed_.notify_all();
    }

    [[nodiscard]] std::vector<RecordedEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

    [[nodiscard]] std::vector<RecordedEvent> events_of(const std::string& job_id) const {
        std::vector<RecordedEvent> out;
        for (auto& e : events()) {
            if (e.json.value("jobId", "") == job_id) out.push_back(e);
        }
        return out;
    }

    // Waits until the job has sent "done" or "error"; false on timeout.
    bool wait_for_end(const std::string& job_id, std::chrono::seconds timeout = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (auto& e : events_) {
                const std::string state = e.json.value("state", "");
                if (e.json.value("jobId", "") == job_id && (state == "done" || state == "error")) return true;
            }
            return false;
        });
    }

    // Called on the emitting thread before the event is stored.
    std::function<void(const RecordedEvent&)> before_record;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RecordedEvent> events_;
};

// States and messages of a job's events, e.g. "running:Preparing".
inline std::vector<std::string> event_trail(const std::vector<RecordedEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) {
        out.push_back(e.json.value("state", "?") + ":" + e.json.value("message", "?"));
    }
    return out;
}

// A key derivation for tests about the container rather than the password: one SHA-256
// instead of 300,000 HMACs, still different for every password and salt.
inline engine::V3Key quick_key(std::string_view password, std::span<const std::uint8_t> salt) {
    std::array<std::uint8_t, engine::kV3KeyBytes> digest{};
    unsigned int n = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    EVP_DigestUpdate(ctx, password.data(), password.size());
    EVP_DigestUpdate(ctx, "\0", 1);
    EVP_DigestUpdate(ctx, salt.data(), salt.size());
    EVP_DigestFinal_ex(ctx, digest.data(), &n);
    EVP_MD_CTX_free(ctx);
    return engine::V3Key(digest);
}

inline engine::JobServices quick_services() {
    engine::JobServices services = engine::default_job_services();
    services.derive_key = quick_key;
    return services;
}

// A container built line by line, so that tests can damage single lines.
struct FixtureContainer {
    std::vector<std::string> lines;  // without line feeds

    [[nodiscard]] std::string text(std::string_view line_end = "\n") const {
        std::string out;
        for (const auto& l : lines) {
            out += l;
            out += line_end;
        }
        return out;
    }
};

struct FixtureOptions {
    std::string name = "notes.txt";
    std::string type = "text/plain";
    std::optional<std::uint64_t> header_size;  // defaults to the sum of the blocks
    std::string password = "pw";
    Bytes salt = Bytes(engine::kV3SaltBytes, 0x5A);
};

inline std::string block_line(const engine::V3Key& key, std::uint64_t index, std::span<const std::uint8_t> plain,
                              std::uint64_t total, std::span<const std::uint8_t> nonce) {
    const auto sealed = engine::encrypt_v3_block(key, nonce, engine::v3_block_aad(index, plain.size(), total), plain);
    std::string line;
    engine::build_v3_block_line(line, index, plain.size(), nonce, sealed);
    line.pop_back();
    return line;
}

inline FixtureContainer make_fixture(const std::vector<Bytes>& blocks, const FixtureOptions& options = {},
                                     const std::function<engine::V3Key(std::string_view, std::span<const std::uint8_t>)>&
                                         derive = quick_key) {
    std::uint64_t sum = 0;
    Bytes all;
    for (const auto& b : blocks) {
        sum += b.size();
        all.insert(all.end(), b.begin(), b.end());
    }
    const std::uint64_t total = options.header_size.value_or(sum);
    const engine::V3Key key = derive(options.password, options.salt);
    FixtureContainer c;
    c.lines.emplace_back(engine::kV3Magic);
    std::string header = engine::build_v3_header_line(engine::build_v3_header_json(options.name, options.type, total, options.salt));
    header.pop_back();
    c.lines.push_back(header);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        Bytes nonce(engine::kV3NonceBytes, static_cast<std::uint8_t>(0x10 + i));
        c.lines.push_back(block_line(key, i, blocks[i], total, nonce));
    }
    engine::Sha256 sha;
    sha.update(all);
    std::string end = engine::build_v3_end_line(blocks.size(), sha.finish());
    end.pop_back();
    c.lines.push_back(end);
    return c;
}

// "HEADER:" + base64 of any JSON text.
inline std::string header_line_for(std::string_view json) {
    return "HEADER:" + base64::encode(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
}

inline LargeInput input_for(const fs::path& path, std::string name = "notes.txt", std::string mime = "text/plain") {
    LargeInput input;
    input.path = path;
    input.name = std::move(name);
    input.mime = std::move(mime);
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    input.size = ec ? 0 : size;
    return input;
}

}  // namespace tarvo::testing
