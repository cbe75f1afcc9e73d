#include "commands/dispatch.hpp"

#include <openssl/crypto.h>

#include <array>
#include <exception>
#include <string_view>
#include <utility>

#include "commands/arguments.hpp"
#include "commands/commands.hpp"

namespace tarvo::commands {

namespace {

struct CommandEntry {
    std::string_view name;
    CommandBody body;
};

constexpr std::array<CommandEntry, 8> kCommands{{
    {"process_desktop_large_file", &process_desktop_large_file},
    {"pick_desktop_files", &pick_desktop_files},
    {"save_desktop_file", &save_desktop_file},
    {"save_as_dialog", &save_as_dialog},
    {"open_desktop_large_input", &open_desktop_large_input},
    {"open_desktop_saved_output", &open_desktop_saved_output},
    {"open_desktop_output_folder", &open_desktop_output_folder},
    {"desktop_saved_output_path", &desktop_saved_output_path},
}};

void answer(Responder& reply, const CommandOutcome& outcome) {
    if (!outcome) {
        reply.reject(outcome.error());
        return;
    }
    try {
        reply.resolve_json_text(*outcome);
    } catch (const std::exception& error) {
        reply.reject(error.what());  // the value could not be handed on as JSON
    }
}

}  // namespace

std::string json_text_value(std::string_view text) {
    // Replacing ill-formed UTF-8 keeps the writer from failing; callers pass text already.
    return nlohmann::json(std::string(text)).dump(-1, ' ', false,
                                                   nlohmann::json::error_handler_t::replace);
}

bool dispatch_app_command(const CommandEnv& env, Invocation invocation) {
    CommandBody body = nullptr;
    for (const CommandEntry& entry : kCommands) {
        if (entry.name == invocation.name) {
            body = entry.body;
            break;
        }
    }
    if (body == nullptr) return false;

    std::shared_ptr<Responder> reply = invocation.reply;  // kept for a refused spawn
    if (!env.pool) {
        if (reply) reply->reject(service_missing_text(invocation.name, "task pool"));
        return true;
    }
    // The task keeps no handle on the pool: a worker must never hold the pool's last
    // reference, or the pool would end up joining its own thread.
    CommandEnv task_env = env;
    task_env.pool.reset();
    auto task = [env = std::move(task_env), body, invocation = std::move(invocation)]() mutable {
        CommandOutcome outcome;
        try {
            Payload payload = invocation.args_text.empty()
                                  ? payload_from_value(std::move(invocation.args))
                                  : read_payload_text(invocation.args_text);
            // The text may hold a password; it is not needed once read.
            OPENSSL_cleanse(invocation.args_text.data(), invocation.args_text.size());
            std::string().swap(invocation.args_text);
            outcome = body(env, payload);
        } catch (const std::exception& error) {
            // Every call is answered once, also when a command fails in a way it did not
            // plan for (memory exhausted by a huge payload, for instance).
            outcome = std::unexpected(std::string(error.what()));
        }
        if (invocation.reply) answer(*invocation.reply, outcome);
    };
    try {
        env.pool->spawn(std::move(task));
    } catch (const std::exception& error) {
        if (reply) reply->reject(error.what());
    }
    return true;
}

}  // namespace tarvo::commands
