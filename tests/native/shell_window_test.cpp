// The real program in a real window: Xvfb, WebKitWebDriver and the executables as built.
// The fixture build serves tests/native/fixtures/web; the shipped build serves the page.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Uses access() with X_OK, so it checks execute permission for the process's real user; a
// directory the user may search also passes.
bool executable(const char* path) { return ::access(path, X_OK) == 0; }

// Returns the first PATH entry holding an executable `name`, or nullopt. With PATH unset it
// searches "/usr/bin:/bin". For example, PATH "/a:/b" and "Xvfb" try "/a/Xvfb" and then "/b/Xvfb".
// An empty entry, as in "/a:", yields "/Xvfb".
std::optional<std::string> on_path(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // The `<=` lets a trailing empty entry be tried. When no colon is left, find returns npos, min
    // clamps it to size(), and `at` becomes size()+1, which ends the loop.
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
        const std::string candidate = dirs.substr(at, colon - at) + "/" + name;
        if (executable(candidate.c_str())) {
            return candidate;
        }
        at = colon + 1;
    }
    return std::nullopt;
}

// A child in its own process group, ended with the group when the test is done.
class Child {
public:
    // The child joins a process group of its own and adds `env` with putenv. The strings stay
    // valid because the child's copy of `env` lives until execv replaces the image. stdout and
    // stderr go to /dev/null. execv does no PATH search, so argv[0] must be a full path, such as
    // one from on_path. A failed exec exits with 127.
    Child(std::vector<std::string> argv, std::vector<std::string> env, int keep_fd = -1) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            for (const std::string& e : env) {
                ::putenv(const_cast<char*>(e.c_str()));
            }
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            std::vector<char*> args;
            for (std::string& a : argv) {
                args.push_back(a.data());
            }
            args.push_back(nullptr);
            (void)keep_fd;
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::setpgid(pid_, pid_);
    }
    // Sends SIGTERM to the whole group through the negative pid. It then polls for the leader for
    // up to 50 × 100 ms = 5 s. If the leader is still alive after that, it sends SIGKILL to the
    // group and reaps the leader with a blocking wait.
    ~Child() {
        if (pid_ <= 0) {
            return;
        }
        ::kill(-pid_, SIGTERM);
        for (int i = 0; i < 50; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                ::kill(-pid_, SIGKILL);  // leftovers of the group, if any
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would signal and reap the same group a second time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

private:
    pid_t pid_ = -1;
};

struct HttpAnswer {
    int status = 0;
    std::string body;
};

// Sends one HTTP/1.1 request per connection with "Connection: close", then reads until the peer
// closes. It returns nullopt when the connect or send fails, or when no blank line ends the
// header. The status comes from offset 9: "HTTP/1.1 200 OK" gives atoi("200 OK") = 200.
std::optional<HttpAnswer> http(std::uint16_t port, const std::string& method, const std::string& path,
                               const std::string& body = {}) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // This fails while WebDriver is not yet listening. Desktop's polling of /status relies on the
    // nullopt it gets here.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (method == "POST") {
        // Only POST carries a body, so only POST gets a content type and length.
        request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    }
    request += "\r\n" + body;
    for (std::size_t sent = 0; sent < request.size();) {
        // With MSG_NOSIGNAL, a peer that has closed makes send return an error instead of raising
        // SIGPIPE in the test process.
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            return std::nullopt;
        }
        sent += static_cast<std::size_t>(n);
    }
    std::string raw;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        raw.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const std::size_t head_end = raw.find("\r\n\r\n");
    // The response needs at least 12 bytes, as in "HTTP/1.1 200", so that the three status digits
    // at offset 9 exist.
    if (head_end == std::string::npos || raw.size() < 12) {
        return std::nullopt;
    }
    HttpAnswer answer;
    answer.status = std::atoi(raw.c_str() + 9);
    // The header is lowercased, so the transfer-encoding match below ignores letter case.
    std::string head = raw.substr(0, head_end);
    for (char& c : head) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string rest = raw.substr(head_end + 4);
    if (head.find("transfer-encoding: chunked") != std::string::npos) {
        // Each chunk is a hex size line, CRLF, the data, then CRLF. For "5\r\nhello\r\n0\r\n\r\n":
        // line_end = 1, the body gets "hello", and at = 1+2+5+2 = 10. That lands on "0", which
        // ends the loop. stoul stops at the first non-hex character.
        for (std::size_t at = 0;;) {
            const std::size_t line_end = rest.find("\r\n", at);
            const std::size_t size = std::stoul(rest.substr(at, line_end - at), nullptr, 16);
            if (size == 0) {
                break;
            }
            answer.body += rest.substr(line_end + 2, size);
            at = line_end + 2 + size + 2;
        }
    } else {
        answer.body = std::move(rest);
    }
    return answer;
}

// Binding loopback port 0 makes the kernel choose an unused port. getsockname reads it back, and
// the socket is closed so that WebDriver can take that port.
std::uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// EVP_DecodeBlock writes 3 bytes for every 4 input characters, '=' padding included, so the count
// it returns is a multiple of 3. The buffer has 3 spare bytes. A negative result, meaning invalid
// input, gives an empty vector.
std::vector<std::uint8_t> base64_decode(const std::string& text) {
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

// An X server of its own (it picks a free display), and a WebDriver on it.
class Desktop {
public:
    // The home directory is per process and is recreated empty, so WebKit's data, cache and config
    // start fresh. If pipe fails, or a program is missing, the constructor returns with ready_
    // false. Only the missing-program case sets missing_, so REQUIRE_DESKTOP skips in that case
    // and fails otherwise.
    Desktop() : home_(fs::temp_directory_path() / ("tarvo-window-" + std::to_string(::getpid()))) {
        fs::remove_all(home_);
        fs::create_directories(home_);
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) {
            return;
        }
        const auto xvfb = on_path("Xvfb");
        const auto driver = on_path("WebKitWebDriver");
        if (!xvfb || !driver) {
            missing_ = !xvfb ? "Xvfb" : "WebKitWebDriver";
            return;
        }
        // pipe() sets no close-on-exec flag, so the write end survives fork and exec. Xvfb writes
        // the display number it picked, followed by a newline, to the descriptor named after
        // -displayfd.
        x_ = std::make_unique<Child>(std::vector<std::string>{*xvfb, "-displayfd", std::to_string(pipe_fds[1]),
                                                              "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
                                     std::vector<std::string>{});
        ::close(pipe_fds[1]);
        // The parent has closed its own write end, so if Xvfb exits without writing, read hits end
        // of file instead of blocking. For example, "1\n" gives the display ":1".
        std::string number;
        char c;
        while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(pipe_fds[0]);
        // Without a display number there is no WebDriver, port_ stays 0 and ready_ stays false.
        if (number.empty()) {
            return;
        }
        display_ = ":" + number;
        port_ = free_port();
        driver_ = std::make_unique<Child>(
            std::vector<std::string>{*driver, "--port=" + std::to_string(port_)},
            std::vector<std::string>{"DISPLAY=" + display_, "XDG_DATA_HOME=" + (home_ / "data").string(),
                                     "XDG_CACHE_HOME=" + (home_ / "cache").string(),
                                     "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                                     // No GPU here: WebKit's GL on llvmpipe from several threads
                                     // crashed the web process on a busy machine, so it paints
                                     // on the CPU (and still composites).
                                     "WEBKIT_SKIA_ENABLE_CPU_RENDERING=1"});
        // Polls /status for up to 100 × 100 ms = 10 s. A failed connect and a non-200 answer count
        // the same.
        for (int i = 0; i < 100 && !ready_; ++i) {
            const auto status = http(port_, "GET", "/status");
            ready_ = status && status->status == 200;
            if (!ready_) {
                std::this_thread::sleep_for(100ms);
            }
        }
    }
    // The driver is stopped first because it is a client of the X server. The temporary home is
    // removed last.
    ~Desktop() {
        driver_.reset();
        x_.reset();
        fs::remove_all(home_);
    }

    [[nodiscard]] bool ready() const { return ready_; }
    [[nodiscard]] const std::string& missing() const { return missing_; }
    [[nodiscard]] const std::string& display() const { return display_; }

    // A null body sends no payload. A missing answer or a non-200 status adds a non-fatal failure.
    // Even then, the parsed "value" member is returned, so callers see WebDriver's error object.
    // Invalid JSON comes back as discarded and is mapped to null.
    json call(const std::string& method, const std::string& path, const json& body = nullptr) {
        const auto answer = http(port_, method, path, body.is_null() ? std::string() : body.dump());
        if (!answer) {
            ADD_FAILURE() << method << " " << path << ": no answer";
            return nullptr;
        }
        json parsed = json::parse(answer->body, nullptr, false);
        if (answer->status != 200) {
            ADD_FAILURE() << method << " " << path << ": " << answer->status << " " << answer->body;
        }
        return parsed.is_discarded() ? json(nullptr) : parsed["value"];
    }

    // Creates a W3C session whose browser binary is the program under test, started with
    // --automation. session_ becomes the path prefix for every later command. It then polls for up
    // to 10 s until the page is complete and the shell global exists.
    bool start_session(const std::string& binary) {
        const json caps = {{"capabilities",
                            {{"alwaysMatch",
                              {{"webkitgtk:browserOptions", {{"binary", binary}, {"args", {"--automation"}}}}}}}}};
        const json value = call("POST", "/session", caps);
        if (!value.is_object() || !value.contains("sessionId")) {
            return false;
        }
        session_ = "/session/" + value["sessionId"].get<std::string>();
        // The page has loaded once the shell's interface and the document are both there.
        for (int i = 0; i < 100; ++i) {
            const json state = script("return document.readyState === 'complete' && !!window.__TARVO_SHELL__;");
            // A null from a failed call does not compare equal to true, so a failure only means
            // another try.
            if (state == true) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    json script(const std::string& body) {
        return call("POST", session_ + "/execute/sync", {{"script", body}, {"args", json::array()}});
    }
    // `body` ends by calling done(value).
    json async_script(const std::string& body) {
        return call("POST", session_ + "/execute/async",
                    {{"script", "const done = arguments[arguments.length - 1];\n" + body}, {"args", json::array()}});
    }
    json get(const std::string& what) { return call("GET", session_ + what); }
    void navigate(const std::string& url) { call("POST", session_ + "/url", {{"url", url}}); }

    // WebDriver returns the PNG as base64. Byte 1 of the PNG signature is 'P'. The file is written
    // only if both assertions pass.
    void save_screenshot(const fs::path& to) {
        const json png = get("/screenshot");
        ASSERT_TRUE(png.is_string());
        const std::vector<std::uint8_t> bytes = base64_decode(png.get<std::string>());
        ASSERT_GT(bytes.size(), 8u);
        EXPECT_EQ(bytes[1], 'P');
        std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
    }

private:
    // A temporary directory named after the pid. It supplies the XDG data, cache and config homes
    // of the WebDriver child.
    fs::path home_;
    std::unique_ptr<Child> x_;
    std::unique_ptr<Child> driver_;
    std::string display_;
    std::string missing_;
    std::uint16_t port_ = 0;
    bool ready_ = false;
    // Empty until start_session succeeds. The other command helpers prepend it.
    std::string session_;
};

// popen runs the command through /bin/sh, so environment prefixes and redirections work. Only
// stdout is read, and pclose's exit status is dropped. For that reason, callers add "2>&1" and
// echo "$?" themselves. If popen fails, the result is empty.
std::string run_capture(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) {
            out.append(buffer, n);
        }
        ::pclose(p);
    }
    return out;
}

// Skips when a program is missing and fails when the desktop did not come up. It expands to an
// unbraced if followed by an assert, so it must stand as its own statement in a test body.
#define REQUIRE_DESKTOP(desktop)                                                       \
    if (!(desktop).missing().empty()) GTEST_SKIP() << (desktop).missing() << " is not installed"; \
    ASSERT_TRUE((desktop).ready()) << "WebKitWebDriver did not come up"

TEST(ShellWindow, FixturePageUnderItsPolicyWithTheBridge) {
    Desktop desktop;
    REQUIRE_DESKTOP(desktop);
    ASSERT_TRUE(desktop.start_session(TARVO_FIXTURE_APP_EXE));

    // The page is served under the tarvo scheme, not from a file or http URL.
    EXPECT_EQ(desktop.get("/url"), "tarvo://localhost/index.html");
    EXPECT_EQ(desktop.get("/title"), "Fixture page");
    const json rect = desktop.get("/window/rect");
    EXPECT_EQ(rect["width"], 1440) << rect;  // no window manager here: the restored size
    EXPECT_EQ(rect["height"], 900) << rect;

    // Clicks the element that has an inline handler, then reads the flags and computed styles that
    // the fixture's own scripts and styles should have set.
    const json page = desktop.script(R"js(
        const attr = document.getElementById('attr');
        let handler = false;
        document.getElementById('inline-handler').click();
        handler = window.__fixtureHandler === true;
        return {
          secure: window.isSecureContext,
          subtle: typeof crypto.subtle,
          inline: window.__fixtureInline || null,
          handlerAttributeRan: handler,
          nonceStyle: getComputedStyle(document.getElementById('styled')).color,
          attributeStyle: getComputedStyle(attr).color,
          scriptedStyle: getComputedStyle(attr).fontWeight,
          placeholderLeft: document.documentElement.outerHTML.includes('__TARVO_STYLE_NONCE__'),
        };)js");
    EXPECT_EQ(page["secure"], true);
    EXPECT_EQ(page["subtle"], "object");
    // The CRLF inline script ran by its hash, and saw the shell's interface first.
    EXPECT_EQ(page["inline"]["ran"], true) << page;
    EXPECT_EQ(page["inline"]["shellFirst"], true) << page;
    EXPECT_EQ(page["handlerAttributeRan"], false) << "handler attributes must not run under the hashes";
    EXPECT_EQ(page["nonceStyle"], "rgb(0, 128, 0)") << "the nonce-bearing style element applies";
    EXPECT_EQ(page["attributeStyle"], "rgb(0, 0, 0)") << "style attributes in markup are not applied";
    EXPECT_EQ(page["scriptedStyle"], "700") << "styles set from script are";
    // The nonce placeholder must be replaced in the served markup.
    EXPECT_EQ(page["placeholderLeft"], false);

    // A dynamically added inline script has no hash and stays blocked; string evaluation works.
    const json blocked = desktop.script(R"js(
        const s = document.createElement('script');
        s.textContent = 'window.__fixtureInjected = true;';
        document.body.append(s);
        return { injected: window.__fixtureInjected === true, evaluated: eval('6 * 7') };)js");
    // The policy's script-src includes a hash, and CSP then ignores 'unsafe-inline'. An injected
    // script whose hash is not listed therefore stays blocked, while 'unsafe-eval' keeps eval
    // working: 6 * 7 = 42.
    EXPECT_EQ(blocked["injected"], false);
    EXPECT_EQ(blocked["evaluated"], 42);

    // Module import with the version query, WebCrypto inside the module.
    const json module = desktop.async_script(R"js(
        import('/src/mod.mjs?v=1.0.0').then((m) => m.digestHex('abc')).then((h) => done({ h }), (e) => done({ e: String(e) }));)js");
    // The module must produce exactly this hex digest, which shows both the versioned import and
    // WebCrypto working inside the module.
    EXPECT_EQ(module["h"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad") << module;

    // Each response: the nonce in its policy is the one written into its page, drawn afresh.
    const json served = desktop.async_script(R"js(
        const one = async (path) => {
          const r = await fetch(path);
          const body = await r.text();
          return { status: r.status, type: r.headers.get('content-type'), policy: r.headers.get('content-security-policy'),
                   nonce: (body.match(/<style nonce="([0-9]+)">/) || [])[1] || null, title: (body.match(/<title>([^<]*)/) || [])[1] };
        };
        Promise.all([one('/index.html'), one('/index.html'), one('/no/such/thing'), one('/src/mod.mjs?v=1.0.0'), one('/about')])
          .then((r) => done(r), (e) => done(String(e)));)js");
    // Indexes 0 and 1 are the page and 2 is an unknown path; all three carry a policy. Each
    // policy's nonce must equal the one in the `<style nonce>` of the same body.
    ASSERT_TRUE(served.is_array()) << served;
    const std::regex nonce_source("'nonce-([0-9]+)'");
    for (int i : {0, 1, 2}) {
        const json& r = served[i];
        ASSERT_TRUE(r["policy"].is_string()) << r;
        std::smatch m;
        const std::string policy = r["policy"];
        ASSERT_TRUE(std::regex_search(policy, m, nonce_source)) << policy;
        EXPECT_EQ(m[1].str(), r["nonce"]) << r;
        EXPECT_EQ(r["title"], "Fixture page") << "an unknown path is answered with the page";
        EXPECT_NE(policy.find("script-src 'self' 'unsafe-inline' 'unsafe-eval' 'sha256-"), std::string::npos) << policy;
    }
    // Two loads of the same page must differ, so the nonce is drawn per response.
    EXPECT_NE(served[0]["nonce"], served[1]["nonce"]);
    EXPECT_EQ(served[3]["status"], 200);
    EXPECT_EQ(served[3]["type"], "text/javascript");
    // The module response carries no CSP header.
    EXPECT_TRUE(served[3]["policy"].is_null());
    EXPECT_EQ(served[4]["title"], "About");

    // Invocations: plain error strings for unknown, forbidden and unimplemented commands.
    const json calls = desktop.async_script(R"js(
        const shell = window.__TARVO_SHELL__;
        const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ error: e, type: typeof e }));
        Promise.all([
          settle(shell.core.invoke('nope', {})),
          settle(shell.core.invoke('plugin:fs|remove', { path: '/tmp/x' })),
          settle(shell.core.invoke('plugin:fs|scope-app-index', {})),
          settle(shell.ipc.invoke('nope', {})),
          settle(shell.core.invoke('pick_desktop_files\u0000x', { kind: 'file' })),
          settle(shell.core.invoke('pick_desktop_files\uD800', { kind: 'file' })),
        ]).then(done);)js");
    EXPECT_EQ(calls[0], json({{"error", "Command nope not found"}, {"type", "string"}}));
    EXPECT_EQ(calls[1], json({{"error", "Command plugin:fs|remove not allowed by ACL"}, {"type", "string"}}));
    // Only the part after the bar appears in the message, and it is reported as not found, not as
    // refused.
    EXPECT_EQ(calls[2], json({{"error", "Command scope-app-index not found"}, {"type", "string"}}));
    // ipc.invoke rejects with the same plain string as core.invoke.
    EXPECT_EQ(calls[3], json({{"error", "Command nope not found"}, {"type", "string"}}));
    // The whole name, NUL and all: no command of that name, so no dialog either.
    EXPECT_EQ(calls[4], json({{"error", "Command pick_desktop_files" + std::string(1, '\0') + "x not found"}, {"type", "string"}}));
    // A lone surrogate is shown as U+FFFD, and the name is no command either.
    EXPECT_EQ(calls[5], json({{"error", "Command pick_desktop_files\xEF\xBF\xBD not found"}, {"type", "string"}}));

    // Events: a listener gets {event, id, payload}; after unlisten it gets nothing more.
    const json events = desktop.async_script(R"js(
        const shell = window.__TARVO_SHELL__;
        const got = [];
        const wait = (ms) => new Promise((r) => setTimeout(r, ms));
        (async () => {
          const id = await shell.event.listen('tarvo-test', (e) => got.push(e));
          await shell.event.emit('tarvo-test', { jobId: 'j', state: 'running', processed: 1 });
          await shell.event.emit('other-event', { no: true });
          await wait(200);
          await shell.event.unlisten(id);
          await shell.event.emit('tarvo-test', { late: true });
          await wait(200);
          return { id, got };
        })().then(done, (e) => done({ error: String(e) }));)js");
    // Exactly one event must arrive. "other-event" does not reach this listener, and the emit
    // after unlisten is not delivered. The 200 ms waits give each delivery time to arrive before
    // the count is read.
    ASSERT_TRUE(events["got"].is_array()) << events;
    ASSERT_EQ(events["got"].size(), 1u) << events;
    EXPECT_EQ(events["got"][0]["event"], "tarvo-test");
    EXPECT_EQ(events["got"][0]["id"], events["id"]);
    EXPECT_EQ(events["got"][0]["payload"], json({{"jobId", "j"}, {"state", "running"}, {"processed", 1}}));

    // The window stays on the application's own content.
    desktop.navigate("tarvo://localhost/docs/");
    // Navigating within the tarvo scheme loads the docs page into the same window.
    EXPECT_EQ(desktop.get("/title"), "Docs");
    desktop.save_screenshot(fs::path(TARVO_FIXTURE_APP_EXE).parent_path() / "shell_window_fixture.png");
}

// Runs the shipped executable. settle turns a resolution into "resolved" and a rejection into the
// rejected value itself, so both error strings can be compared directly.
TEST(ShellWindow, ShippedProgramOpensThePageWithTheShell) {
    Desktop desktop;
    REQUIRE_DESKTOP(desktop);
    ASSERT_TRUE(desktop.start_session(TARVO_APP_EXE));
    EXPECT_EQ(desktop.get("/url"), "tarvo://localhost/index.html");
    const json state = desktop.async_script(R"js(
        const shell = window.__TARVO_SHELL__;
        const settle = (p) => p.then(() => 'resolved', (e) => e);
        Promise.all([settle(shell.core.invoke('nope', {})),
                     settle(shell.core.invoke('desktop_saved_output_path', { token: 'desktop_output_none' }))])
          .then(([nope, lookup]) =>
            done({ secure: isSecureContext, subtle: typeof crypto.subtle, invoke: typeof shell.core.invoke,
                   listen: typeof shell.event.listen, nope, lookup }));)js");
    EXPECT_EQ(state["secure"], true);
    EXPECT_EQ(state["subtle"], "object");
    EXPECT_EQ(state["invoke"], "function");
    EXPECT_EQ(state["listen"], "function");
    EXPECT_EQ(state["nope"], "Command nope not found");
    // A command of the program, answered from its task on a worker thread.
    EXPECT_EQ(state["lookup"], "DESKTOP_OUTPUT_NOT_FOUND");
    desktop.save_screenshot(fs::path(TARVO_APP_EXE).parent_path() / "shell_window_app.png");
}

// `xwininfo -root -tree` prints each window's hex id followed by its quoted name. The regex takes
// the id of the window named "Tarvo", and xprop then lists its role, state atoms and icon.
TEST(ShellWindow, XWindowIsMainTitledTarvoMaximizedWithItsIcon) {
    const auto xprop = on_path("xprop");
    const auto xwininfo = on_path("xwininfo");
    if (!xprop || !xwininfo) {
        GTEST_SKIP() << "xprop and xwininfo (x11-utils) are needed to read the window's properties";
    }
    Desktop desktop;
    REQUIRE_DESKTOP(desktop);
    ASSERT_TRUE(desktop.start_session(TARVO_FIXTURE_APP_EXE));
    const std::string tree = run_capture("DISPLAY=" + desktop.display() + " " + *xwininfo + " -root -tree");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(tree, m, std::regex("(0x[0-9a-f]+) \"Tarvo\""))) << tree;
    const std::string props = run_capture("DISPLAY=" + desktop.display() + " " + *xprop + " -id " + m[1].str());
    EXPECT_NE(props.find("WM_WINDOW_ROLE(STRING) = \"main\""), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_STATE_MAXIMIZED_VERT"), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos) << props;
    EXPECT_NE(props.find("Icon (32 x 32)"), std::string::npos) << props;
    // The root window is captured only when an `import` program is on PATH.
    if (const auto import = on_path("import")) {
        run_capture("DISPLAY=" + desktop.display() + " " + *import + " -window root " +
                    (fs::path(TARVO_FIXTURE_APP_EXE).parent_path() / "shell_window_screen.png").string());
    }
}

TEST(ShellStartup, FailedContextEndsWith101AndOneLineBeforeAnyWindow) {
    // No display at all: a program that opened its window first would fail differently.
    const std::string out =
        run_capture("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(TARVO_CONTEXT_FAULT_EXE) + " 2>&1; echo \"exit=$?\"");
    // Only stdout is captured, so 2>&1 folds stderr into it, and the echoed "exit=" line carries
    // the status.
    EXPECT_NE(out.find("exit=101"), std::string::npos) << out;
    const std::string message = out.substr(0, out.find("exit="));
    // Everything before "exit=" must hold exactly one newline, meaning a single line of output.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_NE(message.find("the generated application context failed during its creation"), std::string::npos)
        << message;

    // The shipped program gets past its context and only then needs the display.
    const std::string shipped =
        run_capture("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(TARVO_APP_EXE) + " 2>&1; echo \"exit=$?\"");
    EXPECT_NE(shipped.find("exit=101"), std::string::npos) << shipped;
    // Naming no context shows that this program's context came up. The 101 here comes from a later
    // failure, when it needs the display.
    EXPECT_EQ(shipped.find("context"), std::string::npos) << shipped;
    EXPECT_NE(shipped.find("failed while running"), std::string::npos) << shipped;
}

}  // namespace
