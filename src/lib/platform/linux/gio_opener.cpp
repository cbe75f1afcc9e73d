#include <gio/gio.h>

#include <cerrno>
#include <memory>

#include "platform/linux/linux_platform.hpp"

namespace tarvo::platform::linux_gtk {

namespace {

// GIO reports failures in its own error domains; the commands speak errno.
int errno_of(const GError* error) {
    if (error == nullptr) return EIO;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_NOT_FOUND: return ENOENT;
            case G_IO_ERROR_PERMISSION_DENIED: return EACCES;
            case G_IO_ERROR_NOT_SUPPORTED: return EOPNOTSUPP;  // no program for this type
            case G_IO_ERROR_INVALID_ARGUMENT: return EINVAL;
            case G_IO_ERROR_INVALID_FILENAME: return EINVAL;
            case G_IO_ERROR_TIMED_OUT: return ETIMEDOUT;
            case G_IO_ERROR_CANCELLED: return ECANCELED;
            default: return EIO;
        }
    }
    if (error->domain == G_SPAWN_ERROR) {
        switch (error->code) {
            case G_SPAWN_ERROR_FORK: return EAGAIN;
            case G_SPAWN_ERROR_NOMEM: return ENOMEM;
            case G_SPAWN_ERROR_ACCES: return EACCES;
            case G_SPAWN_ERROR_PERM: return EPERM;
            case G_SPAWN_ERROR_TOO_BIG: return E2BIG;
            case G_SPAWN_ERROR_NOEXEC: return ENOEXEC;
            case G_SPAWN_ERROR_NAMETOOLONG: return ENAMETOOLONG;
            case G_SPAWN_ERROR_NOENT: return ENOENT;
            case G_SPAWN_ERROR_NOTDIR: return ENOTDIR;
            case G_SPAWN_ERROR_LOOP: return ELOOP;
            case G_SPAWN_ERROR_MFILE: return EMFILE;
            case G_SPAWN_ERROR_INVAL: return EINVAL;
            case G_SPAWN_ERROR_ISDIR: return EISDIR;
            default: return EIO;
        }
    }
    return EIO;
}

// Runs on the worker that asked: GIO needs no main loop for this, and a slow launch then
// never stalls the window. Spawned programs are not waited for (GLib lets them go).
class GioOpener final : public SystemOpener {
public:
    std::expected<void, int> open_path(const std::filesystem::path& path) override {
        GFile* file = g_file_new_for_path(path.c_str());
        char* uri = g_file_get_uri(file);
        g_object_unref(file);
        GError* error = nullptr;
        const gboolean launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
        g_free(uri);
        if (launched) return {};
        const int code = errno_of(error);
        g_clear_error(&error);
        return std::unexpected(code);
    }
};

}  // namespace

std::shared_ptr<SystemOpener> make_linux_opener() { return std::make_shared<GioOpener>(); }

}  // namespace tarvo::platform::linux_gtk
