// Start-up when the context thread cannot be started: the one message and exit code 101.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>

#include "core/os_thread.hpp"
#include "shell/asset_table.hpp"
#include "shell/run.hpp"

namespace tarvo::shell {
namespace {

int refuse_thread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

[[noreturn]] void start_without_threads() {
    replace_thread_create_function(&refuse_thread);
    char name[] = "tarvo";
    char* argv[] = {name, nullptr};
    run(1, argv);
}

TEST(ShellStartup, ContextThreadThatCannotStartIsFatal) {
    const ThreadCreateFunction previous = replace_thread_create_function(&refuse_thread);
    auto built = build_app_context_on_thread(compiled_asset_table());
    replace_thread_create_function(previous);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "unable to create thread with 8MiB stack");

    // The whole start-up in a child process: it stops there, before any window.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(start_without_threads(), ::testing::ExitedWithCode(101),
                "^tarvo: unable to create thread with 8MiB stack\n$");
}

}  // namespace
}  // namespace tarvo::shell
