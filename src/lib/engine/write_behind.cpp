/*
 * Hands a span from the caller to one helper thread through a single slot guarded by mutex_.
 * start() fills pending_ and sets has_work_, run() writes the span outside the lock and stores
 * result_, and wait() blocks until neither has_work_ nor busy_ is set, then returns result_ and
 * clears it.
 */
#include "engine/write_behind.hpp"

#include <system_error>

#include "storage/file_handle.hpp"

namespace tarvo::engine {

WriteBehind::~WriteBehind() {
    (void)wait();
    {
        std::lock_guard lock(mutex_);
        // Set only after wait() has drained any handed-on write, so run() wakes with has_work_
        // false and returns.
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void WriteBehind::start(std::span<const std::uint8_t> bytes) {
    if (!thread_.joinable() && !inline_only_) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            inline_only_ = true;  // no second thread: the job still works, only slower
        }
    }
    if (inline_only_) {
        result_ = storage::write_all(fd_, bytes);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        pending_ = bytes;
        has_work_ = true;
    }
    changed_.notify_all();
}

std::expected<void, std::string> WriteBehind::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !has_work_ && !busy_; });
    auto result = std::move(result_);
    result_ = {};
    return result;
}

void WriteBehind::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return has_work_ || stop_; });
        if (!has_work_) return;  // stopped with nothing left to write
        const auto bytes = pending_;
        has_work_ = false;
        busy_ = true;
        // busy_ keeps wait() blocked while the write runs unlocked, because has_work_ is already
        // false by then.
        lock.unlock();
        auto result = storage::write_all(fd_, bytes);
        lock.lock();
        busy_ = false;
        result_ = std::move(result);
        changed_.notify_all();
    }
}

}  // namespace tarvo::engine
