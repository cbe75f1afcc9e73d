/*
 * Tests the large-file job runner: how the mode string picks decryption or encryption, that two
 * jobs started with start_large_file_job run at once, and that the thread it starts is detached
 * with a 2 MiB stack. Each job reports its progress to a shared RecordingSink under its own token.
 * The tests that start background jobs wait for each job's end event, then wait for the job to
 * drop its hold on the sink, and only then check the events, the output folders and the shared
 * LargeFileState. The stack test swaps in a thread-creation hook that records thread attributes,
 * and puts the previous hook back right after the start call.
 */
#include "engine/large_file_job.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/os_thread.hpp"
#include "core/tokens.hpp"
#include "engine_test_support.hpp"

namespace {

using namespace tarvo;
using namespace tarvo::engine;
using namespace tarvo::testing;

TEST(JobThread, OnlyDecryptInAnyAsciiCaseSelectsDecryption) {
    // Matching ignores ASCII case only, so every spelling here must select decryption.
    for (const char* mode : {"decrypt", "DECRYPT", "DeCrYpT", "decrypT"}) EXPECT_TRUE(is_decrypt_mode(mode)) << mode;
    // Near misses must not select decryption: surrounding spaces, extra letters, an embedded NUL
    // (the length-8 string keeps it), a space inside the word, and non-ASCII bytes in place of a
    // letter.
    const std::vector<std::string> others = {"encrypt", "", " decrypt", "decrypt ", "decrypted", "ENCRYPTED",
                                             "d\xD0\xB5" "crypt",  // Cyrillic look-alike
                                             std::string("decrypt\0", 8), "de crypt", "\xC4\x8F" "ecrypt"};
    for (const auto& mode : others) EXPECT_FALSE(is_decrypt_mode(mode)) << mode;
}

// Waits until every job has let go of the sink, so that nothing of them outlives the test.
void wait_until_released(const std::shared_ptr<RecordingSink>& sink) {
    // Jobs run detached, so a job's end event can arrive before its thread drops its copy of the
    // sink. Polling use_count for up to 30 s covers that gap.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (sink.use_count() > 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(sink.use_count(), 1);
}

TEST(JobThread, ModeChoosesTheJob) {
    TempProfile profile;
    auto sink = std::make_shared<RecordingSink>();
    const auto state = LargeFileState::create();
    const fs::path container = profile.dir() / "notes_v3.txt";
    write_file(container, make_fixture({bytes_of("restored")}, {}, derive_v3_key).text());

    // The events are read as soon as this call returns, so the call finishes the whole job first.
    // "DeCrYpT" takes the decrypt path, which reports Opening and writes the file without its _v3
    // suffix into the decrypted folder.
    run_large_file_job({sink, "DeCrYpT", "job_a", input_for(container), "pw", state});
    EXPECT_EQ(event_trail(sink->events_of("job_a")),
              (std::vector<std::string>{"running:Preparing", "running:Opening", "done:Saved"}));
    EXPECT_EQ(text_of(read_file(profile.decrypted() / "notes.txt")), "restored");

    // A trailing space means the mode is not decrypt, so the same container is encrypted again.
    // The trail shows Protecting, and the output is named enc_<stem>_v3.txt, here
    // enc_notes_v3_v3.txt.
    run_large_file_job({sink, "decrypt ", "job_b", input_for(container, "notes_v3.txt"), "pw", state});
    EXPECT_EQ(event_trail(sink->events_of("job_b")),
              (std::vector<std::string>{"running:Preparing", "running:Protecting", "done:Saved"}));
    EXPECT_TRUE(fs::exists(profile.encrypted() / "enc_notes_v3_v3.txt"));
}

TEST(JobThread, TwoJobsRunSideBySide) {
    TempProfile profile;
    auto sink = std::make_shared<RecordingSink>();
    const auto state = LargeFileState::create();
    // Each job holds its first event until the other job has sent its own: only jobs that
    // run at the same time get past this point.
    std::mutex m;
    std::condition_variable cv;
    // preparing counts the jobs that reached their Preparing event. met counts the jobs that saw
    // the other job arrive within 20 s.
    int preparing = 0;
    std::atomic<int> met{0};
    sink->before_record = [&](const RecordedEvent& e) {
        // Only the Preparing event blocks; later events pass straight through.
        if (e.json.value("message", "") != "Preparing") return;
        std::unique_lock lock(m);
        ++preparing;
        cv.notify_all();
        // If the jobs ran one after the other, the first would time out here after 20 s and met
        // would end below 2.
        if (cv.wait_for(lock, std::chrono::seconds(20), [&] { return preparing >= 2; })) ++met;
    };
    const fs::path input = profile.dir() / "in.bin";
    write_file(input, pattern_bytes(3000));
    // Distinct tokens give the two jobs separate event streams in the sink.
    const std::string first = make_token(kJobTokenPrefix);
    const std::string second = make_token(kJobTokenPrefix);
    ASSERT_NE(first, second);
    ASSERT_TRUE(start_large_file_job({sink, "encrypt", first, input_for(input, "in.bin"), "pw", state}));
    ASSERT_TRUE(start_large_file_job({sink, "encrypt", second, input_for(input, "in.bin"), "pw", state}));
    ASSERT_TRUE(sink->wait_for_end(first));
    ASSERT_TRUE(sink->wait_for_end(second));
    wait_until_released(sink);
    EXPECT_EQ(met.load(), 2);
    for (const auto& id : {first, second}) {
        const auto events = sink->events_of(id);
        EXPECT_EQ(event_trail(events),
                  (std::vector<std::string>{"running:Preparing", "running:Protecting", "done:Saved"}));
    }
    // Both jobs write the same input name, so the second output gets the _002 suffix instead of
    // replacing the first.
    EXPECT_EQ(folder_entries(profile.encrypted()), (std::vector<std::string>{"enc_in_v3.txt", "enc_in_v3_002.txt"}));
    auto guard = state.saved_outputs->lock();
    EXPECT_EQ(guard->size(), 2u);
}

// Starts threads as usual, and notes how each was asked for and what stack it really got.
struct ThreadStartRecord {
    // These are static because the hook is a plain function pointer with no object to report to.
    // They are atomic because create runs on the caller's thread and trampoline runs on the new
    // thread.
    static inline std::atomic<std::size_t> asked_stack{0};
    static inline std::atomic<int> detach_state{-1};
    static inline std::atomic<std::size_t> real_stack{0};

    // A heap block that hands the real body and argument to trampoline, which frees it.
    struct Start {
        void* (*body)(void*);
        void* arg;
    };
    static void* trampoline(void* p) {
        // The block is copied before it is deleted, so the body can still be called after the
        // block is gone.
        const Start start = *static_cast<Start*>(p);
        delete static_cast<Start*>(p);
        pthread_attr_t attr;
        // Reads the stack size the running thread really has, which can differ from the size that
        // was asked for.
        if (::pthread_getattr_np(::pthread_self(), &attr) == 0) {
            std::size_t size = 0;
            ::pthread_attr_getstacksize(&attr, &size);
            real_stack = size;
            ::pthread_attr_destroy(&attr);
        }
        return start.body(start.arg);
    }
    // Has the same signature as pthread_create. It records the requested stack size and detach
    // state, then starts trampoline in place of body.
    static int create(pthread_t* thread, const pthread_attr_t* attr, void* (*body)(void*), void* arg) {
        std::size_t size = 0;
        int detach = -1;
        ::pthread_attr_getstacksize(attr, &size);
        ::pthread_attr_getdetachstate(attr, &detach);
        asked_stack = size;
        detach_state = detach;
        auto* start = new Start{body, arg};
        const int err = ::pthread_create(thread, attr, &trampoline, start);
        // When pthread_create fails no thread will free start, so it is freed here.
        if (err != 0) delete start;
        return err;
    }
};

TEST(JobThread, RunsDetachedOnATwoMebibyteStack) {
    TempProfile profile;
    auto sink = std::make_shared<RecordingSink>();
    const auto state = LargeFileState::create();
    const fs::path input = profile.dir() / "in.bin";
    write_file(input, pattern_bytes(100));
    // The hook is swapped only around the start call, so later tests create threads the normal
    // way.
    const ThreadCreateFunction previous = replace_thread_create_function(&ThreadStartRecord::create);
    const auto started = start_large_file_job({sink, "encrypt", "job_stack", input_for(input, "in.bin"), "pw", state});
    replace_thread_create_function(previous);
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(sink->wait_for_end("job_stack"));
    wait_until_released(sink);
    EXPECT_EQ(event_trail(sink->events_of("job_stack")).back(), "done:Saved");
    // 2 * 1024 * 1024 = 2097152 bytes, both as asked for and as really granted.
    EXPECT_EQ(ThreadStartRecord::asked_stack.load(), 2u * 1024 * 1024);
    EXPECT_EQ(ThreadStartRecord::detach_state.load(), PTHREAD_CREATE_DETACHED);
    EXPECT_EQ(ThreadStartRecord::real_stack.load(), 2u * 1024 * 1024);
}

}  // namespace
