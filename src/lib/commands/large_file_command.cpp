/*
 * Starts a background job on a large input picked earlier. It reads the token, password and mode
 * from the payload, copies the input's entry out of the shared large-input map while holding its
 * lock, and hands that copy, a fresh job id and the password to the engine. The answer is the job
 * id as a JSON string.
 */
#include <optional>
#include <string>
#include <utility>

#include "commands/arguments.hpp"
#include "commands/commands.hpp"
#include "commands/large_file_command.hpp"
#include "core/tokens.hpp"
#include "engine/large_file_job.hpp"
#include "engine/secret.hpp"

namespace tarvo::commands {

namespace {

// Wipes a secret text in place when the scope ends.
class SecretWipe {
public:
    // Holds only a reference, so the wiped string must outlive the guard; both guards below are
    // declared after the text they wipe and end before it.
    explicit SecretWipe(std::string& text) : text_(text) {}
    SecretWipe(const SecretWipe&) = delete;
    SecretWipe& operator=(const SecretWipe&) = delete;
    ~SecretWipe() { engine::wipe_secret(text_); }

private:
    std::string& text_;
};

// The payload's string under `key`, or an empty text when there is none.
std::string& payload_text(Payload& payload, std::string_view key) {
    if (payload.value.is_object()) {
        if (auto it = payload.value.find(key); it != payload.value.end() && it->is_string()) {
            return it->get_ref<std::string&>();
        }
    }
    // A reference must outlive the call, so an absent key yields a thread-local empty string,
    // cleared on each call so that earlier writes into it never carry over.
    thread_local std::string none;
    none.clear();
    return none;
}

}  // namespace

std::optional<LargeInput> clone_large_input(const LargeInput* found) {
    if (found == nullptr) return std::nullopt;
    // Copies the four fields one by one, so the result shares no storage with the map's entry.
    return LargeInput{found->path, found->name, found->mime, found->size};
}

CommandOutcome process_desktop_large_file(const CommandEnv& env, Payload& payload) {
    constexpr std::string_view command = "process_desktop_large_file";
    if (!env.state.large_inputs) return std::unexpected(not_registered_text(command, "state"));
    auto token = take_text(payload, command, "token");
    if (!token) return std::unexpected(std::move(token.error()));
    auto password = take_text(payload, command, "password");
    if (!password) return std::unexpected(std::move(password.error()));
    // The job gets its own copy; every other copy of the password is wiped on the way out.
    const SecretWipe wipe_local{*password};
    const SecretWipe wipe_payload{payload_text(payload, "password")};
    auto mode = take_text(payload, command, "mode");
    if (!mode) return std::unexpected(std::move(mode.error()));

    std::optional<LargeInput> input;
    {
        // The lock ends with this block, before the job starts, so the engine never runs while the
        // map is held.
        auto inputs = env.state.large_inputs->lock();
        if (inputs.poisoned()) return std::unexpected(std::string(kStateLockError));
        const auto it = inputs->find(*token);
        input = clone_large_input(it == inputs->end() ? nullptr : &it->second);
    }
    // An unknown token, or a lookup that found nothing, is reported only after the lock is
    // released.
    if (!input) return std::unexpected(std::string(kLargeFileNotFound));

    // The id is made before the start so the same text can be both passed to the job and returned
    // to the page.
    std::string job_id = make_token(kJobTokenPrefix);
    auto started = engine::start_large_file_job(engine::LargeFileJob{
        env.app, std::move(*mode), job_id, std::move(*input), *password, env.state});
    // The engine's text follows the fixed prefix, e.g. "DESKTOP_JOB_START: " plus its message.
    if (!started) return std::unexpected(std::string(kJobStartPrefix) + started.error());
    return json_text_value(job_id);
}

}  // namespace tarvo::commands
