// Starting large-file jobs from picked tokens.

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <regex>
#include <string>
#include <vector>

#include "commands_support.hpp"
#include "core/os_thread.hpp"
#include "core/system_error.hpp"

namespace tarvo::testing {
namespace {

// Upper bound on how long events_of waits for a job's final event.
constexpr auto kJobTimeout = 60s;

class JobTest : public CommandsTest {
protected:
    // Sends the three parameters process_desktop_large_file reads and returns the answer, which is
    // the job id on success.
    Answer start_job(const std::string& token, const std::string& password, const std::string& mode) {
        return call("process_desktop_large_file", {{"token", token}, {"password", password}, {"mode", mode}});
    }
    // The job's events once it ended; fails the test when it does not end.
    std::vector<RecordingSink::Event> events_of(const Answer& started) {
        EXPECT_TRUE(started.resolved) << started;
        // An empty result makes the callers' ASSERT_FALSE(events.empty()) stop the test without
        // reading events that are not there.
        if (!started.resolved) return {};
        // The job id from the answer is the key the sink waits on for that job's end event.
        auto events = sink_->wait_for_end(started.json_value(), kJobTimeout);
        EXPECT_TRUE(events) << "the job did not end";
        return events.value_or(std::vector<RecordingSink::Event>{});
    }
};

TEST_F(JobTest, AnswersAJobIdAndTheJobRunsOnACopyOfThePick) {
    const fs::path file = profile_ / "plain.bin";
    write_file(file, "secret content");
    const std::string token = pick({file}).at(0);

    const Answer started = start_job(token, "pw", "encrypt");
    ASSERT_TRUE(started.resolved) << started;
    // Job ids take the form desktop_job_<process id>_<digits>.
    EXPECT_TRUE(std::regex_match(started.json_value().get<std::string>(),
                                 std::regex("desktop_job_" + std::to_string(::getpid()) + "_[0-9]+")))
        << started;
    const auto events = events_of(started);
    ASSERT_FALSE(events.empty());
    for (const auto& e : events) EXPECT_EQ(e.name, "tarvo_large_file_progress");
    const json& end = events.back().payload;
    EXPECT_EQ(end.at("state"), "done") << end.dump();
    // A total of 14 is the byte length of "secret content", the file that was picked.
    EXPECT_EQ(end.at("total"), 14);
    const std::string output_token = end.at("outputToken");
    EXPECT_TRUE(env_.state.saved_outputs->lock()->contains(output_token))
        << "the job registers in the shared map it was given";
    EXPECT_TRUE(env_.state.large_inputs->lock()->contains(token)) << "the pick stays usable";
}

TEST_F(JobTest, ModeAndPasswordArePassedOnUnchanged) {
    const fs::path original = profile_ / "photo.png";
    write_file(original, std::string("\x89PNG\r\n\x1A\n", 8) + std::string(1000, 'p'));
    const std::string plain = pick({original}).at(0);

    // Empty and blank passwords, and any mode but "decrypt", start encryption jobs.
    std::vector<fs::path> containers;
    // Three encryption jobs run on one pick. Each container path is looked up in saved_outputs by
    // the outputToken from the job's final event.
    for (const auto& [password, mode] : std::vector<std::pair<std::string, std::string>>{
             {"", "encrypt"}, {"   ", ""}, {"pw", "anything"}}) {
        const auto events = events_of(start_job(plain, password, mode));
        ASSERT_FALSE(events.empty());
        ASSERT_EQ(events.back().payload.at("state"), "done") << events.back().payload.dump();
        containers.push_back(env_.state.saved_outputs->lock()->at(events.back().payload.at("outputToken")));
    }
    EXPECT_EQ(containers[0].parent_path(), output_root() / "encrypted");

    // "decrypt" in any letter case opens them again, with the password each was made with.
    const std::vector<std::string> tokens = pick(containers);
    const std::vector<std::pair<std::string, std::string>> openings = {
        {"", "DECRYPT"}, {"   ", "Decrypt"}, {"pw", "decrypt"}};
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const auto events = events_of(start_job(tokens[i], openings[i].first, openings[i].second));
        ASSERT_FALSE(events.empty());
        const json& end = events.back().payload;
        ASSERT_EQ(end.at("state"), "done") << end.dump();
        const fs::path restored = env_.state.saved_outputs->lock()->at(end.at("outputToken"));
        EXPECT_EQ(restored.parent_path(), output_root() / "decrypted");
        // Decryption gives back the original file byte for byte.
        EXPECT_EQ(read_file(restored), read_file(original));
    }
}

TEST_F(JobTest, UnknownTokensStartNothing) {
    const fs::path file = profile_ / "f.txt";
    write_file(file, "f");
    const std::string token = pick({file}).at(0);
    (*env_.state.saved_outputs->lock())["desktop_output_1_2"] = file;
    // Each candidate misses by a little: empty, a trailing space, the first seven characters
    // replaced by "DESKTOP", a token that lives only in saved_outputs, and an invented file token.
    for (const std::string& other : {std::string(), token + " ", "DESKTOP" + token.substr(7),
                                     std::string("desktop_output_1_2"), std::string("desktop_file_1_2")}) {
        EXPECT_EQ(start_job(other, "pw", "encrypt").error, "Large file not found") << other;
    }
    // The pause gives a wrongly started job time to emit an event before the count is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sink_->count(), 0U) << "no job ran";
}

TEST_F(JobTest, PoisonedInputsRefuseEveryStart) {
    const fs::path file = profile_ / "f.txt";
    write_file(file, "f");
    const std::string token = pick({file}).at(0);
    // Once large_inputs is poisoned, even an unknown token gets DESKTOP_STATE_LOCK rather than
    // not-found, so the lock is taken before the lookup.
    poison(*env_.state.large_inputs);
    EXPECT_EQ(start_job(token, "pw", "encrypt").error, "DESKTOP_STATE_LOCK");
    EXPECT_EQ(start_job("other", "pw", "encrypt").error, "DESKTOP_STATE_LOCK");
    EXPECT_EQ(sink_->count(), 0U);
}

TEST_F(JobTest, SameTokenTwiceRunsTwoJobs) {
    const fs::path file = profile_ / "twice.txt";
    write_file(file, "twice");
    const std::string token = pick({file}).at(0);
    const Answer first = start_job(token, "pw", "encrypt");
    const Answer second = start_job(token, "pw", "encrypt");
    // One token started twice gives two distinct job ids and two distinct outputs, so a pick is
    // not used up by a job.
    ASSERT_NE(first.value, second.value);
    const auto a = events_of(first);
    const auto b = events_of(second);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(a.back().payload.at("state"), "done");
    EXPECT_EQ(b.back().payload.at("state"), "done");
    EXPECT_NE(a.back().payload.at("outputToken"), b.back().payload.at("outputToken"));
}

TEST_F(JobTest, FileDeletedAfterThePickStillGetsAJobThatReportsTheError) {
    const fs::path file = profile_ / "deleted.txt";
    write_file(file, "soon gone");
    const std::string token = pick({file}).at(0);
    // The file is removed only after the pick. The start still succeeds, and the failure shows
    // only in the events: every event but the last is running, the last is error, and no output is
    // registered.
    fs::remove(file);
    const auto events = events_of(start_job(token, "pw", "encrypt"));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().payload.at("state"), "error");
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].payload.at("state"), "running");
    }
    EXPECT_TRUE(env_.state.saved_outputs->lock()->empty());
}

// A thread start that always fails, in place for the lifetime of the object.
class FailingThreadStart {
public:
    // Installs refuse and keeps the previous function. It resets calls so each instance counts
    // from zero.
    FailingThreadStart() : previous_(replace_thread_create_function(&refuse)) { calls = 0; }
    FailingThreadStart(const FailingThreadStart&) = delete;
    FailingThreadStart& operator=(const FailingThreadStart&) = delete;
    // Restores the previous function, so threads can be created again once the scope ends.
    ~FailingThreadStart() { replace_thread_create_function(previous_); }
    // Counts thread-start attempts while the refusal is in place.
    static inline std::atomic<int> calls{0};

private:
    // Has pthread_create's signature. It reports EAGAIN without creating a thread.
    static int refuse(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
        ++calls;
        return EAGAIN;
    }
    ThreadCreateFunction previous_;
};

TEST_F(JobTest, AThreadThatCannotStartIsAnsweredOnceAndRunsNothing) {
    const fs::path file = profile_ / "plain.txt";
    write_file(file, "plain");
    const std::string token = pick({file}).at(0);
    std::shared_ptr<RecordingResponder> reply;
    {
        // Thread creation fails only inside this block.
        FailingThreadStart failing;
        reply = start("process_desktop_large_file", {{"token", token}, {"password", "pw"}, {"mode", "encrypt"}});
        const Answer answer = wait(reply);
        // The error is DESKTOP_JOB_START followed by the system's text for EAGAIN.
        EXPECT_EQ(answer.error, "DESKTOP_JOB_START: " + system_error_text(EAGAIN)) << answer;
        // Exactly one attempt is made, with no retry.
        EXPECT_EQ(FailingThreadStart::calls.load(), 1);
    }
    // The pause gives a second answer or a late job event time to appear before the counts are
    // checked.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(reply->answer_count(), 1u);
    EXPECT_EQ(sink_->count(), 0U) << "no job ran";
    EXPECT_TRUE(env_.state.saved_outputs->lock()->empty());
    // The output root was never created, so nothing is written before the job thread has started.
    EXPECT_FALSE(fs::exists(output_root())) << "nothing was written";
    // The next start, with threads to be had again, runs as usual.
    const auto events = events_of(start_job(token, "pw", "encrypt"));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().payload.at("state"), "done");
}

}  // namespace
}  // namespace tarvo::testing
