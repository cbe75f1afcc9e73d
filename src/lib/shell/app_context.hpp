#pragma once
// Everything the shell is given at start-up, put together once by build_app_context from
// data compiled into the executable.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/asset_table.hpp"
#include "shell/capability.hpp"

namespace tarvo::shell {

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre;    // pre-release, without "-"
    std::string build;  // build metadata, without "+"
    [[nodiscard]] static std::expected<SemVer, std::string> parse(std::string_view text);
};

struct UrlParts {
    std::string scheme, host, path;
    std::uint16_t port = 0;
    [[nodiscard]] static std::expected<UrlParts, std::string> parse(std::string_view text);
};

struct MainWindowConfig {
    std::string label;
    std::string page;
    std::string title;
    double width = 0, height = 0;
    bool maximized = false, visible = true, focused_on_creation = true, resizable = true, maximizable = true,
         minimizable = true, closable = true, native_frame = true, shadow = true, centred = false,
         full_screen = false, transparent = false, always_on_top = false, always_at_bottom = false,
         on_all_workspaces = false, protected_from_screen_capture = false, hidden_from_taskbar = false,
         drag_and_drop = true, zoom_with_keyboard_shortcuts = false, browser_extensions = false,
         private_browsing = false, page_script = true, form_autofill = true, link_previews = true;
};

struct SecurityConfig {
    std::string csp;  // the directives joined in their configured order
    bool freeze_built_in_prototypes = false;
    bool local_file_protocol = false;
    std::vector<std::string> local_file_protocol_paths;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<MainWindowConfig> windows;  // exactly one, "main"
    SecurityConfig security;
    bool global_script_interface = true;
    bool tray_icon = false;
    std::string front_end_folder;         // relative to the configuration's own folder
    UrlParts development_server_address;  // a local address; the shipped program never loads it
    bool packaging = true;
    std::string package_formats;
    std::vector<std::string> packaging_icons;
    std::map<std::string, std::string> plugin_settings;  // no plugin takes options
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

inline constexpr int kWindowIconSide = 32;
inline constexpr std::size_t kWindowIconBytes = kWindowIconSide * kWindowIconSide * 4;  // RGBA, 8 bits a channel

struct AppContext {
    AppConfig config;
    PackageInfo package;
    std::vector<std::uint8_t> window_icon_rgba;  // kWindowIconBytes, rows top to bottom
    std::shared_ptr<const AccessAuthority> authority;
    std::unique_ptr<AssetTable> assets;
    std::vector<std::string> page_scripts;  // run in the page before its own script, in order
};

// The compiled-in texts a context is made from.
struct ContextSources {
    std::string_view app_json;
    std::string_view capability_json;
    std::string_view permissions_json;
    std::string_view window_icon_png;
};

// The configuration files linked into this executable (generated from config/ and icons/).
namespace data {
[[nodiscard]] std::string_view app_json();
[[nodiscard]] std::string_view capabilities_json();
[[nodiscard]] std::string_view permissions_json();
[[nodiscard]] std::string_view window_icon_png();
}  // namespace data

// The sources linked into this executable.
[[nodiscard]] ContextSources compiled_context_sources();

// Fails with a one-line reason when any compiled-in text does not parse.
[[nodiscard]] std::expected<AppContext, std::string> build_app_context(const AssetTable& assets,
                                                                       const ContextSources& sources);
[[nodiscard]] std::expected<AppContext, std::string> build_app_context(const AssetTable& assets);

// The window's own page address on the application's origin, e.g. "tarvo://localhost/index.html".
inline constexpr std::string_view kAppScheme = "tarvo";
inline constexpr std::string_view kAppOrigin = "tarvo://localhost";
[[nodiscard]] std::string page_address(const MainWindowConfig& window);

}  // namespace tarvo::shell
