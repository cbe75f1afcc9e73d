#pragma once
// The one way onto the GTK main thread. Everything that touches GTK, GIO dialogs or WebKit
// from another thread goes through here.

#include <functional>
#include <future>
#include <type_traits>

namespace tarvo::platform::linux_gtk {

// Queues `fn` on the default main context (or runs it at once when already on the main
// thread). Never blocks.
void post_to_main(std::function<void()> fn);

// True on the thread that owns the default main context.
[[nodiscard]] bool on_main_thread();

// Runs `fn` on the main thread and waits for its result. Exceptions travel back to the
// caller. Must not be called from the main thread while holding something `fn` needs.
template <class F>
auto call_on_main(F&& fn) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (on_main_thread()) {
        return fn();
    }
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
    std::future<R> result = task->get_future();
    post_to_main([task] { (*task)(); });
    return result.get();
}

}  // namespace tarvo::platform::linux_gtk
