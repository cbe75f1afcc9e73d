/*
 * Starts detached pthreads with a requested stack size, creating them through a function pointer
 * kept in an atomic so that it can be swapped. The body moves to the heap, and run_body takes
 * ownership of it and destroys it after running; on any failure, the unique_ptr that still owns it
 * frees it unrun.
 */
#include "core/os_thread.hpp"

#include <atomic>
#include <memory>

namespace tarvo {

namespace {

std::atomic<ThreadCreateFunction> g_create{&::pthread_create};

void* run_body(void* arg) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return nullptr;
}

}  // namespace

ThreadCreateFunction thread_create_function() noexcept { return g_create.load(); }

ThreadCreateFunction replace_thread_create_function(ThreadCreateFunction create) noexcept {
    // nullptr maps back to pthread_create, so g_create never holds a null pointer.
    return g_create.exchange(create != nullptr ? create : &::pthread_create);
}

int start_detached_thread(std::size_t stack_bytes, std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_attr_t attr;
    if (const int err = ::pthread_attr_init(&attr); err != 0) return err;
    int err = ::pthread_attr_setstacksize(&attr, stack_bytes);
    if (err == 0) err = ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (err == 0) err = thread_create_function()(&thread, &attr, &run_body, owned.get());
    ::pthread_attr_destroy(&attr);
    if (err != 0) return err;
    owned.release();  // the thread owns it now
    return 0;
}

}  // namespace tarvo
