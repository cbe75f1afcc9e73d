#pragma once
// The invoke handler for the program's own commands.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/task_pool.hpp"
#include "core/event_sink.hpp"
#include "core/large_file_state.hpp"

namespace tarvo::platform {
class FileDialogs;
class SystemOpener;
}  // namespace tarvo::platform

namespace tarvo::commands {

// The reply channel of one invocation; exactly one of the two is called, from any thread.
class Responder {
public:
    virtual ~Responder() = default;
    virtual void resolve(const nlohmann::json& value) = 0;
    virtual void reject(const std::string& error) = 0;

    // The commands answer through this one: the value as compact JSON text, with object
    // keys in the order the command wrote them. Override it to hand the text on as it is;
    // the default parses it for resolve(), which loses that order.
    virtual void resolve_json_text(const std::string& compact_json) {
        resolve(nlohmann::json::parse(compact_json));
    }
};

struct Invocation {
    std::string name;
    nlohmann::json args;  // as the page sent it; not necessarily an object
    std::shared_ptr<Responder> reply;
    // The same payload as JSON text, for a caller that has it in that form; when set it is
    // read instead of `args`. The commands then read a "bytes" list straight into bytes,
    // which keeps a large content from ever becoming one JSON value per byte.
    std::string args_text = {};
};

// What the shell hands to every command: the managed state and the platform services.
struct CommandEnv {
    AppHandle app;
    LargeFileState state;
    std::shared_ptr<platform::FileDialogs> dialogs;
    std::shared_ptr<platform::SystemOpener> opener;
    std::shared_ptr<TaskPool> pool;
};

inline std::string command_not_found_text(const std::string& name) {
    return "Command " + name + " not found";
}

// Takes the invocation into its command's task on env.pool and answers true when the name
// is one of the eight commands; answers false (and drops it) for any other name, and the
// caller then rejects with command_not_found_text.
[[nodiscard]] bool dispatch_app_command(const CommandEnv& env, Invocation invocation);

}  // namespace tarvo::commands
