/*
 * Tests for the core helpers: token making, the profile directory lookup from environment
 * variables, the text built for OS error codes, a mutex that turns poisoned when a holder's scope
 * ends by exception, and the shared maps of large-file state. The tests do not depend on each
 * other. The UserProfile test is the one exception in spirit: it changes process-wide environment
 * variables and puts the old values back at its end.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/environment.hpp"
#include "core/large_file_state.hpp"
#include "core/system_error.hpp"
#include "core/tokens.hpp"

namespace tarvo {
namespace {

TEST(Tokens, FormIsPrefixPidAndNanoseconds) {
    const std::string token = make_token(kJobTokenPrefix);
    // The regex spells out the prefix literally, then requires the process id and a number with no
    // leading zero.
    const std::regex form("desktop_job_" + std::to_string(::getpid()) + "_[1-9][0-9]*");
    EXPECT_TRUE(std::regex_match(token, form)) << token;
}

TEST(Tokens, UniqueAcrossThreadsEvenWithinOneClockTick) {
    // 4 threads times 2000 tokens gives 8000 tokens, and the set must hold 8000 distinct strings,
    // so tokens made on one clock reading must still differ.
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread pushes only into its own made[t], so the outer vector needs no lock.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) made[t].push_back(make_token(kFileTokenPrefix));
        });
    }
    for (auto& th : threads) th.join();
    std::set<std::string> all;
    for (const auto& list : made) all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
}

TEST(UserProfile, UserProfileThenHomeAndEmptyCountsAsUnset) {
    struct Case {
        const char* userprofile;
        const char* home;
        std::optional<std::string> expected;
    };
    // USERPROFILE wins over HOME, an empty value counts as unset, and with neither variable set
    // the result is nullopt.
    const Case cases[] = {
        {"/u", "/h", "/u"},
        {nullptr, "/h", "/h"},
        {"", "/h", "/h"},
        {"", "", std::nullopt},
        {nullptr, nullptr, std::nullopt},
    };
    auto set = [](const char* name, const char* value) {
        if (value) ::setenv(name, value, 1); else ::unsetenv(name);
    };
    // Later setenv calls may overwrite what getenv returned, so the old values are copied into
    // optionals before the loop.
    const char* old_up = std::getenv("USERPROFILE");
    const char* old_home = std::getenv("HOME");
    const std::optional<std::string> keep_up = old_up ? std::optional<std::string>(old_up) : std::nullopt;
    const std::optional<std::string> keep_home = old_home ? std::optional<std::string>(old_home) : std::nullopt;
    for (const Case& c : cases) {
        set("USERPROFILE", c.userprofile);
        set("HOME", c.home);
        const auto dir = user_profile_dir();
        EXPECT_EQ(dir ? std::optional<std::string>(dir->string()) : std::nullopt, c.expected)
            << (c.userprofile ? c.userprofile : "(unset)") << " / " << (c.home ? c.home : "(unset)");
    }
    set("USERPROFILE", keep_up ? keep_up->c_str() : nullptr);
    set("HOME", keep_home ? keep_home->c_str() : nullptr);
}

TEST(SystemError, MessageThenOsErrorCode) {
    // The expected text is the system message followed by "(os error N)" with the numeric code.
    EXPECT_EQ(system_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(system_error_text(EACCES), "Permission denied (os error 13)");
}

TEST(PoisonableMutex, ExceptionWhileHoldingPoisonsForGood) {
    PoisonableMutex<int> m(1);
    {
        auto g = m.lock();
        EXPECT_FALSE(g.poisoned());
        *g = 2;
    }
    EXPECT_FALSE(m.is_poisoned());
    // The guard is destroyed while the exception unwinds through its scope, and that is what marks
    // the mutex poisoned.
    EXPECT_THROW(
        {
            auto g = m.lock();
            throw std::runtime_error("holder fails");
        },
        std::runtime_error);
    EXPECT_TRUE(m.is_poisoned());
    // Locking still succeeds after poisoning. The guard reports poisoned, and the value written
    // before the failure (2) is kept.
    auto g = m.lock();
    EXPECT_TRUE(g.poisoned());
    EXPECT_EQ(*g, 2);  // the value is still reachable
}

TEST(PoisonableMutex, LockTakenDuringUnwindingOfAnotherExceptionDoesNotPoison) {
    PoisonableMutex<int> m(0);
    // This destructor runs during unwinding of an exception thrown before the lock was taken. Its
    // guard is released normally inside the destructor, and the test expects that not to poison.
    struct TakesLockInDestructor {
        PoisonableMutex<int>* m;
        ~TakesLockInDestructor() { auto g = m->lock(); *g += 1; }
    };
    try {
        TakesLockInDestructor t{&m};
        throw std::runtime_error("unrelated");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(m.is_poisoned());
}

// Copies share both maps through pointers, so an entry added through a and one added through b are
// each seen by the other copy. The last check shows the two maps are separate objects.
TEST(LargeFileState, CopiesShareBothMaps) {
    LargeFileState a = LargeFileState::create();
    LargeFileState b = a;
    a.large_inputs->lock()->emplace("t", LargeInput{"/x", "x", "text/plain", 3});
    b.saved_outputs->lock()->emplace("o", "/y");
    EXPECT_EQ(b.large_inputs->lock()->at("t").size, 3u);
    EXPECT_EQ(a.saved_outputs->lock()->at("o"), "/y");
    EXPECT_NE(static_cast<void*>(a.large_inputs.get()), static_cast<void*>(a.saved_outputs.get()));
}

}  // namespace
}  // namespace tarvo
