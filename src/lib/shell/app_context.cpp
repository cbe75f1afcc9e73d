/*
 * Turns the embedded configuration JSON, permission manifests, capability text and window icon PNG
 * into one AppContext, or into the text of the first error met. build_app_context reads the JSON
 * with nlohmann's at(), so a missing key or a wrong type throws and is reported as a configuration
 * error. Version texts go through SemVer::parse and the development server address through
 * UrlParts::parse, and both share parse_number's strict digit rules. The manifests must parse
 * before the capability resolves, both feed one AccessAuthority, and the icon must decode at the
 * exact size before page scripts are added.
 */
#include "shell/app_context.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <charconv>
#include <cstring>

#include <nlohmann/json.hpp>

#include "shell/page_scripts.hpp"

namespace tarvo::shell {

using nlohmann::ordered_json;

namespace {

// Accepts only a canonical unsigned decimal: "0" and "42" pass, while "", "07", "+5", "4x" and
// values past the uint64 range fail, the last because from_chars reports out of range. `what` only
// names the field in the error text.
std::expected<std::uint64_t, std::string> parse_number(std::string_view text, std::string_view what) {
    std::uint64_t value = 0;
    // No sign, no leading zero (but "0" itself), digits only.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) {
        return std::unexpected("invalid " + std::string(what) + " \"" + std::string(text) + "\"");
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::unexpected("invalid " + std::string(what) + " \"" + std::string(text) + "\"");
    }
    return value;
}

// Feeds the whole PNG to a pixbuf loader and accepts only a kWindowIconSide square with 8-bit RGBA
// samples. The pixels come back packed row after row.
std::expected<std::vector<std::uint8_t>, std::string> decode_icon(std::string_view png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    // Close runs only after a successful write, while no error is pending, so at most one GError
    // is set; it is freed below.
    const bool fed = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &error) &&
                     gdk_pixbuf_loader_close(loader, error == nullptr ? &error : nullptr);
    std::expected<std::vector<std::uint8_t>, std::string> out = std::unexpected(std::string("window icon does not decode"));
    if (fed) {
        GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf != nullptr && gdk_pixbuf_get_width(pixbuf) == kWindowIconSide &&
            gdk_pixbuf_get_height(pixbuf) == kWindowIconSide && gdk_pixbuf_get_has_alpha(pixbuf) &&
            gdk_pixbuf_get_n_channels(pixbuf) == 4 && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
            std::vector<std::uint8_t> rgba(kWindowIconBytes);
            // The rowstride can exceed kWindowIconSide * 4, so each row is copied from its own
            // stride offset into the tightly packed buffer.
            const int stride = gdk_pixbuf_get_rowstride(pixbuf);
            const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
            for (int row = 0; row < kWindowIconSide; ++row) {
                std::memcpy(rgba.data() + static_cast<std::size_t>(row) * kWindowIconSide * 4,
                            pixels + static_cast<std::ptrdiff_t>(row) * stride, kWindowIconSide * 4);
            }
            out = std::move(rgba);
        } else {
            out = std::unexpected(std::string("window icon is not a 32 x 32 RGBA image"));
        }
    } else if (error != nullptr) {
        out = std::unexpected(std::string("window icon does not decode: ") + error->message);
    }
    if (error != nullptr) {
        g_error_free(error);
    }
    g_object_unref(loader);
    return out;
}

// Every key is read with at(), so a missing key throws out_of_range and a mistyped value throws
// type_error; build_app_context catches both.
MainWindowConfig window_from(const ordered_json& w) {
    MainWindowConfig c;
    c.label = w.at("label").get<std::string>();
    c.page = w.at("page").get<std::string>();
    c.title = w.at("title").get<std::string>();
    c.width = w.at("width").get<double>();
    c.height = w.at("height").get<double>();
    c.maximized = w.at("maximized").get<bool>();
    c.visible = w.at("visible").get<bool>();
    c.focused_on_creation = w.at("focusedOnCreation").get<bool>();
    c.resizable = w.at("resizable").get<bool>();
    c.maximizable = w.at("maximizable").get<bool>();
    c.minimizable = w.at("minimizable").get<bool>();
    c.closable = w.at("closable").get<bool>();
    c.native_frame = w.at("nativeFrame").get<bool>();
    c.shadow = w.at("shadow").get<bool>();
    c.centred = w.at("centred").get<bool>();
    c.full_screen = w.at("fullScreen").get<bool>();
    c.transparent = w.at("transparent").get<bool>();
    c.always_on_top = w.at("alwaysOnTop").get<bool>();
    c.always_at_bottom = w.at("alwaysAtBottom").get<bool>();
    c.on_all_workspaces = w.at("onAllWorkspaces").get<bool>();
    c.protected_from_screen_capture = w.at("protectedFromScreenCapture").get<bool>();
    c.hidden_from_taskbar = w.at("hiddenFromTaskbar").get<bool>();
    c.drag_and_drop = w.at("dragAndDrop").get<bool>();
    c.zoom_with_keyboard_shortcuts = w.at("zoomWithKeyboardShortcuts").get<bool>();
    c.browser_extensions = w.at("browserExtensions").get<bool>();
    c.private_browsing = w.at("privateBrowsing").get<bool>();
    c.page_script = w.at("pageScript").get<bool>();
    c.form_autofill = w.at("formAutofill").get<bool>();
    c.link_previews = w.at("linkPreviews").get<bool>();
    return c;
}

}  // namespace

// Splits off the build text after the first '+', then the prerelease after the first '-' of what
// remains, before reading the three numbers. "1.2.3-rc.1+exp.5" gives build "exp.5", pre "rc.1"
// and 1, 2, 3, while "1.2.3+" and "1.2.3-" fail on their empty part.
std::expected<SemVer, std::string> SemVer::parse(std::string_view text) {
    SemVer v;
    std::string_view core = text;
    if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
        v.build = std::string(core.substr(plus + 1));
        core = core.substr(0, plus);
        if (v.build.empty()) {
            return std::unexpected("invalid version \"" + std::string(text) + "\"");
        }
    }
    if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
        v.pre = std::string(core.substr(dash + 1));
        core = core.substr(0, dash);
        if (v.pre.empty()) {
            return std::unexpected("invalid version \"" + std::string(text) + "\"");
        }
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = core.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) {
            return std::unexpected("invalid version \"" + std::string(text) + "\"");
        }
        // Each part must pass parse_number, so "01.2.3" and ".2.3" are refused, and the
        // whole-version message replaces parse_number's own text.
        auto number = parse_number(core.substr(0, dot), "version");
        if (!number) {
            return std::unexpected("invalid version \"" + std::string(text) + "\"");
        }
        *parts[i] = *number;
        core = dot == std::string_view::npos ? std::string_view{} : core.substr(dot + 1);
    }
    return v;
}

std::expected<UrlParts, std::string> UrlParts::parse(std::string_view text) {
    UrlParts url;
    const std::size_t sep = text.find("://");
    const auto bad = [&] { return std::unexpected("invalid address \"" + std::string(text) + "\""); };
    if (sep == std::string_view::npos || sep == 0) {
        return bad();
    }
    for (const char c : text.substr(0, sep)) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) {
            return bad();
        }
    }
    url.scheme = std::string(text.substr(0, sep));
    std::string_view rest = text.substr(sep + 3);
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    // The last colon of the authority starts the port, which must be a canonical number no greater
    // than 65535, so "host:" and "host:080" are refused.
    if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        auto port = parse_number(authority.substr(colon + 1), "port");
        if (!port || *port > 65535) {
            return bad();
        }
        url.port = static_cast<std::uint16_t>(*port);
        authority = authority.substr(0, colon);
    }
    if (authority.empty()) {
        return bad();
    }
    url.host = std::string(authority);
    return url;
}

std::string page_address(const MainWindowConfig& window) {
    std::string page = window.page;
    // One leading slash is dropped, so "/index.html" and "index.html" both give kAppOrigin
    // followed by "/index.html".
    if (!page.empty() && page.front() == '/') {
        page.erase(0, 1);
    }
    return std::string(kAppOrigin) + "/" + page;
}

std::expected<AppContext, std::string> build_app_context(const AssetTable& assets, const ContextSources& sources) {
    AppContext context;
    AppConfig& config = context.config;
    try {
        // Parse errors, missing keys and wrong types all throw, and the catch below turns each
        // into one "configuration: " message.
        const ordered_json doc = ordered_json::parse(sources.app_json);
        // 1. Names.
        config.product_name = doc.at("productName").get<std::string>();
        config.version = doc.at("version").get<std::string>();
        config.identifier = doc.at("identifier").get<std::string>();
        // 2. The one window.
        for (const auto& w : doc.at("windows")) {
            config.windows.push_back(window_from(w));
        }
        // The count is checked only after every window entry has been read, so a malformed second
        // window reports its JSON error instead of this one.
        if (config.windows.size() != 1) {
            return std::unexpected(std::string("the configuration must describe exactly one window"));
        }
        // 3. Security: the policy's directives in their configured order.
        const ordered_json& security = doc.at("security");
        // ordered_json keeps the object's key order, so {"default-src": "'self'", "img-src":
        // "data:"} becomes "default-src 'self'; img-src data:".
        for (const auto& [directive, sources_text] : security.at("contentSecurityPolicy").items()) {
            if (!config.security.csp.empty()) {
                config.security.csp += "; ";
            }
            config.security.csp += directive + " " + sources_text.get<std::string>();
        }
        config.security.freeze_built_in_prototypes = security.at("freezeBuiltInPrototypes").get<bool>();
        const ordered_json& local_files = security.at("localFileProtocol");
        config.security.local_file_protocol = local_files.at("enabled").get<bool>();
        config.security.local_file_protocol_paths = local_files.at("allowedPaths").get<std::vector<std::string>>();
        // 4. Build settings.
        const ordered_json& build = doc.at("build");
        auto address = UrlParts::parse(build.at("developmentServerAddress").get<std::string>());
        if (!address) {
            return std::unexpected("development server: " + address.error());
        }
        config.development_server_address = std::move(*address);
        config.front_end_folder = build.at("frontEndFolder").get<std::string>();
        config.global_script_interface = doc.at("globalScriptInterface").get<bool>();
        config.tray_icon = doc.at("trayIcon").get<bool>();
        // 5. Packaging and plugin settings.
        const ordered_json& packaging = doc.at("packaging");
        config.packaging = packaging.at("enabled").get<bool>();
        config.package_formats = packaging.at("packageFormats").get<std::string>();
        config.packaging_icons = packaging.at("icons").get<std::vector<std::string>>();
        for (const auto& [name, options] : doc.at("pluginSettings").items()) {
            // Each plugin's options are kept as serialised JSON text under the plugin's name.
            config.plugin_settings.emplace(name, options.dump());
        }
        // 6. The asset table, boxed.
        context.assets = std::make_unique<AssetTable>(assets);
        // 7. Package information.
        const ordered_json& package = doc.at("packageInformation");
        context.package.name = package.at("name").get<std::string>();
        auto version = SemVer::parse(package.at("version").get<std::string>());
        if (!version) {
            return std::unexpected("package " + version.error());
        }
        context.package.version = std::move(*version);
        context.package.authors = package.at("authors").get<std::string>();
        context.package.description = package.at("description").get<std::string>();
        context.package.package_name = package.at("packageName").get<std::string>();
    } catch (const std::exception& e) {
        return std::unexpected(std::string("configuration: ") + e.what());
    }
    // The configured version is only validated here, outside the try, and kept as its original
    // text; its error carries no "configuration: " prefix.
    if (auto version = SemVer::parse(config.version); !version) {
        return std::unexpected(version.error());
    }

    // 8. Manifests first, then the capability, then the authority over both.
    auto manifests = parse_manifests(sources.permissions_json);
    if (!manifests) {
        return std::unexpected(manifests.error());
    }
    // The capability resolves against the parsed manifests, so manifest errors are reported first.
    // Both are then moved into one shared, read-only AccessAuthority.
    auto capability = resolve_capability(*manifests, sources.capability_json);
    if (!capability) {
        return std::unexpected(capability.error());
    }
    context.authority = std::make_shared<const AccessAuthority>(std::move(*manifests), std::move(*capability));

    // 9. The default window icon and the page scripts.
    auto icon = decode_icon(sources.window_icon_png);
    // A bad icon fails the whole context, even though every earlier step succeeded.
    if (!icon) {
        return std::unexpected(icon.error());
    }
    context.window_icon_rgba = std::move(*icon);
    // Page scripts are added only when the global script interface is on, in a fixed order: core,
    // then dialog, then opener.
    if (config.global_script_interface) {
        context.page_scripts = {std::string(scripts::core_js()), std::string(scripts::dialog_js()),
                                std::string(scripts::opener_js())};
    }
    return context;
}

// Aggregate initialisation fills ContextSources in member declaration order, so these four values
// must stay in that order.
ContextSources compiled_context_sources() {
    return {data::app_json(), data::capabilities_json(), data::permissions_json(), data::window_icon_png()};
}

std::expected<AppContext, std::string> build_app_context(const AssetTable& assets) {
    return build_app_context(assets, compiled_context_sources());
}

}  // namespace tarvo::shell
