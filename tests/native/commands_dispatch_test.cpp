// The dispatcher: which names it takes, how parameters are read and rejected, and that
// commands never wait for each other.

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "commands/payload.hpp"
#include "commands_support.hpp"

namespace tarvo::testing {
namespace {

// The full set of names the dispatcher must take. The first test walks it, and the second test
// uses near-misses of these names to show that matching is exact.
const std::vector<std::string> kEightCommands = {
    "process_desktop_large_file", "pick_desktop_files",        "save_desktop_file",
    "save_as_dialog",             "open_desktop_large_input",  "open_desktop_saved_output",
    "open_desktop_output_folder", "desktop_saved_output_path",
};

using DispatchTest = CommandsTest;

// Each command is started with an empty object, so each one rejects it for a missing required key.
// After a pause the responder must still hold exactly one answer, which shows that no command
// answers a second time after its rejection.
TEST_F(DispatchTest, TakesEachOfTheEightNamesAndAnswersOnce) {
    for (const std::string& name : kEightCommands) {
        auto reply = start(name, json::object());
        const Answer answer = wait(reply);
        EXPECT_FALSE(answer.resolved) << name << ": an empty payload lacks a required key";
        // The 20 ms pause gives a second answer, if one were sent from another thread, time to
        // arrive before the count is read.
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(reply->answer_count(), 1U) << name;
    }
}

TEST_F(DispatchTest, AnyOtherNameIsNotTakenAndNothingRuns) {
    // Near-misses of real names: other letter case, spaces at either end, hyphens, a dropped
    // letter, an empty name, another command system's name, a trailing newline, and an embedded
    // NUL. The NUL case is built with an explicit length of 19, so the terminator stays inside the
    // string instead of ending it.
    const std::vector<std::string> others = {
        "Pick_desktop_files",   "PICK_DESKTOP_FILES",  "pick_desktop_files ",
        " pick_desktop_files",  "pick-desktop-files",  "pick_desktop_file",
        "",                     "plugin:dialog|open",  "save_desktop_file\n",
        std::string("pick_desktop_files\0", 19),
    };
    // An empty pick result is queued. If any near-miss were routed to the picker, a dialog would
    // be shown and the count checked after the loop would not be zero.
    dialogs_->queue_open(std::vector<platform::DialogEntry>{});
    for (const std::string& name : others) {
        auto reply = std::make_shared<RecordingResponder>();
        // The payload carries a valid kind, so a false return can only mean the name was not
        // taken, not that its arguments failed.
        EXPECT_FALSE(commands::dispatch_app_command(env_, {name, {{"kind", "file"}}, reply})) << name;
        // The reply is given 50 ms to receive an answer, and it must receive none.
        EXPECT_FALSE(reply->wait(50ms)) << "the caller answers an unknown name, not the dispatcher";
    }
    EXPECT_EQ(dialogs_->dialogs_shown(), 0U);
    // The not-found text is built on its own and quotes the name exactly as given, letter case
    // included.
    EXPECT_EQ(commands::command_not_found_text("Pick_desktop_files"),
              "Command Pick_desktop_files not found");
}

// The payload is given both as a parsed value and as JSON text: the two readers must agree.
struct ArgumentCase {
    // Name of the command to start.
    std::string command;
    // Sent as is through start_text, or first parsed with json::parse and sent through start.
    std::string payload;  // JSON text
    // The exact rejection text expected. It names the parameter, the command and the reason.
    std::string error;
};

// GoogleTest finds this overload and prints a parameter as its command and payload rather than as
// raw object bytes.
void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.command << " " << c.payload; }

// Each parameter pairs a case with a flag. True sends the payload as JSON text and false sends it
// as a parsed value, so every case goes through both readers.
class ArgumentErrors : public CommandsTest,
                       public ::testing::WithParamInterface<std::tuple<ArgumentCase, bool>> {};

TEST_P(ArgumentErrors, FirstFailingParameterIsNamedAndNothingIsTouched) {
    const auto& [c, as_text] = GetParam();
    // A pick and a save result are queued and the profile tree is recorded. Any dialog, write or
    // open reached before the parameters were checked then shows up in the checks after the block.
    dialogs_->queue_open(std::vector<platform::DialogEntry>{});
    dialogs_->queue_save(platform::DialogEntry{profile_ / "chosen.bin"});
    const auto before = tree_of(profile_);

    std::shared_ptr<RecordingResponder> reply;
    {
        // Both maps stay locked: a command that took a lock before its parameters would hang.
        auto inputs = env_.state.large_inputs->lock();
        auto outputs = env_.state.saved_outputs->lock();
        // The command is started while both map locks are held by this thread.
        reply = as_text ? start_text(c.command, c.payload) : start(c.command, json::parse(c.payload));
        // The wait is bounded by kAnswerTimeout, so a command stuck on a map lock becomes a failed
        // assertion rather than a hung test.
        const auto answer = reply->wait(kAnswerTimeout);
        ASSERT_TRUE(answer) << "no answer while the maps were locked";
        EXPECT_FALSE(answer->resolved);
        EXPECT_EQ(answer->error, c.error);
    }
    // These checks run after the locks are released: no dialog shown, nothing opened, the profile
    // tree unchanged and no event emitted.
    EXPECT_EQ(dialogs_->dialogs_shown(), 0U);
    EXPECT_TRUE(opener_->opened().empty());
    EXPECT_EQ(tree_of(profile_), before);
    EXPECT_EQ(sink_->count(), 0U);
}

// The expected texts fix the order of checks. process_desktop_large_file reads token, then
// password, then mode, so {"token":5,"password":null,"mode":7} names only token. Keys match
// case-sensitively, so "Token" counts as missing. A payload that is not an object (an array, a
// string, null or 17) reports its first required key as missing. For bytes, the index of the first
// bad element is given: [1,2,1.5] fails at index 2. A bad bytes list is reported before bad name
// and category values.
const ArgumentCase kArgumentCases[] = {
    // Missing keys, keys in another letter case, and payloads that are not objects.
    {"process_desktop_large_file", R"({})",
     "Invalid argument 'token' for command 'process_desktop_large_file': the required key is missing"},
    {"process_desktop_large_file", R"({"Token":"desktop_file_1_2","password":"p","mode":"encrypt"})",
     "Invalid argument 'token' for command 'process_desktop_large_file': the required key is missing"},
    {"process_desktop_large_file", R"({"token":"t","mode":"encrypt"})",
     "Invalid argument 'password' for command 'process_desktop_large_file': the required key is missing"},
    {"process_desktop_large_file", R"({"token":"t","password":""})",
     "Invalid argument 'mode' for command 'process_desktop_large_file': the required key is missing"},
    {"pick_desktop_files", R"([])",
     "Invalid argument 'kind' for command 'pick_desktop_files': the required key is missing"},
    {"pick_desktop_files", R"("photo")",
     "Invalid argument 'kind' for command 'pick_desktop_files': the required key is missing"},
    {"open_desktop_output_folder", R"(null)",
     "Invalid argument 'category' for command 'open_desktop_output_folder': the required key is missing"},
    {"open_desktop_output_folder", R"({})",
     "Invalid argument 'category' for command 'open_desktop_output_folder': the required key is missing"},
    {"save_desktop_file", R"(17)",
     "Invalid argument 'bytes' for command 'save_desktop_file': the required key is missing"},
    // Wrong types, null included; only the first failing parameter counts.
    {"process_desktop_large_file", R"({"token":5,"password":null,"mode":7})",
     "Invalid argument 'token' for command 'process_desktop_large_file': expected a string, found the integer 5"},
    {"process_desktop_large_file", R"({"token":"t","password":null,"mode":"encrypt"})",
     "Invalid argument 'password' for command 'process_desktop_large_file': expected a string, found null"},
    {"pick_desktop_files", R"({"kind":["photo"]})",
     "Invalid argument 'kind' for command 'pick_desktop_files': expected a string, found a list"},
    {"open_desktop_large_input", R"({"token":{"t":1}})",
     "Invalid argument 'token' for command 'open_desktop_large_input': expected a string, found an object"},
    {"open_desktop_saved_output", R"({"token":true})",
     "Invalid argument 'token' for command 'open_desktop_saved_output': expected a string, found the boolean true"},
    {"desktop_saved_output_path", R"({"token":1.5})",
     "Invalid argument 'token' for command 'desktop_saved_output_path': expected a string, found the number 1.5"},
    {"open_desktop_output_folder", R"({"category":null})",
     "Invalid argument 'category' for command 'open_desktop_output_folder': expected a string, found null"},
    // Byte lists.
    {"save_desktop_file", R"({"name":"a.txt","category":"text"})",
     "Invalid argument 'bytes' for command 'save_desktop_file': the required key is missing"},
    {"save_desktop_file", R"({"bytes":null,"name":"a.txt","category":"text"})",
     "Invalid argument 'bytes' for command 'save_desktop_file': expected a list of byte values, found null"},
    {"save_desktop_file", R"({"bytes":"AAE=","name":"a.txt","category":"text"})",
     "Invalid argument 'bytes' for command 'save_desktop_file': expected a list of byte values, found a string"},
    {"save_desktop_file", R"({"bytes":[0,256],"name":"a.txt","category":"text"})",
     "Invalid argument 'bytes' for command 'save_desktop_file': expected an integer from 0 to 255 at index 1, found the integer 256"},
    {"save_desktop_file", R"({"bytes":[-1],"name":"a.txt","category":"text"})",
     "Invalid argument 'bytes' for command 'save_desktop_file': expected an integer from 0 to 255 at index 0, found the integer -1"},
    {"save_desktop_file", R"({"bytes":[1,2,1.5],"name":"a.txt","category":"text"})",
     "Invalid argument 'bytes' for command 'save_desktop_file': expected an integer from 0 to 255 at index 2, found the number 1.5"},
    {"save_desktop_file", R"({"bytes":[null],"name":"a.txt","category":"text"})",
     "Invalid argument 'bytes' for command 'save_desktop_file': expected an integer from 0 to 255 at index 0, found null"},
    {"save_desktop_file", R"({"bytes":[true],"name":"a.txt","category":"text"})",
     "Invalid argument 'bytes' for command 'save_desktop_file': expected an integer from 0 to 255 at index 0, found the boolean true"},
    {"save_desktop_file", R"({"bytes":["7"],"name":"a.txt","category":"text"})",
     "Invalid argument 'bytes' for command 'save_desktop_file': expected an integer from 0 to 255 at index 0, found a string"},
    {"save_desktop_file", R"({"bytes":[9,[1],{"a":[2]}],"name":"a.txt","category":"text"})",
     "Invalid argument 'bytes' for command 'save_desktop_file': expected an integer from 0 to 255 at index 1, found a list"},
    {"save_desktop_file", R"({"bytes":[256],"name":7,"category":null})",
     "Invalid argument 'bytes' for command 'save_desktop_file': expected an integer from 0 to 255 at index 0, found the integer 256"},
    {"save_desktop_file", R"({"bytes":[1],"name":7,"category":null})",
     "Invalid argument 'name' for command 'save_desktop_file': expected a string, found the integer 7"},
    {"save_desktop_file", R"({"bytes":[1],"name":"a"})",
     "Invalid argument 'category' for command 'save_desktop_file': the required key is missing"},
    {"save_as_dialog", R"({"bytes":[256],"name":"a.txt"})",
     "Invalid argument 'bytes' for command 'save_as_dialog': expected an integer from 0 to 255 at index 0, found the integer 256"},
    {"save_as_dialog", R"({"bytes":[1,2]})",
     "Invalid argument 'name' for command 'save_as_dialog': the required key is missing"},
};

// Combine crosses every case with true and false, so each of the 31 rows runs twice, once for each
// payload reader.
INSTANTIATE_TEST_SUITE_P(Payloads, ArgumentErrors,
                         ::testing::Combine(::testing::ValuesIn(kArgumentCases), ::testing::Bool()));

TEST_F(DispatchTest, RawBytesPayloadIsRejectedForTheFirstKey) {
    // json::binary makes a raw-bytes payload. It is rejected for the first key the command reads,
    // with a message about raw bytes rather than a missing key.
    const Answer answer = call("save_desktop_file", json::binary({1, 2, 3}));
    EXPECT_EQ(answer.error,
              "Invalid argument 'bytes' for command 'save_desktop_file': expected a JSON value for "
              "this key, but the payload is raw bytes");
    // An empty binary payload is rejected the same way, here for pick_desktop_files' first key,
    // kind.
    EXPECT_EQ(call("pick_desktop_files", json::binary({})).error,
              "Invalid argument 'kind' for command 'pick_desktop_files': expected a JSON value for "
              "this key, but the payload is raw bytes");
    EXPECT_EQ(dialogs_->dialogs_shown(), 0U);
}

// Keys that name the app or its state sit in the payload next to the real parameters. The results
// show they are ignored: the registered path is answered, the pick adds one entry to large_inputs,
// and the save writes its bytes under reports.
TEST_F(DispatchTest, InjectedNamesInThePayloadChangeNothing) {
    const fs::path saved = profile_ / "out.bin";
    write_file(saved, "x");
    (*env_.state.saved_outputs->lock())["desktop_output_1_100"] = saved;
    // The noise includes "saved_outputs" as an empty value and "appState" as null. Neither may
    // stand in for the real state.
    const json noise = {{"app", "other"}, {"state", {{"saved_outputs", {}}}}, {"appState", nullptr},
                        {"extra", 1}};

    json args = noise;
    args["token"] = "desktop_output_1_100";
    const Answer path = call("desktop_saved_output_path", args);
    ASSERT_TRUE(path.resolved) << path;
    EXPECT_EQ(path.json_value(), saved.string());

    args = noise;
    args["kind"] = "photo";
    // The pick dialog is given exactly one entry to return.
    dialogs_->queue_open(std::vector<platform::DialogEntry>{saved});
    const Answer picked = call("pick_desktop_files", args);
    ASSERT_TRUE(picked.resolved) << picked;
    EXPECT_EQ(picked.json_value().size(), 1U);
    // Exactly one entry in large_inputs shows that the injected state keys neither replaced the
    // map nor added to it.
    EXPECT_EQ(env_.state.large_inputs->lock()->size(), 1U);

    args = noise;
    // update merges the three save parameters into the noise object. The bytes 104 and 105 are
    // what the file must read back as "hi".
    args.update({{"bytes", {104, 105}}, {"name", "n.txt"}, {"category", "reports"}});
    const Answer written = call("save_desktop_file", args);
    ASSERT_TRUE(written.resolved) << written;
    EXPECT_EQ(read_file(output_root() / "reports" / "n.txt"), "hi");
}

// After state is reset to a default-built LargeFileState, each command names the state parameter
// it uses. pick_desktop_files calls it 'appState' and the token commands call it 'state'.
TEST_F(DispatchTest, UnregisteredStateIsNamedByItsParameter) {
    env_.state = LargeFileState{};
    EXPECT_EQ(call("pick_desktop_files", {{"kind", "file"}}).error,
              "State 'appState' for command 'pick_desktop_files' is not registered");
    for (const char* name : {"process_desktop_large_file", "open_desktop_large_input",
                             "open_desktop_saved_output", "desktop_saved_output_path"}) {
        // One payload serves all four commands. It carries token, password and mode, so argument
        // checks pass and only the state check can fail.
        EXPECT_EQ(call(name, {{"token", "t"}, {"password", ""}, {"mode", ""}}).error,
                  std::string("State 'state' for command '") + name + "' is not registered");
    }
    EXPECT_EQ(dialogs_->dialogs_shown(), 0U);
}

// Null services are reported by name for each command: the dialog service for pick and save-as,
// the opener for the output folder.
TEST_F(DispatchTest, MissingPlatformServicesAreRejectedNotDereferenced) {
    env_.dialogs = nullptr;
    env_.opener = nullptr;
    EXPECT_EQ(call("pick_desktop_files", {{"kind", "file"}}).error,
              "The dialog service for command 'pick_desktop_files' is not registered");
    EXPECT_EQ(call("save_as_dialog", {{"bytes", {1}}, {"name", "a"}}).error,
              "The dialog service for command 'save_as_dialog' is not registered");
    EXPECT_EQ(call("open_desktop_output_folder", {{"category", "text"}}).error,
              "The opener service for command 'open_desktop_output_folder' is not registered");
    // With the pool removed, save_desktop_file is still taken (dispatch returns true). It is
    // answered before dispatch returns, since answered() is checked at once. The error is about
    // the pool, not the missing bytes key, so for this command the pool is checked before the
    // empty payload is read.
    env_.pool = nullptr;
    auto reply = std::make_shared<RecordingResponder>();
    EXPECT_TRUE(commands::dispatch_app_command(env_, {"save_desktop_file", json::object(), reply}));
    ASSERT_TRUE(reply->answered());
    EXPECT_EQ(reply->wait(1ms)->error, "The task pool service for command 'save_desktop_file' is not registered");
}

TEST_F(DispatchTest, ADialogLeftOpenDoesNotHoldUpOtherCommands) {
    const fs::path saved = profile_ / "out.bin";
    write_file(saved, "x");
    (*env_.state.saved_outputs->lock())["desktop_output_1_100"] = saved;

    auto pick_hold = std::make_shared<platform::DialogHold>();
    auto save_hold = std::make_shared<platform::DialogHold>();
    // Both dialogs are queued with a hold and no result. Each stays open until its hold is
    // released and then answers CANCEL.
    dialogs_->queue_open(std::nullopt, pick_hold);
    dialogs_->queue_save(std::nullopt, save_hold);
    auto pick = start("pick_desktop_files", {{"kind", "file"}});
    auto save = start("save_as_dialog", {{"bytes", {1}}, {"name", "a.txt"}});
    // The test waits up to 5 s for two dialogs shown at the same time. If dialogs ran one at a
    // time, the second would never show while the first was held.
    ASSERT_TRUE(dialogs_->wait_until_shown(2, 5s)) << "both dialogs must be open at once";

    // A command that needs no dialog is answered while both dialogs are still open.
    const Answer path = call("desktop_saved_output_path", {{"token", "desktop_output_1_100"}});
    EXPECT_TRUE(path.resolved) << path;
    // The open pick holds no lock on the map it fills.
    EXPECT_EQ(call("open_desktop_large_input", {{"token", "t"}}).error, "DESKTOP_LARGE_INPUT_NOT_FOUND");
    EXPECT_FALSE(pick->answered());
    EXPECT_FALSE(save->answered());

    // The pick is released first. The save must stay unanswered, so each answer depends only on
    // its own dialog.
    pick_hold->release();
    EXPECT_EQ(wait(pick).error, "CANCEL");
    EXPECT_FALSE(save->answered());
    save_hold->release();
    EXPECT_EQ(wait(save).error, "CANCEL");
}

TEST(GrowingTaskPool, RunsEveryTaskAtOnceWhileOthersBlock) {
    // Each task waits until all have started: a pool that ran fewer at once would stall.
    constexpr int kTasks = 24;
    // A default-built pool, given only spawn calls.
    commands::GrowingTaskPool pool;
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int finished = 0;
    for (int i = 0; i < kTasks; ++i) {
        pool.spawn([&] {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            // Each task waits, capped at 10 s, until every task has started. The predicate covers
            // spurious wakeups and the case where the last start happened before this wait.
            changed.wait_for(lock, 10s, [&] { return started == kTasks; });
            ++finished;
            changed.notify_all();
        });
    }
    std::unique_lock lock(mutex);
    // wait_for returns the predicate's value, so this is false if the tasks have not all finished
    // within 15 s.
    EXPECT_TRUE(changed.wait_for(lock, 15s, [&] { return finished == kTasks; }));
    // A task that gave up after 10 s still counts as finished, so the start count is checked as
    // well.
    EXPECT_EQ(started, kTasks);
}

TEST(GrowingTaskPool, ReusesIdleWorkers) {
    commands::GrowingTaskPool pool;
    for (int i = 0; i < 50; ++i) {
        std::promise<void> done;
        pool.spawn([&] { done.set_value(); });
        // Waiting on each future makes every task end before the next spawn, so only one task is
        // ever pending.
        done.get_future().wait();
        std::this_thread::sleep_for(1ms);  // let the worker go back to waiting
    }
    // Over 50 tasks run one after another the worker count stays at two or fewer, so idle workers
    // take new tasks instead of a thread being made per task.
    EXPECT_LE(pool.worker_count(), 2U) << "one task at a time never needs more workers";
}

// The text reader gives the same payload as the library's own parser, apart from a
// top-level "bytes" list, which it turns into bytes.
TEST(PayloadText, AgreesWithTheLibraryParser) {
    // In the cases below, "bytes" is taken only as a key of the top-level object. Nested objects,
    // a top-level array, text inside strings, and lists after it do not count. An escaped key that
    // reads as "bytes" once unescaped does count. A repeated key keeps its later value, as the
    // library parser does, so a later string means no byte list. Whitespace between tokens is
    // allowed.
    const struct {
        const char* text;
        // The byte list that should be extracted, or nullopt when none should be.
        std::optional<std::vector<std::uint8_t>> bytes;
    } cases[] = {
        {R"({"token":"a","nested":{"bytes":[1,2]},"list":[[1],{"x":null}],"n":-3.5})", std::nullopt},
        {R"({"bytes":[0,255,7],"name":"a"})", std::vector<std::uint8_t>{0, 255, 7}},
        {R"({"bytes":[]})", std::vector<std::uint8_t>{}},
        {R"({"bytes":"x","bytes":[4]})", std::vector<std::uint8_t>{4}},  // the later key holds
        {R"({"bytes":[4],"bytes":"x"})", std::nullopt},
        {R"([{"bytes":[1]}])", std::nullopt},
        {R"("text")", std::nullopt},
        {" { \"bytes\" :\n[ 1 ,\t2 ] , \"n\" : { \"x\" : [ \"]\" , \"}\" ] } } ", std::vector<std::uint8_t>{1, 2}},
        {R"({"name":"\"bytes\":[1]","bytes":[2],"after":[3,{"bytes":[4]}]})", std::vector<std::uint8_t>{2}},
        {R"({"byt\u0065s":[5,6]})", std::vector<std::uint8_t>{5, 6}},
        {R"({"bytes":[0,10,100,200,255]})", std::vector<std::uint8_t>{0, 10, 100, 200, 255}},
    };
    for (const auto& c : cases) {
        const commands::Payload payload = commands::read_payload_text(c.text);
        // The value must equal the library's parse with "bytes" removed when a list was extracted,
        // so the bytes appear in only one of the two places.
        json expected = json::parse(c.text);
        if (c.bytes) expected.erase("bytes");
        EXPECT_EQ(payload.value, expected) << c.text;
        ASSERT_EQ(payload.byte_list.has_value(), c.bytes.has_value()) << c.text;
        if (c.bytes) {
            EXPECT_EQ(payload.byte_list->bytes, *c.bytes) << c.text;
        }
    }
    // Malformed texts: a truncated object, a leading zero, a trailing comma, trailing text, and a
    // misspelled literal. Each one gives a null value and no byte list, even when a well-formed
    // bytes list came before the fault.
    for (const char* not_json : {"{\"kind\":", R"({"bytes":[01]})", R"({"bytes":[1,]})", R"({"bytes":[1]} x)",
                                 R"({"bytes":[1],"name":tru})"}) {
        const commands::Payload payload = commands::read_payload_text(not_json);
        EXPECT_TRUE(payload.value.is_null()) << not_json << ": not JSON, so no keys";
        EXPECT_FALSE(payload.byte_list) << not_json;
    }
}

}  // namespace
}  // namespace tarvo::testing
