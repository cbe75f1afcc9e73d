// The compiled configuration, the capability list resolved from it, and the access check.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/app_context.hpp"
#include "shell/capability.hpp"

namespace tarvo::shell {
namespace {

using nlohmann::ordered_json;

// Built once and shared by every test in this file. A build failure records its message and aborts
// the binary, because every test here reads the context.
const AppContext& compiled() {
    static const AppContext context = [] {
        auto built = build_app_context(compiled_asset_table());
        if (!built) {
            ADD_FAILURE() << built.error();
            std::abort();
        }
        // Moves the value out of the expected result into the static.
        return std::move(*built);
    }();
    return context;
}

// Pins every compiled setting to an exact value, so any change to the compiled configuration must
// be mirrored here.
TEST(AppConfig, NamesWindowAndPolicyAreTheCompiledOnes) {
    const AppConfig& config = compiled().config;
    EXPECT_EQ(config.product_name, "Tarvo");
    EXPECT_EQ(config.version, "0.1.0");
    EXPECT_EQ(config.identifier, "com.lodex.tarvo");
    ASSERT_EQ(config.windows.size(), 1u);
    const MainWindowConfig& w = config.windows.front();
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "Tarvo");
    EXPECT_EQ(w.page, "index.html");
    EXPECT_EQ(page_address(w), "tarvo://localhost/index.html");
    EXPECT_EQ(w.width, 1440.0);
    EXPECT_EQ(w.height, 900.0);
    EXPECT_TRUE(w.maximized && w.visible && w.focused_on_creation && w.resizable && w.maximizable && w.minimizable &&
                w.closable && w.native_frame && w.shadow && w.drag_and_drop && w.page_script && w.form_autofill &&
                w.link_previews);
    EXPECT_FALSE(w.centred || w.full_screen || w.transparent || w.always_on_top || w.always_at_bottom ||
                 w.on_all_workspaces || w.protected_from_screen_capture || w.hidden_from_taskbar ||
                 w.zoom_with_keyboard_shortcuts || w.browser_extensions || w.private_browsing);
    EXPECT_EQ(config.security.csp,
              "default-src 'self' asset:; script-src 'self' 'unsafe-inline' 'unsafe-eval'; style-src 'self' "
              "'unsafe-inline'; img-src 'self' data: blob:; connect-src 'self' asset:");
    EXPECT_FALSE(config.security.freeze_built_in_prototypes);
    EXPECT_FALSE(config.security.local_file_protocol);
    EXPECT_TRUE(config.security.local_file_protocol_paths.empty());
    EXPECT_TRUE(config.global_script_interface);
    EXPECT_FALSE(config.tray_icon);
    EXPECT_EQ(config.front_end_folder, "../dist");
    EXPECT_EQ(config.development_server_address.scheme, "http");
    EXPECT_EQ(config.development_server_address.host, "localhost");
    EXPECT_EQ(config.development_server_address.port, 47210);
    EXPECT_TRUE(config.plugin_settings.empty());
    EXPECT_TRUE(config.packaging);
    EXPECT_EQ(config.package_formats, "all");
    EXPECT_EQ(config.packaging_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                                "icons/128x128@2x.png", "icons/icon.icns",
                                                                "icons/icon.ico"}));
    const PackageInfo& package = compiled().package;
    EXPECT_EQ(package.name, "Tarvo");
    EXPECT_EQ(package.package_name, "tarvo");
    EXPECT_EQ(package.version.major, 0u);
    EXPECT_EQ(package.version.minor, 1u);
    EXPECT_EQ(package.version.patch, 0u);
    // Compares data pointers, so the context must refer to the compiled table's entries rather
    // than to a copy of them.
    EXPECT_EQ(compiled().assets->entries.data(), compiled_asset_table().entries.data());
}

TEST(AppConfig, WindowIconIsA32By32RgbaRingMark) {
    const std::vector<std::uint8_t>& icon = compiled().window_icon_rgba;
    ASSERT_EQ(icon.size(), kWindowIconBytes);
    // Pixels are RGBA, four bytes each, in rows. With a side of 32, pixel(4, 16) starts at (16 ×
    // 32 + 4) × 4 = 2064.
    auto pixel = [&](int x, int y) { return &icon[static_cast<std::size_t>((y * kWindowIconSide + x) * 4)]; };
    EXPECT_EQ(pixel(0, 0)[3], 0) << "transparent corner";
    EXPECT_EQ(pixel(16, 0)[3], 0) << "the outer ring is open at the top";
    EXPECT_EQ(pixel(16, 31)[3], 0) << "and at the bottom";
    // Index 3 is alpha, 0 red and 1 green. An outer-ring pixel is opaque with little red and much
    // green; an inner-ring pixel is the reverse.
    const std::uint8_t* left = pixel(4, 16);  // on the outer ring
    EXPECT_GT(left[3], 200);
    EXPECT_LT(left[0], 60);
    EXPECT_GT(left[1], 200);
    const std::uint8_t* inner = pixel(16, 9);  // on the inner ring
    EXPECT_GT(inner[3], 200);
    EXPECT_GT(inner[0], 200);
    EXPECT_LT(inner[1], 120);
}

// Order matters: the global interface script comes first, ahead of the dialog and opener scripts.
TEST(AppConfig, PageScriptsStartWithTheGlobalInterface) {
    const auto& scripts = compiled().page_scripts;
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_NE(scripts[0].find("window.__TARVO_SHELL__ ="), std::string::npos);
    EXPECT_NE(scripts[1].find("plugin:dialog|message"), std::string::npos);
    EXPECT_NE(scripts[2].find("plugin:opener|open_url"), std::string::npos);
}

// ordered_json keeps key order, so the re-serialised text differs from the good source only in the
// edited field.
std::string edited(std::string_view json_text, const std::function<void(ordered_json&)>& edit) {
    ordered_json doc = ordered_json::parse(json_text);
    edit(doc);
    return doc.dump();
}

// Each case breaks exactly one of the four sources and keeps the other three good. Since the first
// check proves the good sources build, each failure can be traced to that case's edit.
TEST(AppConfig, AnyUnparsableCompiledTextFailsTheContext) {
    const ContextSources good = compiled_context_sources();
    ASSERT_TRUE(build_app_context(compiled_asset_table(), good).has_value());
    struct Case {
        const char* name;
        std::string app, capability, permissions, icon;
    };
    const std::string app(good.app_json), cap(good.capability_json), perms(good.permissions_json),
        icon(good.window_icon_png);
    const Case cases[] = {
        {"app text is no JSON", "{", cap, perms, icon},
        {"a window setting is missing", edited(app, [](ordered_json& d) { d["windows"][0].erase("title"); }), cap, perms, icon},
        {"two windows", edited(app, [](ordered_json& d) { d["windows"].push_back(d["windows"][0]); }), cap, perms, icon},
        {"version not semantic", edited(app, [](ordered_json& d) { d["version"] = "0.1"; }), cap, perms, icon},
        {"package version with a leading zero", edited(app, [](ordered_json& d) { d["packageInformation"]["version"] = "0.01.0"; }), cap, perms, icon},
        {"development address without scheme", edited(app, [](ordered_json& d) { d["build"]["developmentServerAddress"] = "localhost:47210"; }), cap, perms, icon},
        {"development port out of range", edited(app, [](ordered_json& d) { d["build"]["developmentServerAddress"] = "http://localhost:99999"; }), cap, perms, icon},
        {"window pattern does not compile", app, edited(cap, [](ordered_json& d) { d["windowPatterns"] = {"[main"}; }), perms, icon},
        {"call origin neither local nor remote", app, edited(cap, [](ordered_json& d) { d["callOrigin"] = "anywhere"; }), perms, icon},
        {"unknown permission", app, edited(cap, [](ordered_json& d) { d["permissions"].push_back("fs:allow-everything"); }), perms, icon},
        {"unknown manifest", app, edited(cap, [](ordered_json& d) { d["permissions"].push_back("shell:default"); }), perms, icon},
        {"manifests are no JSON", app, cap, "[", icon},
        {"icon is no image", app, cap, perms, "not a png"},
        {"icon of the wrong size", app, cap, perms, icon.substr(0, 40)},
    };
    for (const Case& c : cases) {
        // Sources are passed in the order app, capability, permissions, icon.
        const auto built = build_app_context(compiled_asset_table(), {c.app, c.capability, c.permissions, c.icon});
        ASSERT_FALSE(built.has_value()) << c.name;
        EXPECT_FALSE(built.error().empty()) << c.name;
    }
}

// Strict semantic versions: exactly three numeric parts, no leading zero, and no empty pre-release
// after the dash. The pre-release and build parts are split off the core version.
TEST(SemVer, ParsesStrictSemanticVersions) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"0.1.0", true}, {"10.20.30", true}, {"1.0.0-rc.1+build.5", true}, {"0.1", false},
                 {"0.1.0.0", false}, {"01.1.0", false}, {"1.x.0", false}, {"1.0.0-", false}, {"", false},
                 {"-1.0.0", false}, {"1..0", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(SemVer::parse(c.text).has_value(), c.ok) << c.text;
    }
    const auto v = SemVer::parse("1.0.0-rc.1+build.5");
    EXPECT_EQ(v->pre, "rc.1");
    EXPECT_EQ(v->build, "build.5");
}

const CapabilityList& capability() { return compiled().authority->capability(); }

TEST(CapabilityList, ResolvesToTheAllowedPluginCommandsForMainOnly) {
    const CapabilityList& list = capability();
    std::map<std::string, int> names_per_plugin;
    std::size_t grants = 0;
    for (const auto& [name, granted] : list.allowed_commands) {
        ASSERT_TRUE(name.starts_with("plugin:")) << name;
        // plugin: is 7 characters, so for plugin:fs|exists the bar is at index 9, and substr(7, 2)
        // gives fs.
        names_per_plugin[name.substr(7, name.find('|') - 7)]++;
        grants += granted.size();
        for (const CommandGrant& grant : granted) {
            EXPECT_TRUE(grant.local) << name;
            ASSERT_EQ(grant.window_patterns.size(), 1u) << name;
            EXPECT_EQ(grant.window_patterns[0].text(), "main");
            EXPECT_TRUE(grant.webview_patterns.empty());
            EXPECT_FALSE(grant.scope_number.has_value());
        }
    }
    EXPECT_EQ(names_per_plugin, (std::map<std::string, int>{{"app", 8}, {"dialog", 3}, {"event", 4}, {"fs", 13},
                                                            {"image", 5}, {"menu", 22}, {"opener", 2}, {"path", 8},
                                                            {"resources", 1}, {"tray", 12}, {"webview", 4},
                                                            {"window", 28}}));
    // 110 names hold 113 grants, because the three names checked next are each granted twice.
    EXPECT_EQ(list.allowed_commands.size(), 110u);
    EXPECT_EQ(grants, 113u);
    for (const char* twice : {"plugin:dialog|save", "plugin:fs|exists", "plugin:fs|mkdir"}) {
        EXPECT_EQ(list.allowed_commands.at(twice).size(), 2u) << twice;
    }
    for (const char* present : {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
                                "plugin:event|emit_to", "plugin:opener|open_url", "plugin:fs|scope-app-index",
                                "plugin:fs|scope-app-recursive", "plugin:fs|write_file", "plugin:dialog|message"}) {
        EXPECT_TRUE(list.allowed_commands.contains(present)) << present;
    }
    for (const char* absent : {"plugin:fs|remove", "plugin:fs|rename", "plugin:opener|open_path",
                               "plugin:dialog|confirm", "pick_desktop_files"}) {
        EXPECT_FALSE(list.allowed_commands.contains(absent)) << absent;
    }
    // Nothing is denied and there are no command scopes. covers_app_commands is false.
    EXPECT_TRUE(list.denied_commands.empty());
    EXPECT_TRUE(list.command_scopes.empty());
    EXPECT_FALSE(list.covers_app_commands);
}

// Only fs and opener have global scopes. The opener allow list keeps its order: mailto, tel, http,
// https, each as an object with a url key.
TEST(CapabilityList, GlobalScopesForFsAndOpener) {
    const CapabilityList& list = capability();
    ASSERT_EQ(list.global_scopes.size(), 2u);
    EXPECT_TRUE(list.global_scopes.at("fs").allow_values.empty());
    EXPECT_TRUE(list.global_scopes.at("fs").deny_values.empty());
    const ScopeLists& opener = list.global_scopes.at("opener");
    ASSERT_EQ(opener.allow_values.size(), 4u);
    const char* urls[] = {"mailto:*", "tel:*", "http://*", "https://*"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(opener.allow_values[i], ordered_json({{"url", urls[i]}}));
    }
    EXPECT_TRUE(opener.deny_values.empty());
}

// Names must match exactly: a trailing space, a capital letter, an extra segment, or a missing
// prefix or bar is refused. mainx is refused, so window patterns match the whole label, not a
// prefix of it.
TEST(CapabilityList, AccessCheck) {
    const AccessAuthority& authority = *compiled().authority;
    const CallSite main{"main", "main", true};
    struct Case {
        const char* name;
        CallSite site;
        bool allowed;
    } cases[] = {
        {"plugin:event|listen", main, true},
        {"plugin:dialog|save", main, true},
        {"plugin:fs|scope-app-index", main, true},
        {"plugin:event|listen", {"other", "other", true}, false},
        {"plugin:event|listen", {"mainx", "mainx", true}, false},
        {"plugin:event|listen", {"main", "main", false}, false},
        {"plugin:fs|remove", main, false},
        {"plugin:event|listen ", main, false},
        {"Plugin:event|listen", main, false},
        {"plugin:core:event|listen", main, false},
        {"plugin:event", main, false},
        {"event|listen", main, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(authority.allows(c.name, c.site), c.allowed) << c.name << " from " << c.site.window_label;
    }
    EXPECT_EQ(command_not_allowed_text("plugin:fs|remove"), "Command plugin:fs|remove not allowed by ACL");
}

// Both sets are in the default set, and the deny in one of them overrides the allow in the other
// for run only.
TEST(CapabilityList, DeniedCommandsWinOverAllowedOnes) {
    const auto manifests = parse_manifests(R"({"x": {"defaultSet": ["a", "b"], "permissions": {
        "a": {"allowedCommands": ["run", "walk"]}, "b": {"deniedCommands": ["run"]}}}})");
    ASSERT_TRUE(manifests.has_value());
    const auto list =
        resolve_capability(*manifests, R"({"callOrigin": "local", "windowPatterns": ["*"], "permissions": ["x:default"]})");
    ASSERT_TRUE(list.has_value()) << list.error();
    const AccessAuthority authority(*manifests, *list);
    EXPECT_FALSE(authority.allows("plugin:x|run", {"any", "any", true}));
    EXPECT_TRUE(authority.allows("plugin:x|walk", {"any", "any", true}));
}

// A grant with a remote call origin is not marked local, and it allows neither of these main call
// sites, whatever the third field.
TEST(CapabilityList, RemoteCallOriginGrantsNothingToTheLocalPage) {
    const auto manifests = parse_manifests(R"({"x": {"defaultSet": ["a"], "permissions": {"a": {"allowedCommands": ["run"]}}}})");
    ASSERT_TRUE(manifests.has_value());
    const auto list = resolve_capability(
        *manifests, R"({"callOrigin": {"remote": "https://example.org/*"}, "windowPatterns": ["main"], "permissions": ["x:default"]})");
    ASSERT_TRUE(list.has_value()) << list.error();
    const CommandGrant& grant = list->allowed_commands.at("plugin:x|run").at(0);
    EXPECT_FALSE(grant.local);
    EXPECT_EQ(grant.remote_url, "https://example.org/*");
    const AccessAuthority authority(*manifests, *list);
    EXPECT_FALSE(authority.allows("plugin:x|run", {"main", "main", true}));
    EXPECT_FALSE(authority.allows("plugin:x|run", {"main", "main", false}));
}

// A cycle between named sets, a set name that does not exist, an unknown plugin and an unqualified
// default each make resolution fail.
TEST(CapabilityList, ResolverRejectsCyclesAndUnknownNames) {
    const auto manifests = parse_manifests(R"({"x": {"defaultSet": ["loop"], "namedSets": {"loop": ["inner"], "inner": ["loop"]}},
        "y": {"defaultSet": ["missing"]}})");
    ASSERT_TRUE(manifests.has_value());
    for (const char* permissions : {R"(["x:default"])", R"(["y:default"])", R"(["z:default"])", R"(["default"])"}) {
        const auto list = resolve_capability(
            *manifests, std::string(R"({"callOrigin": "local", "windowPatterns": ["main"], "permissions": )") + permissions + "}");
        EXPECT_FALSE(list.has_value()) << permissions;
    }
}

// Matching is whole-string and case-sensitive. * matches any run of characters, including none; ?
// matches exactly one character. Brackets give sets, ranges and ! negation, and a backslash
// escapes the next character. An unclosed bracket, a trailing backslash, a reversed range and an
// empty set do not compile.
TEST(GlobPattern, MatchesLabels) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"main", "main", true},     {"main", "Main", false},     {"main", "main2", false},
        {"main", "", false},        {"*", "", true},             {"*", "anything", true},
        {"ma*", "main", true},      {"*in", "main", true},       {"m*n", "mn", true},
        {"m*n", "mani", false},     {"ma?n", "main", true},      {"ma?n", "man", false},
        {"[mn]ain", "nain", true},  {"[!m]ain", "main", false},  {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},    {"\\*", "*", true},          {"\\*", "a", false},
        {"*a*b*c", "xaybzc", true}, {"*a*b*c", "xaybz", false},
    };
    for (const Case& c : cases) {
        const auto pattern = GlobPattern::compile(c.pattern);
        ASSERT_TRUE(pattern.has_value()) << c.pattern;
        EXPECT_EQ(pattern->matches(c.text), c.matches) << c.pattern << " ~ " << c.text;
    }
    for (const char* broken : {"[main", "main\\", "[z-a]", "[]"}) {
        EXPECT_FALSE(GlobPattern::compile(broken).has_value()) << broken;
    }
}

}  // namespace
}  // namespace tarvo::shell
