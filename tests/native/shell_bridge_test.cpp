// Invocation routing (capability check, plugin commands, the program's dispatcher) and the
// delivery of events to the page's listeners.
#include <gtest/gtest.h>

#include <jsc/jsc.h>

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app_context.hpp"
#include "shell/bridge.hpp"
#include "shell/opener_plugin.hpp"
#include "shell/window.hpp"
#include "platform/scripted.hpp"

namespace tarvo::shell {
namespace {

using nlohmann::json;

// Collects what a responder was given. Both fields empty means nothing has answered yet. Several
// tests check that exactly one of the two is set.
struct Answer {
    std::optional<std::string> value;  // JSON text when resolved
    std::optional<std::string> error;
};

// Writes into an Answer that the caller owns and holds by reference, so that Answer must still
// exist whenever the bridge resolves or rejects through this responder.
class RecordingResponder final : public commands::Responder {
public:
    explicit RecordingResponder(Answer& out) : out_(out) {}
    // Stores the dumped JSON text rather than the value, so resolving with the string done records
    // "\"done\"" and resolving with null records "null", as the tests compare.
    void resolve(const json& value) override { out_.value = value.dump(); }
    void reject(const std::string& error) override { out_.error = error; }

private:
    Answer& out_;
};

// Builds the application context from the compiled asset table on the first call only. Every later
// call shares that same authority. EXPECT_TRUE marks the running test failed if the build fails.
std::shared_ptr<const AccessAuthority> compiled_authority() {
    static const auto authority = [] {
        auto context = build_app_context(compiled_asset_table());
        EXPECT_TRUE(context.has_value());
        return context->authority;
    }();
    return authority;
}

// The main thread, as the tests see it: posted work waits here until drain().
class FakeMainThread {
public:
    // The returned function only queues work under the lock, so it may be called from any thread.
    // Nothing it receives runs until drain() is called.
    Poster poster() {
        return [this](std::function<void()> fn) {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(fn));
        };
    }
    // Takes one task at a time and runs it outside the lock. A task that posts more work therefore
    // neither deadlocks on the non-recursive mutex nor gets skipped: the loop picks it up in the
    // same drain. Returns only once the queue is empty.
    void drain() {
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty()) {
                    return;
                }
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
            fn();
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

// Members are built in declaration order, and that order matters. main must exist before hub takes
// its poster, scripts before hub's sink captures it, and dispatched before bridge's dispatcher
// captures it.
struct Fixture {
    FakeMainThread main;
    std::vector<std::string> scripts;
    // Event deliveries are posted to the fake main thread. Each script the hub would run in the
    // page is appended to scripts instead of being executed.
    EventHub hub{main.poster(), [this](const std::string& s) { scripts.push_back(s); }};
    std::vector<commands::Invocation> dispatched;
    // Stands in for the program's dispatcher. It records every invocation it receives and returns
    // true only for known_command. Returning false for other names is what the bridge turns into a
    // not-found rejection, as the routing table below expects.
    Bridge bridge{commands::CommandEnv{}, [this](const commands::CommandEnv&, commands::Invocation inv) {
                      const bool known = inv.name == "known_command";
                      dispatched.push_back(std::move(inv));
                      return known;
                  }};
    // Default caller: window and webview both main, third field true. The access check below only
    // grants main's plugin commands with that field set.
    CallSite site{"main", "main", true};

    // The authority is installed before the plugins are added, and the event plugin is bound to
    // the window label main.
    Fixture() {
        bridge.set_authority(compiled_authority());
        add_event_plugin(bridge, hub, "main");
        add_opener_plugin(bridge);
    }
    // Uses the fixture's site unless another one is given. Returns whatever the responder recorded
    // before invoke came back, so a command that answers later leaves both fields empty.
    Answer call(const std::string& name, const std::string& args = "{}", std::optional<CallSite> from = {}) {
        Answer answer;
        bridge.invoke(name, args, from.value_or(site), std::make_shared<RecordingResponder>(answer));
        return answer;
    }
};

// Every name here ends in a rejection. The order of checks shows in the texts: plugin names are
// checked against the list first and are not allowed by ACL, even a bare plugin: prefix. Only
// names that pass are looked up, and the not-found text then quotes just the part after the bar.
// Names without the prefix go to the dispatcher exactly once, whatever the call site.
TEST(Bridge, RoutesEveryNameToItsOutcome) {
    struct Case {
        const char* name;
        CallSite site;
        const char* error;  // nullptr: answered (or taken) without an error
    } cases[] = {
        {"nope", {"main", "main", true}, "Command nope not found"},
        {"Pick_desktop_files", {"main", "main", true}, "Command Pick_desktop_files not found"},
        // The program's own commands are not looked up in the list, whoever calls.
        {"nope", {"other", "other", false}, "Command nope not found"},
        {"plugin:fs|remove", {"main", "main", true}, "Command plugin:fs|remove not allowed by ACL"},
        {"plugin:event|listen", {"other", "other", true}, "Command plugin:event|listen not allowed by ACL"},
        {"plugin:event|listen", {"main", "main", false}, "Command plugin:event|listen not allowed by ACL"},
        {"plugin:", {"main", "main", true}, "Command plugin: not allowed by ACL"},
        // Allowed, but no command of this shell bears the name.
        {"plugin:fs|scope-app-index", {"main", "main", true}, "Command scope-app-index not found"},
        {"plugin:fs|scope-app-recursive", {"main", "main", true}, "Command scope-app-recursive not found"},
        {"plugin:dialog|save", {"main", "main", true}, "Command save not found"},
        {"plugin:window|title", {"main", "main", true}, "Command title not found"},
    };
    // A fresh fixture per case keeps the dispatched count from carrying over between cases.
    for (const Case& c : cases) {
        Fixture f;
        const Answer answer = f.call(c.name, "{}", c.site);
        ASSERT_TRUE(answer.error.has_value()) << c.name;
        EXPECT_EQ(*answer.error, c.error) << c.name;
        EXPECT_FALSE(answer.value.has_value()) << c.name;
        // Classifies a case by its prefix alone, the same split the bridge makes between program
        // and plugin commands.
        const bool app_command = !std::string_view(c.name).starts_with("plugin:");
        EXPECT_EQ(f.dispatched.size(), app_command ? 1u : 0u) << c.name;
    }
}

// The dispatcher receives the argument text exactly as sent, unparsed, along with a reply handle.
// The shell itself answers nothing; the result appears only once the command resolves through that
// handle.
TEST(Bridge, ProgramCommandsGetTheArgumentTextAndTheReplyChannel) {
    Fixture f;
    const std::string args = R"({"bytes":[1,2,3],"name":"a.txt","category":"text"})";
    const Answer answer = f.call("known_command", args);
    ASSERT_EQ(f.dispatched.size(), 1u);
    EXPECT_EQ(f.dispatched[0].name, "known_command");
    EXPECT_EQ(f.dispatched[0].args_text, args);
    ASSERT_NE(f.dispatched[0].reply, nullptr);
    EXPECT_FALSE(answer.error || answer.value) << "the command answers later, not the shell";
    // A C string becomes a JSON string, so the recorded text includes the quotation marks.
    f.dispatched[0].reply->resolve("done");
    EXPECT_EQ(answer.value, "\"done\"");
}

TEST(Bridge, RealDispatcherUnknownNameIsNotFound) {
    Bridge bridge{commands::CommandEnv{}};
    bridge.set_authority(compiled_authority());
    Answer answer;
    bridge.invoke("nope", "{}", {"main", "main", true}, std::make_shared<RecordingResponder>(answer));
    EXPECT_EQ(answer.error, "Command nope not found");
}

// No set_authority call here, so even a registered plugin command is refused with the ACL text.
TEST(Bridge, PluginCommandsNeedTheAuthority) {
    Bridge bridge{commands::CommandEnv{}};
    // This hub's poster runs each task at once, so no drain step is needed.
    EventHub hub{[](std::function<void()> fn) { fn(); }};
    add_event_plugin(bridge, hub, "main");
    Answer answer;
    bridge.invoke("plugin:event|listen", R"({"event":"x","handler":1})", {"main", "main", true},
                  std::make_shared<RecordingResponder>(answer));
    EXPECT_EQ(answer.error, "Command plugin:event|listen not allowed by ACL");
}

// Runs every task at once, on the caller's thread.
class InlinePool final : public commands::TaskPool {
public:
    // A command's background work has therefore finished, and answered, before invoke returns.
    void spawn(std::function<void()> task) override { task(); }
};

TEST(Bridge, CommandNamesAreTakenWholeFromThePageToTheDispatcher) {
    // The page's message as the JavaScript engine hands it over.
    JSCContext* js = jsc_context_new();
    // Evaluates a JavaScript expression, hands the resulting value to read_page_invocation and
    // releases the value. An empty optional means the message was not accepted.
    const auto read = [js](const std::string& code) {
        JSCValue* message = jsc_context_evaluate(js, code.c_str(), static_cast<gssize>(code.size()));
        auto invocation = read_page_invocation(message);
        g_object_unref(message);
        return invocation;
    };
    // The embedded NUL is kept in both fields. The name is 18 letters plus NUL plus x, which is 20
    // bytes. The arguments are 14 bytes with the NUL between a and b.
    const auto nul = read(R"js(({ name: 'pick_desktop_files\u0000x', args: '{"kind":"a\u0000b"}' }))js");
    // The engine's UTF-8 would end at a lone surrogate; the name is read whole, with U+FFFD for it.
    const auto lone_leading = read(R"js(({ name: 'pick_desktop_files\uD800', args: '{"kind":"\uDBFF"}' }))js");
    const auto lone_trailing = read(R"js(({ name: 'open_desktop_output_folder\uDC00tail', args: '{}' }))js");
    // A proper surrogate pair becomes one four-byte UTF-8 sequence, and only the extra unpaired
    // trailing surrogate becomes the replacement character.
    const auto paired = read(R"js(({ name: '\uD83D\uDE00\uDE00', args: '{}' }))js");
    // A name that is not a string, a missing args field, and a message that is not an object are
    // each refused.
    EXPECT_FALSE(read("({ name: 5, args: '{}' })"));
    EXPECT_FALSE(read("({ name: 'nope' })"));
    EXPECT_FALSE(read("'pick_desktop_files'"));
    // Released before the ASSERTs below, which leave the test early on failure.
    g_object_unref(js);
    ASSERT_TRUE(nul);
    EXPECT_EQ(nul->name, std::string("pick_desktop_files\0x", 20));
    EXPECT_EQ(nul->args, std::string("{\"kind\":\"a\0b\"}", 14));
    ASSERT_TRUE(lone_leading && lone_trailing && paired);
    EXPECT_EQ(lone_leading->name, "pick_desktop_files\xEF\xBF\xBD");
    EXPECT_EQ(lone_leading->args, "{\"kind\":\"\xEF\xBF\xBD\"}");
    EXPECT_EQ(lone_trailing->name, "open_desktop_output_folder\xEF\xBF\xBDtail");
    EXPECT_EQ(paired->name, "\xF0\x9F\x98\x80\xEF\xBF\xBD");

    auto dialogs = std::make_shared<platform::ScriptedFileDialogs>();
    // Scripted dialogs and the inline pool let a real pick_desktop_files run synchronously and be
    // observed through the dialog count.
    Bridge bridge{commands::CommandEnv{nullptr, LargeFileState::create(), dialogs, nullptr,
                                       std::make_shared<InlinePool>()}};
    bridge.set_authority(compiled_authority());
    // Each name differs from a real command only by a NUL or a replacement character. The expected
    // rejection quotes the whole name, NUL included, so a name cut short at the NUL would fail the
    // comparison. A plugin-prefixed name is refused by the list before any lookup.
    for (const std::string& name : {nul->name, lone_leading->name, lone_trailing->name, std::string("pick_desktop_files\0", 19),
                                   std::string("\0pick_desktop_files", 19),
                                   std::string("plugin:event|listen\0x", 21)}) {
        Answer answer;
        bridge.invoke(name, "{\"kind\":\"file\"}", {"main", "main", true}, std::make_shared<RecordingResponder>(answer));
        ASSERT_TRUE(answer.error) << name;
        const std::string expected = name.starts_with("plugin:") ? "Command " + name + " not allowed by ACL"
                                                                 : "Command " + name + " not found";
        EXPECT_EQ(*answer.error, expected);
    }
    EXPECT_EQ(dialogs->dialogs_shown(), 0u) << "no dialog for a name that is no command";

    // The same bridge with the whole name runs the pick (the dialog is cancelled).
    Answer picked;
    // The exact name does reach the command. The scripted dialog cancels, and the command rejects
    // with CANCEL.
    bridge.invoke("pick_desktop_files", "{\"kind\":\"file\"}", {"main", "main", true},
                  std::make_shared<RecordingResponder>(picked));
    EXPECT_EQ(dialogs->dialogs_shown(), 1u);
    EXPECT_EQ(picked.error, "CANCEL");
}

// Runs the scripts the hub produced in a real JavaScript engine and returns what the page's
// dispatcher was called with.
json run_in_page(const std::vector<std::string>& scripts) {
    // Installs a global window and a recording __TARVO_SHELL_EVENT__ before running the scripts,
    // so each delivery is captured as a pair of callback id and event object.
    JSCContext* js = jsc_context_new();
    auto eval = [&](const std::string& code) {
        JSCValue* v = jsc_context_evaluate(js, code.c_str(), static_cast<gssize>(code.size()));
        // Any exception fails the test with its message and the code that raised it, and is then
        // cleared so the evaluations that follow still run.
        JSCException* e = jsc_context_get_exception(js);
        EXPECT_EQ(e, nullptr) << (e ? jsc_exception_get_message(e) : "") << " in " << code;
        jsc_context_clear_exception(js);
        return v;
    };
    g_object_unref(eval("var window = globalThis; var got = []; window.__TARVO_SHELL_EVENT__ = (cb, ev) => got.push([cb, ev]);"));
    for (const std::string& s : scripts) {
        g_object_unref(eval(s));
    }
    // Serialises the captured pairs in the page and parses the text back, so the test compares
    // what the page actually saw.
    JSCValue* out = eval("JSON.stringify(got)");
    char* text = jsc_value_to_string(out);
    json result = json::parse(text);
    g_free(text);
    g_object_unref(out);
    g_object_unref(js);
    return result;
}

// Emits from another thread. Nothing is delivered until the main thread drains. Only the two emits
// of the listened event become scripts, in emission order.
TEST(Events, ListenerReceivesPayloadsEmittedFromAnyThreadInOrderWithKeysInOrder) {
    Fixture f;
    const Answer listened = f.call("plugin:event|listen", R"({"event":"tarvo_large_file_progress","target":{"kind":"Any"},"handler":7})");
    ASSERT_TRUE(listened.value.has_value()) << listened.error.value_or("");
    // Listening resolves with a numeric id, which later appears as the id of every event delivered
    // to this listener.
    const std::uint64_t id = json::parse(*listened.value).get<std::uint64_t>();

    const std::string running = R"({"jobId":"desktop_job_1","state":"running","processed":0,"total":10,"message":"","outputName":"","outputToken":"","outputType":"","thumbnail":""})";
    // The message holds a quotation mark, a closing script tag and a line separator. Comparing
    // what the real engine received with the parsed text shows that each of them survived being
    // embedded in a script.
    const std::string done = R"({"jobId":"desktop_job_1","state":"done","processed":10,"total":10,"message":"it's \"done\" </script> \u2028","outputName":"a.tarvo","outputToken":"t","outputType":"","thumbnail":""})";
    std::thread job([&] {
        f.hub.emit("tarvo_large_file_progress", running);
        // other_event has no listener, so it produces no script; that is why two scripts are
        // expected, not three.
        f.hub.emit("other_event", running);
        f.hub.emit("tarvo_large_file_progress", done);
    });
    job.join();
    EXPECT_TRUE(f.scripts.empty()) << "nothing reaches the page off the main thread";
    f.main.drain();
    ASSERT_EQ(f.scripts.size(), 2u);

    const json got = run_in_page(f.scripts);
    ASSERT_EQ(got.size(), 2u);
    // The callback number is the handler value passed to listen.
    EXPECT_EQ(got[0][0], 7);
    EXPECT_EQ(got[0][1]["event"], "tarvo_large_file_progress");
    EXPECT_EQ(got[0][1]["id"], id);
    EXPECT_EQ(got[0][1]["payload"], json::parse(running));
    EXPECT_EQ(got[1][1]["payload"], json::parse(done));
    // The payload reaches the page with its keys in the order they were written.
    EXPECT_NE(f.scripts[0].find(R"("payload":{"jobId":"desktop_job_1","state":"running","processed":0)"), std::string::npos);
}

// Two listeners on e. After the first is removed, only the second receives the valid emit.
// Payloads that are not JSON produce no script. hub.clear() then drops every remaining listener.
TEST(Events, UnlistenNewDocumentAndBadPayloadsStopDelivery) {
    Fixture f;
    const Answer a = f.call("plugin:event|listen", R"({"event":"e","handler":1})");
    const Answer b = f.call("plugin:event|listen", R"({"event":"e","handler":2})");
    ASSERT_TRUE(a.value && b.value);
    // The eventId is spliced in as the raw text that listen resolved with, which is a bare number.
    const Answer off = f.call("plugin:event|unlisten", R"({"event":"e","eventId":)" + *a.value + "}");
    EXPECT_EQ(off.value, "null");
    f.hub.emit("e", "{}");
    f.hub.emit("e", "{not json");            // dropped: would otherwise be run as script
    f.hub.emit("e", "1); alert(1); (");      // likewise
    f.main.drain();
    const json got = run_in_page(f.scripts);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], 2);
    f.scripts.clear();
    f.hub.clear();
    f.hub.emit("e", "{}");
    f.main.drain();
    EXPECT_TRUE(f.scripts.empty());
}

// emit reaches listeners of the event name only. emit_to delivers when the target names window
// main, given either as a plain label or as a kind-and-label object; another label gets nothing.
// Every case resolves with null whether or not anything is delivered.
TEST(Events, PageEmitsReachListenersOfTheirWindow) {
    Fixture f;
    ASSERT_TRUE(f.call("plugin:event|listen", R"({"event":"ping","handler":3})").value);
    struct Case {
        const char* command;
        const char* args;
        bool delivered;
    } cases[] = {
        {"plugin:event|emit", R"({"event":"ping","payload":{"n":1}})", true},
        {"plugin:event|emit", R"({"event":"pong","payload":{"n":1}})", false},
        {"plugin:event|emit_to", R"({"target":"main","event":"ping","payload":2})", true},
        {"plugin:event|emit_to", R"({"target":{"kind":"WebviewWindow","label":"main"},"event":"ping"})", true},
        {"plugin:event|emit_to", R"({"target":"other","event":"ping","payload":2})", false},
    };
    for (const Case& c : cases) {
        f.scripts.clear();
        const Answer answer = f.call(c.command, c.args);
        EXPECT_EQ(answer.value, "null") << c.args;
        EXPECT_EQ(f.scripts.size(), c.delivered ? 1u : 0u) << c.args;
    }
}

// Each of these listen calls is rejected: no event name, an invalid name, no handler, a handler
// that is not a non-negative number, arguments that are not an object, and text that is not JSON.
// The count afterwards shows none of them registered. The valid names show the accepted
// characters: letters, digits, -, /, : and _.
TEST(Events, MalformedSubscriptionsAreRejected) {
    Fixture f;
    for (const char* args : {R"({"handler":1})", R"({"event":"","handler":1})", R"({"event":"a b","handler":1})",
                             R"({"event":"x\");alert(1);//","handler":1})", R"({"event":"e"})",
                             R"({"event":"e","handler":"1"})", R"({"event":"e","handler":-1})", "[]", "not json"}) {
        const Answer answer = f.call("plugin:event|listen", args);
        EXPECT_TRUE(answer.error.has_value()) << args;
    }
    EXPECT_EQ(f.hub.listener_count(), 0u);
    for (const char* name : {"tarvo_large_file_progress", "a-b/c:d_e", "X1"}) {
        EXPECT_TRUE(valid_event_name(name)) << name;
    }
}

// `levels` arrays inside each other around `inner`.
std::string nested(std::size_t levels, const std::string& inner = "1") {
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

// After every case, valid or not, a plain emit must still resolve with null and deliver one
// script, which shows an error leaves no state behind in the bridge.
TEST(Events, PluginCommandsAnswerArgumentsOfEveryTypeAndDepthAndTheNextCallStillWorks) {
    Fixture f;
    ASSERT_TRUE(f.call("plugin:event|listen", R"({"event":"ping","handler":3})").value);
    const std::string too_deep = "invalid arguments: nested more than 128 levels deep";
    struct Case {
        std::string command;
        std::string args;
        std::optional<std::string> error;  // nothing: resolved with null
        bool delivered;
    };
    // Counting the arguments object as level one, a payload of 127 nested arrays reaches depth 128
    // and passes, while 128 arrays reach 129 and are refused. A million open braces, or a million
    // arrays in the raw arguments, get the same depth text. Targets whose kind or label is not
    // text fall back as the cases show, and invalid targets resolve with null without delivering.
    const std::vector<Case> cases = {
        // A kind or label that is no text names no window.
        {"plugin:event|emit_to", R"({"event":"x","target":{"kind":5}})", std::nullopt, false},
        {"plugin:event|emit_to", R"({"event":"ping","target":{"kind":5}})", std::nullopt, false},
        {"plugin:event|emit_to", R"({"event":"ping","target":{"label":null}})", std::nullopt, false},
        {"plugin:event|emit_to", R"({"event":"ping","target":{"kind":["Any"],"label":{"a":1}}})", std::nullopt,
         false},
        {"plugin:event|emit_to", R"({"event":"ping","target":{"kind":"Any","label":7}})", std::nullopt, true},
        {"plugin:event|emit_to", R"({"event":"ping","target":{"kind":7,"label":"main"}})", std::nullopt, true},
        {"plugin:event|emit_to", R"({"event":"ping","target":[1]})", std::nullopt, false},
        {"plugin:event|emit_to", R"({"event":"ping","target":null})", std::nullopt, false},
        {"plugin:event|emit_to", R"(["main"])", std::nullopt, false},
        {"plugin:event|emit", R"({"event":5})",
         "event names must be non-empty and use only letters, digits, '-', '/', ':' and '_'", false},
        {"plugin:event|emit", "7", "event names must be non-empty and use only letters, digits, '-', '/', ':' and '_'",
         false},
        {"plugin:event|listen", R"({"event":"ping","handler":1.5})", "listen needs a handler number", false},
        {"plugin:event|unlisten", R"({"eventId":"1"})", "unlisten needs an eventId number", false},
        // Nesting: the arguments object counts as the first level.
        {"plugin:event|emit", R"({"event":"ping","payload":)" + nested(127) + "}", std::nullopt, true},
        {"plugin:event|emit", R"({"event":"ping","payload":)" + nested(128) + "}", too_deep, false},
        {"plugin:event|emit", R"({"event":"ping","payload":)" + nested(1'000'000) + "}", too_deep, false},
        {"plugin:event|emit_to", R"({"event":"ping","target":"main","payload":)" + nested(1'000'000) + "}", too_deep, false},
        {"plugin:event|listen", nested(1'000'000), too_deep, false},
        {"plugin:event|emit", std::string(1'000'000, '{'), too_deep, false},
        // Brackets inside a text are no nesting, also after an escaped quotation mark.
        {"plugin:event|emit", R"({"event":"ping","payload":"\"[{)" + std::string(1'000'000, '[') + R"("})",
         std::nullopt, true},
        // Closing brackets without an opening one lower nothing.
        {"plugin:event|emit", "]]]]" + nested(1'000), too_deep, false},
    };
    for (const Case& c : cases) {
        // The arguments are cut to 80 characters because some cases are a million characters long.
        SCOPED_TRACE(c.command + " " + c.args.substr(0, 80));
        f.scripts.clear();
        const Answer answer = f.call(c.command, c.args);
        EXPECT_NE(answer.value.has_value(), answer.error.has_value()) << "exactly one answer";
        if (c.error) {
            EXPECT_EQ(answer.error, c.error);
        } else {
            EXPECT_EQ(answer.value, "null") << answer.error.value_or("");
        }
        EXPECT_EQ(f.scripts.size(), c.delivered ? 1u : 0u);
        // The bridge goes on answering.
        f.scripts.clear();
        EXPECT_EQ(f.call("plugin:event|emit", R"({"event":"ping","payload":1})").value, "null");
        EXPECT_EQ(f.scripts.size(), 1u);
    }
}

// args.at on a missing key throws nlohmann's out_of_range. The bridge catches it, rejects with the
// invalid arguments prefix instead of a value, and goes on serving the next call.
TEST(Bridge, AHandlerThatThrowsIsAnsweredWithARejection) {
    Fixture f;
    // Registered without the plugin: prefix; the call below uses the full name, which the compiled
    // list allows.
    f.bridge.add_plugin_command("dialog|message", [](const nlohmann::ordered_json& args,
                                                     std::shared_ptr<commands::Responder>) {
        (void)args.at("missing").get<std::string>();
    });
    const Answer answer = f.call("plugin:dialog|message", "{}");
    ASSERT_TRUE(answer.error.has_value());
    EXPECT_TRUE(answer.error->starts_with("invalid arguments: ")) << *answer.error;
    EXPECT_FALSE(answer.value.has_value());
    EXPECT_TRUE(f.call("plugin:event|listen", R"({"event":"ping","handler":3})").value.has_value());
}

// Fields that are absent or of another type fall back to an empty message, no title, kind info and
// buttons Ok. Arguments that are not an object, such as an array or null, give all the defaults.
TEST(Dialog, MessageFieldsOfAnotherTypeTakeTheirDefaults) {
    using nlohmann::ordered_json;
    struct Case {
        const char* args;
        MessageDialogRequest want;
    } cases[] = {
        {R"({"message":"m","title":"t","kind":"warning","buttons":"YesNo"})", {"m", "t", "warning", "YesNo"}},
        {R"({"kind":"error","buttons":"OkCancel"})", {"", std::nullopt, "error", "OkCancel"}},
        {R"({"message":7,"title":[],"kind":5,"buttons":null})", {"", std::nullopt, "info", "Ok"}},
        {R"({"kind":{"a":1},"buttons":["OkCancel"]})", {"", std::nullopt, "info", "Ok"}},
        {"[]", {"", std::nullopt, "info", "Ok"}},
        {"null", {"", std::nullopt, "info", "Ok"}},
    };
    for (const Case& c : cases) {
        const MessageDialogRequest got = read_message_dialog_request(ordered_json::parse(c.args));
        EXPECT_EQ(got.message, c.want.message) << c.args;
        EXPECT_EQ(got.title, c.want.title) << c.args;
        EXPECT_EQ(got.kind, c.want.kind) << c.args;
        EXPECT_EQ(got.buttons, c.want.buttons) << c.args;
    }
}

// Only the four configured schemes pass, and the match is case-sensitive, so an upper-case scheme
// is refused. Through the bridge, a refused url rejects with the not-allowed text, and arguments
// without a url are rejected too.
TEST(Opener, ScopeAllowsOnlyTheConfiguredSchemes) {
    const CapabilityList& list = compiled_authority()->capability();
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://example.org/a", true}, {"http://example.org", true}, {"mailto:someone@example.org", true},
        {"tel:+123", true},              {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
        {"tarvo://localhost/", false},   {"ftp://example.org", false},  {"HTTPS://example.org", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(opener_scope_allows(list, c.url), c.allowed) << c.url;
    }
    Fixture f;
    EXPECT_EQ(f.call("plugin:opener|open_url", R"({"url":"file:///etc/passwd"})").error,
              "Not allowed to open url file:///etc/passwd");
    EXPECT_TRUE(f.call("plugin:opener|open_url", R"({"path":"x"})").error.has_value());
}

}  // namespace
}  // namespace tarvo::shell
