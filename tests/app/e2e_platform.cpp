// The dialogs, the opener and the page-error collector of the end-to-end test build; the rest
// of the program is the shipped one. The suite drives the dialogs and the opener through files
// named by environment variables:
//
//   TARVO_E2E_DIALOG_ANSWER  the next dialog's answer, written by the suite before it presses
//                            the button: {"paths": ["/abs/a", ...]} chooses those files (a save
//                            dialog takes the first), anything else or no file cancels. The
//                            dialog removes the file, so every answer is used once.
//   TARVO_E2E_DIALOG_LOG     one JSON line per dialog shown, with what the command asked for.
//   TARVO_E2E_OPENER_LOG     one JSON line per path the program was asked to open. Nothing is
//                            ever launched; every request is accepted.
//
// The web view of this build also runs a page-error collector at the start of every document,
// before the shell's scripts and the page's own: uncaught errors, failed resource loads,
// unhandled rejections, policy violations and console.error calls land, as texts, in the
// read-only array window.__TARVO_E2E_PAGE_ERRORS__. Each text begins with its kind
// ("pageerror: ", "resource: ", "unhandledrejection: ", "csp: ", "console: "): the suite takes
// the first four as faults and a console line, the page's report of a failure it handled, as a
// fault only where the test did not expect it (desktop.mjs). The link wraps
// webkit_user_content_manager_new (see CMakeLists.txt) to add it; the shipped program's
// sources are the same.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "shell/run.hpp"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;
namespace platform = tarvo::platform;

std::optional<fs::path> env_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return fs::path(value);
}

// One write per line, with O_APPEND: lines from concurrent workers never interleave.
void append_line(const char* variable, const json& record) {
    const auto path = env_path(variable);
    if (!path) return;
    const std::string line = record.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

class FileScriptedDialogs final : public platform::FileDialogs {
public:
    std::optional<std::vector<platform::DialogEntry>> pick_files(const platform::OpenFilesRequest& request) override {
        json filters = json::array();
        for (const auto& filter : request.filters) {
            filters.push_back({{"name", filter.name}, {"extensions", filter.extensions}});
        }
        return answer({{"dialog", "open"},
                       {"startFolder", request.start_folder ? json(request.start_folder->string()) : json(nullptr)},
                       {"filters", filters}});
    }

    std::optional<platform::DialogEntry> save_file(const platform::SaveFileRequest& request) override {
        auto entries = answer({{"dialog", "save"}, {"defaultName", request.default_name}});
        if (!entries || entries->empty()) return std::nullopt;
        return entries->front();
    }

private:
    // Takes the answer file away before logging the dialog, so that a suite that sees the log
    // line knows the answer has been used.
    std::optional<std::vector<platform::DialogEntry>> answer(json record) {
        std::lock_guard lock(mutex_);
        std::optional<std::vector<platform::DialogEntry>> chosen;
        if (const auto path = env_path("TARVO_E2E_DIALOG_ANSWER")) {
            std::ifstream in(*path, std::ios::binary);
            if (in) {
                const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                in.close();
                std::error_code ignored;
                fs::remove(*path, ignored);
                const json parsed = json::parse(text, nullptr, false);
                if (parsed.is_object() && parsed.contains("paths") && parsed["paths"].is_array()) {
                    chosen.emplace();
                    for (const json& p : parsed["paths"]) {
                        if (p.is_string()) chosen->emplace_back(fs::path(p.get<std::string>()));
                    }
                }
            }
        }
        record["answered"] = chosen ? json(chosen->size()) : json("cancel");
        append_line("TARVO_E2E_DIALOG_LOG", record);
        return chosen;
    }

    std::mutex mutex_;
};

// Registered first, so that it also sees what the shell's scripts and the page's first lines do.
// Capturing on window: resource errors and policy violations do not bubble from their element
// to window otherwise.
constexpr const char* kPageErrorCollector = R"js((() => {
  'use strict';
  if (window.__TARVO_E2E_PAGE_ERRORS__) return;
  const seen = [];
  Object.defineProperty(window, '__TARVO_E2E_PAGE_ERRORS__', { value: seen });
  const text = (value) => {
    try {
      if (value instanceof Error) return `${value.name}: ${value.message}`;
      return typeof value === 'string' ? value : JSON.stringify(value) ?? String(value);
    } catch {
      return String(value);
    }
  };
  window.addEventListener('error', (event) => {
    const target = event.target;
    if (target && target !== window && target.tagName) {
      seen.push(`resource: <${target.tagName.toLowerCase()}> ${target.currentSrc || target.src || target.href || ''}`);
    } else {
      const where = event.filename ? ` at ${event.filename}:${event.lineno}` : '';
      seen.push(`pageerror: ${text(event.error == null ? event.message : event.error)}${where}`);
    }
  }, true);
  window.addEventListener('unhandledrejection', (event) => seen.push(`unhandledrejection: ${text(event.reason)}`), true);
  window.addEventListener('securitypolicyviolation', (event) =>
    seen.push(`csp: ${event.effectiveDirective} blocked ${event.blockedURI || '(inline)'}${event.sourceFile ? ` at ${event.sourceFile}:${event.lineNumber}` : ''}`), true);
  const consoleError = console.error;
  console.error = function (...args) {
    seen.push(`console: ${args.map(text).join(' ')}`);
    return consoleError.apply(this, args);
  };
})();
)js";

class LoggingOpener final : public platform::SystemOpener {
public:
    std::expected<void, int> open_path(const fs::path& path) override {
        append_line("TARVO_E2E_OPENER_LOG", {{"path", path.string()}});
        return {};
    }
};

}  // namespace

// The shell makes exactly one content manager, for its one web view; the linker routes that
// call here (--wrap).
extern "C" WebKitUserContentManager* __real_webkit_user_content_manager_new();
extern "C" WebKitUserContentManager* __wrap_webkit_user_content_manager_new() {
    WebKitUserContentManager* content = __real_webkit_user_content_manager_new();
    WebKitUserScript* script = webkit_user_script_new(kPageErrorCollector, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    return content;
}

std::shared_ptr<tarvo::platform::FileDialogs> tarvo::shell::program_file_dialogs() {
    return std::make_shared<FileScriptedDialogs>();
}

std::shared_ptr<tarvo::platform::SystemOpener> tarvo::shell::program_opener() {
    return std::make_shared<LoggingOpener>();
}
