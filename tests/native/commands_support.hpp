/*
 * Gives each command test a fresh temporary folder set as both USERPROFILE and HOME, plus a
 * CommandEnv wired to a recording event sink, scripted file dialogs, a recording opener, a task
 * pool and a new LargeFileState. A test calls a command by name through dispatch_app_command with
 * a RecordingResponder as the reply, then blocks until that reply settles or kAnswerTimeout
 * passes. Answer records what the page would receive: resolved with compact JSON text, or rejected
 * with an error text. The pick helper queues paths in the scripted open dialog and hands back the
 * tokens of the records answered. ScopedEnv and the fixture's destructor restore the environment
 * and remove the temporary folder after each test.
 */
#pragma once
// What the command tests share: a fresh profile folder, a recording reply, an event sink
// and a dispatcher wired to scripted platform services.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatch.hpp"
#include "commands/growing_task_pool.hpp"
#include "core/event_sink.hpp"
#include "core/large_file_state.hpp"
#include "platform/scripted.hpp"

namespace tarvo::testing {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Upper bound for any single wait on a reply; a command that never answers fails the test after
// this long rather than hanging it.
inline constexpr auto kAnswerTimeout = 20s;

// One invocation's answer as the page would see it.
struct Answer {
    // Tells which of the two text fields holds the outcome; the other stays empty.
    bool resolved = false;
    std::string value;  // the compact JSON text of a resolved call
    std::string error;  // the rejection text

    // Meant only for resolved answers; on a rejection value is empty and nlohmann's parse throws.
    [[nodiscard]] json json_value() const { return json::parse(value); }
};

// Lets gtest failure messages print an answer as "resolved <json>" or "rejected "<text>"".
inline std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << (a.resolved ? "resolved " + a.value : "rejected \"" + a.error + "\"");
}

// Stores every settlement in arrival order, so a command that answers twice leaves two entries for
// answer_count to show.
class RecordingResponder final : public commands::Responder {
public:
    // dump() with no indent gives compact JSON, so tests can compare value as exact text.
    void resolve(const json& value) override { settle(Answer{true, value.dump(), {}}); }
    void reject(const std::string& error) override { settle(Answer{false, {}, error}); }
    // Keeps the command's own JSON text as given, without parsing or re-serialising it.
    void resolve_json_text(const std::string& text) override { settle(Answer{true, text, {}}); }

    // Returns only the first answer; the predicate guards against spurious wakeups, and nullopt
    // means nothing arrived within the timeout.
    [[nodiscard]] std::optional<Answer> wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        if (!settled_.wait_for(lock, timeout, [&] { return !answers_.empty(); })) return std::nullopt;
        return answers_.front();
    }
    [[nodiscard]] bool answered() {
        std::lock_guard lock(mutex_);
        return !answers_.empty();
    }
    [[nodiscard]] std::size_t answer_count() {
        std::lock_guard lock(mutex_);
        return answers_.size();
    }

private:
    // The vector is changed under the lock, and the notification follows after the lock is
    // released.
    void settle(Answer answer) {
        {
            std::lock_guard lock(mutex_);
            answers_.push_back(std::move(answer));
        }
        settled_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable settled_;
    std::vector<Answer> answers_;
};

class RecordingSink final : public EventSink {
public:
    struct Event {
        std::string name;
        json payload;
    };
    // Each payload is parsed as JSON on arrival, so wait_for_end can read its jobId and state
    // fields.
    void emit(std::string_view event, const std::string& payload) override {
        {
            std::lock_guard lock(mutex_);
            events_.push_back({std::string(event), json::parse(payload)});
        }
        changed_.notify_all();
    }
    // The events of one job, once it has sent its end event ("done" or "error").
    [[nodiscard]] std::optional<std::vector<Event>> wait_for_end(const std::string& job_id,
                                                                 std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        std::vector<Event> of_job;
        // Each wakeup rebuilds the job's event list from scratch; the job counts as ended when its
        // latest event has any state other than "running", including an event that has no state
        // field.
        const bool ended = changed_.wait_for(lock, timeout, [&] {
            of_job.clear();
            for (const Event& e : events_) {
                if (e.payload.value("jobId", "") == job_id) of_job.push_back(e);
            }
            return !of_job.empty() && of_job.back().payload.value("state", "") != "running";
        });
        if (!ended) return std::nullopt;
        return of_job;
    }
    [[nodiscard]] std::size_t count() {
        std::lock_guard lock(mutex_);
        return events_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// Sets an environment variable for the scope, or removes it; the old value comes back.
class ScopedEnv {
public:
    // The old value is read before anything changes, so the destructor can put it back; nullopt
    // removes the variable for this scope.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Restores the saved value, or removes the variable if it was unset when the scope began.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// mkdtemp swaps the trailing XXXXXX in place for a unique suffix and creates the folder; failure
// throws so the fixture never runs on a path that does not exist.
inline fs::path make_temp_dir() {
    std::string pattern = (fs::temp_directory_path() / "tarvo-commands-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return fs::path(pattern);
}

// Binary mode keeps each byte as it is; an existing file is truncated first.
inline void write_file(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry below `root`, relative to it, sorted.
inline std::vector<std::string> tree_of(const fs::path& root) {
    std::vector<std::string> entries;
    if (!fs::exists(root)) return entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        entries.push_back(fs::relative(entry.path(), root).string());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Takes the lock and throws while the guard is still alive, then swallows the exception; the tests
// that call this expect every later user of the state to report it as poisoned.
template <class T>
void poison(PoisonableMutex<T>& mutex) {
    try {
        auto guard = mutex.lock();
        throw std::runtime_error("holder fails");
    } catch (const std::runtime_error&) {
    }
}

// A fresh profile folder (USERPROFILE) and a dispatcher over scripted platform services.
class CommandsTest : public ::testing::Test {
protected:
    // Members start in declaration order, so profile_ exists before both ScopedEnv members point
    // USERPROFILE and HOME at it.
    CommandsTest()
        : profile_(make_temp_dir()),
          user_profile_("USERPROFILE", profile_.string()),
          home_("HOME", profile_.string()) {
        env_.app = sink_;
        env_.state = LargeFileState::create();
        env_.dialogs = dialogs_;
        env_.opener = opener_;
        env_.pool = pool_;
    }
    // The folder is removed first; the ScopedEnv members restore the environment afterwards, when
    // the members are destroyed.
    ~CommandsTest() override {
        std::error_code ignored;
        fs::remove_all(profile_, ignored);
    }

    // Dispatches and hands back the reply to wait on; fails the test for an unknown name.
    std::shared_ptr<RecordingResponder> start(const std::string& name, json args) {
        auto reply = std::make_shared<RecordingResponder>();
        const bool taken = commands::dispatch_app_command(env_, {name, std::move(args), reply});
        EXPECT_TRUE(taken) << name;
        return reply;
    }
    // args stays null and the raw JSON text travels in args_text, so the command receives its
    // arguments unparsed.
    std::shared_ptr<RecordingResponder> start_text(const std::string& name, std::string text) {
        auto reply = std::make_shared<RecordingResponder>();
        commands::Invocation invocation{name, json(), reply};
        invocation.args_text = std::move(text);
        const bool taken = commands::dispatch_app_command(env_, std::move(invocation));
        EXPECT_TRUE(taken) << name;
        return reply;
    }

    // On timeout, returns a rejection with "<no answer>" so the caller's own checks fail too
    // instead of reading an empty answer.
    static Answer wait(const std::shared_ptr<RecordingResponder>& reply) {
        auto answer = reply->wait(kAnswerTimeout);
        if (!answer) {
            ADD_FAILURE() << "no answer within the time limit";
            return Answer{false, {}, "<no answer>"};
        }
        return *answer;
    }
    Answer call(const std::string& name, json args) { return wait(start(name, std::move(args))); }
    Answer call_text(const std::string& name, std::string text) {
        return wait(start_text(name, std::move(text)));
    }

    // Picks the given paths through the scripted dialog; the tokens in the answer's order.
    std::vector<std::string> pick(const std::vector<fs::path>& paths) {
        std::vector<platform::DialogEntry> entries(paths.begin(), paths.end());
        dialogs_->queue_open(std::move(entries));
        const Answer answer = call("pick_desktop_files", {{"kind", "file"}});
        EXPECT_TRUE(answer.resolved) << answer;
        std::vector<std::string> tokens;
        if (answer.resolved) {
            for (const json& record : answer.json_value()) tokens.push_back(record.at("token"));
        }
        return tokens;
    }

    // The folder save_desktop_file writes into, and the only place the save tests allow new
    // entries under the profile.
    fs::path output_root() const { return profile_ / "Documents" / "Tarvo"; }

    fs::path profile_;
    ScopedEnv user_profile_;
    ScopedEnv home_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    std::shared_ptr<platform::ScriptedFileDialogs> dialogs_ =
        std::make_shared<platform::ScriptedFileDialogs>();
    std::shared_ptr<platform::RecordingOpener> opener_ = std::make_shared<platform::RecordingOpener>();
    std::shared_ptr<commands::GrowingTaskPool> pool_ = std::make_shared<commands::GrowingTaskPool>();
    // Filled in the constructor body, once every shared service above has been created.
    commands::CommandEnv env_;
};

}  // namespace tarvo::testing
