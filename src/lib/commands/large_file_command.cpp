#include <pthread.h>

#include <openssl/crypto.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "commands/arguments.hpp"
#include "commands/commands.hpp"
#include "commands/large_file_command.hpp"
#include "core/system_error.hpp"
#include "core/tokens.hpp"
#include "engine/large_file_job.hpp"

namespace tarvo::commands {

namespace {

inline constexpr std::size_t kJobStackBytes = 2 * 1024 * 1024;

// Overwrites a secret text in place when the scope ends.
class SecretWipe {
public:
    explicit SecretWipe(std::string& text) : text_(text) {}
    SecretWipe(const SecretWipe&) = delete;
    SecretWipe& operator=(const SecretWipe&) = delete;
    ~SecretWipe() { OPENSSL_cleanse(text_.data(), text_.size()); }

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
    thread_local std::string none;
    none.clear();
    return none;
}

void* job_thread_main(void* raw) {
    std::unique_ptr<engine::LargeFileJob> job(static_cast<engine::LargeFileJob*>(raw));
    engine::run_large_file_job(std::move(*job));
    return nullptr;
}

// Starts a detached thread that owns `job`; on failure the job comes back with the code.
std::expected<void, int> start_job_thread(std::unique_ptr<engine::LargeFileJob>& job) {
    pthread_attr_t attributes;
    if (int rc = pthread_attr_init(&attributes); rc != 0) return std::unexpected(rc);
    int rc = pthread_attr_setstacksize(&attributes, kJobStackBytes);
    if (rc == 0) rc = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attributes, &job_thread_main, job.get());
    pthread_attr_destroy(&attributes);
    if (rc != 0) return std::unexpected(rc);
    job.release();  // the thread owns it now
    return {};
}

}  // namespace

std::optional<LargeInput> clone_large_input(const LargeInput* found) {
    if (found == nullptr) return std::nullopt;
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
        auto inputs = env.state.large_inputs->lock();
        if (inputs.poisoned()) return std::unexpected(std::string(kStateLockError));
        const auto it = inputs->find(*token);
        input = clone_large_input(it == inputs->end() ? nullptr : &it->second);
    }
    if (!input) return std::unexpected(std::string(kLargeFileNotFound));

    std::string job_id = make_token(kJobTokenPrefix);
    auto job = std::make_unique<engine::LargeFileJob>(engine::LargeFileJob{
        env.app, std::move(*mode), job_id, std::move(*input), *password, env.state});
    if (auto started = start_job_thread(job); !started) {
        OPENSSL_cleanse(job->password.data(), job->password.size());
        return std::unexpected(std::string(kJobStartPrefix) + system_error_text(started.error()));
    }
    return json_text_value(job_id);
}

}  // namespace tarvo::commands
