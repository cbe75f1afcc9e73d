#include "shell/run.hpp"

#include <gtk/gtk.h>
#include <pthread.h>

#include <any>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <typeindex>

#include "commands/dispatch.hpp"
#include "commands/growing_task_pool.hpp"
#include "core/large_file_state.hpp"
#include "core/os_thread.hpp"
#include "platform/linux/linux_platform.hpp"
#include "platform/linux/main_thread.hpp"
#include "shell/bridge.hpp"
#include "shell/opener_plugin.hpp"
#include "shell/window.hpp"

namespace tarvo::shell {

void fatal(const std::string& line) {
    std::string text = "tarvo: " + line;
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';  // one line, whatever the reason says
        }
    }
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    std::_Exit(kStartupFailureExitCode);
}

namespace {

constexpr const char* kThreadFailure = "unable to create thread with 8MiB stack";

struct ContextJob {
    const AssetTable* assets = nullptr;
    std::optional<std::expected<AppContext, std::string>> result;
};

void* context_thread_main(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    pthread_setname_np(pthread_self(), "app-context");
    try {
        job->result = build_app_context(*job->assets);
    } catch (const std::exception& e) {
        job->result = std::unexpected(std::string(e.what()));
    } catch (...) {
        job->result = std::unexpected(std::string("unknown failure"));
    }
    return nullptr;
}

// The shell's registry of managed state: one value per type for the whole process.
class ManagedState {
public:
    template <class T>
    void manage(std::string_view type_path, T value) {
        if (!values_.emplace(std::type_index(typeid(T)), std::move(value)).second) {
            fatal("state for type '" + std::string(type_path) + "' is already being managed");
        }
    }
    template <class T>
    [[nodiscard]] const T& get() const {
        return std::any_cast<const T&>(values_.at(std::type_index(typeid(T))));
    }

private:
    std::map<std::type_index, std::any> values_;
};

bool has_flag(int argc, char** argv, std::string_view flag) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr && flag == argv[i]) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::expected<AppContext, std::string> build_app_context_on_thread(const AssetTable& assets) {
    ContextJob job;
    job.assets = &assets;
    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) != 0) {
        return std::unexpected(std::string(kThreadFailure));
    }
    const bool started = pthread_attr_setstacksize(&attr, kContextThreadStackBytes) == 0 &&
                         thread_create_function()(&thread, &attr, context_thread_main, &job) == 0;
    pthread_attr_destroy(&attr);
    if (!started) {
        return std::unexpected(std::string(kThreadFailure));
    }
    pthread_join(thread, nullptr);
    if (!job.result) {
        return std::unexpected(std::string("the context thread ended without a result"));
    }
    return std::move(*job.result);
}

void run(int argc, char** argv) {
    // The builder with the shell's defaults: the event path to the page and its plugin. The
    // hub exists from the start so the commands can hold it; it reaches the page once the
    // window's web view is attached.
    auto hub = std::make_shared<EventHub>(
        [](std::function<void()> fn) { platform::linux_gtk::post_to_main(std::move(fn)); });
    Bridge bridge;
    add_event_plugin(bridge, *hub, "main");

    ManagedState managed;
    managed.manage("tarvo_lib::LargeFileState", LargeFileState::create());

    // The plugins, in order: opener, dialog. The file-system work of the program is done by
    // its own commands, so the file-system plugin brings no command of its own.
    add_opener_plugin(bridge);
    add_dialog_plugin(bridge);

    // Only now the program's own commands: the plugins they rely on are all there.
    bridge.set_invoke_handler(commands::CommandEnv{hub, managed.get<LargeFileState>(), program_file_dialogs(),
                                                   program_opener(), std::make_shared<commands::GrowingTaskPool>()},
                              commands::dispatch_app_command);

    // The asset table is static data: describing it reads and unpacks nothing.
    const AssetTable& assets = compiled_asset_table();

    std::expected<AppContext, std::string> built = build_app_context_on_thread(assets);
    if (!built) {
        if (built.error() == kThreadFailure) {
            fatal(built.error());
        }
        fatal("the generated application context failed during its creation: " + built.error());
    }
    AppContext context = std::move(*built);
    bridge.set_authority(context.authority);

    if (!gtk_init_check(&argc, &argv)) {
        fatal("the application failed while running: the display cannot be opened");
    }
    run_main_window(context, bridge, *hub, WindowOptions{has_flag(argc, argv, "--automation")});
    // The window is gone; the process ends here, whatever still runs. A job thread (never
    // joined) may be in the middle of a block, a command task may wait for a dialog: exit
    // handlers and static destructors would free what they still use, the crypto library's
    // locks among them, so none of them runs. A cut job's output stays as far as it got.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

}  // namespace tarvo::shell
