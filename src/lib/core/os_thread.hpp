#pragma once
// Operating-system threads with a chosen stack size. Every such thread of the program is
// created through one replaceable function, so that a test can make the creation fail.

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace tarvo {

using ThreadCreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// pthread_create, unless a test has put another function in its place.
[[nodiscard]] ThreadCreateFunction thread_create_function() noexcept;

// Puts `create` in place (nullptr: pthread_create again) and gives the one it replaced.
ThreadCreateFunction replace_thread_create_function(ThreadCreateFunction create) noexcept;

// Runs `body` on a new detached thread with a stack of `stack_bytes`. Gives 0, or the
// system's error code when no thread was started (`body` has then been released unrun).
[[nodiscard]] int start_detached_thread(std::size_t stack_bytes, std::function<void()> body);

}  // namespace tarvo
