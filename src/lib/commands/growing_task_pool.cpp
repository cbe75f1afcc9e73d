#include "commands/growing_task_pool.hpp"

#include <system_error>
#include <utility>

namespace tarvo::commands {

GrowingTaskPool::GrowingTaskPool() {
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this] { work(); });
}

GrowingTaskPool::~GrowingTaskPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void GrowingTaskPool::spawn(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(task));
    // Each queued task needs its own idle worker; a worker that was woken but has not yet
    // taken its task still counts as idle, so the comparison stays exact.
    if (idle_ >= queue_.size()) {
        lock.unlock();
        wake_.notify_one();
        return;
    }
    try {
        workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // No new thread: the task waits for the next worker that finishes.
    }
}

std::size_t GrowingTaskPool::worker_count() const {
    std::lock_guard lock(mutex_);
    return workers_.size();
}

void GrowingTaskPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (queue_.empty() && !stopping_) {
            ++idle_;
            wake_.wait(lock);
            --idle_;
        }
        if (queue_.empty()) return;  // stopping, and nothing left to run
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // release what the task captured before waiting again
        lock.lock();
    }
}

}  // namespace tarvo::commands
