/*
 * Makes tokens of the form prefix_pid_stamp, where the stamp is wall-clock nanoseconds forced to
 * rise strictly across all calls in the process.
 */
#include "core/tokens.hpp"

#include <unistd.h>

#include <atomic>
#include <ctime>
#include <string>

namespace tarvo {

std::uint64_t unix_nanoseconds_now() {
    timespec ts{};
    // A failing clock or a time before 1970 gives 0, which unique_stamp turns into last + 1.
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

namespace {
std::atomic<std::uint64_t> g_last_stamp{0};

std::uint64_t unique_stamp() {
    const std::uint64_t now = unix_nanoseconds_now();
    std::uint64_t last = g_last_stamp.load(std::memory_order_relaxed);
    std::uint64_t next = 0;
    do {
        // With now = 100 and last = 100 the stamp is 101; a failed exchange reloads last and tries
        // again.
        next = now > last ? now : last + 1;
    } while (!g_last_stamp.compare_exchange_weak(last, next, std::memory_order_relaxed));
    return next;
}
}  // namespace

std::string make_token(std::string_view prefix) {
    std::string token(prefix);
    token += '_';
    token += std::to_string(static_cast<long long>(::getpid()));
    token += '_';
    token += std::to_string(unique_stamp());
    return token;
}

}  // namespace tarvo
