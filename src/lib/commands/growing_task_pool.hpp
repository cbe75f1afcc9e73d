#pragma once
// The task pool the shell runs commands on. A worker that is busy (for instance blocked
// in a dialog until the user closes it) is never waited for: when no worker is idle, a new
// one is started, so every task starts at once.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/task_pool.hpp"

namespace tarvo::commands {

class GrowingTaskPool final : public TaskPool {
public:
    // Starts one worker up front, so a task always has somewhere to run even when the
    // system later refuses to start more threads (it then waits for a worker to free up).
    GrowingTaskPool();
    // Runs what is queued, then joins every worker: tasks still blocked delay it. Must not
    // be destroyed from inside one of its own tasks.
    ~GrowingTaskPool() override;

    GrowingTaskPool(const GrowingTaskPool&) = delete;
    GrowingTaskPool& operator=(const GrowingTaskPool&) = delete;

    void spawn(std::function<void()> task) override;

    [[nodiscard]] std::size_t worker_count() const;

private:
    void work();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> workers_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace tarvo::commands
