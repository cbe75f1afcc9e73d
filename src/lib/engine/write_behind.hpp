#pragma once
// Writes one span at a time on a helper thread, so that a job can hash, seal or encode the
// next slice while the system copies the previous one into the file. The caller waits for
// each write before it hands on the next one, so bytes reach the file in order and every
// failure is reported for the write that caused it.

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <mutex>
#include <span>
#include <string>
#include <thread>

namespace tarvo::engine {

class WriteBehind {
public:
    explicit WriteBehind(int fd) noexcept : fd_(fd) {}
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;
    // Lets the write in progress finish, then stops the helper thread.
    ~WriteBehind();

    // Hands `bytes` on; they must stay unchanged until wait() has returned. Without a helper
    // thread (none could be started) the bytes are written at once.
    void start(std::span<const std::uint8_t> bytes);

    // Waits for the write handed on last: nothing, or the system's error text.
    [[nodiscard]] std::expected<void, std::string> wait();

private:
    void run();

    int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::span<const std::uint8_t> pending_;
    bool has_work_ = false;
    bool busy_ = false;
    bool stop_ = false;
    bool inline_only_ = false;
    std::expected<void, std::string> result_;
    std::thread thread_;
};

}  // namespace tarvo::engine
