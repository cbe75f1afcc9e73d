#pragma once
#include <functional>

namespace tarvo::commands {

// The shell's asynchronous task pool: every command invocation runs as one task. A task
// that blocks (a dialog waiting for the user) must never keep another task from starting.
class TaskPool {
public:
    virtual ~TaskPool() = default;
    virtual void spawn(std::function<void()> task) = 0;
};

}  // namespace tarvo::commands
