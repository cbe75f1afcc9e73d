/*
 * Shows GtkFileChooserNative open and save dialogs and turns the user's choice into DialogEntry
 * values. run_dialog takes a builder and a collector. On the GTK thread it runs the dialog
 * modally; from any other thread it builds and shows the dialog on the main loop through
 * call_on_main, leaves a heap PendingDialog to the response handler, and blocks on that handler's
 * promise. Extension filters become case-insensitive globs, and each chosen file becomes a path
 * or, where GIO has no local path, a URI.
 */
#include <gtk/gtk.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/linux_platform.hpp"
#include "platform/linux/main_thread.hpp"

namespace tarvo::platform::linux_gtk {

namespace {

// GTK runs on the process's first thread; a dialog asked for there cannot wait for itself.
bool on_gtk_thread() { return on_main_thread() || ::gettid() == ::getpid(); }

// A glob that matches the extension in any letter case, as users of camera files
// (IMG_0001.JPG) expect; portals understand plain globs, so no custom filter is used.
std::string case_insensitive_pattern(const std::string& extension) {
    // Each letter becomes a two-letter class and each glob metacharacter a one-character class, so
    // "jpg" gives "*.[jJ][pP][gG]" and "a*b" gives "*.[aA][*][bB]"; digits, dots and other
    // characters are kept as they are.
    std::string pattern = "*.";
    for (const char c : extension) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(u));
            pattern += static_cast<char>(std::toupper(u));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

DialogEntry entry_of(GFile* file) {
    // g_file_get_path answers null for a file without a local path, and only then is the URI used;
    // a null URI gives an empty LocationUrl.
    if (char* path = g_file_get_path(file)) {
        DialogEntry entry{std::filesystem::path(path)};
        g_free(path);
        return entry;
    }
    char* uri = g_file_get_uri(file);
    DialogEntry entry{LocationUrl{uri != nullptr ? uri : ""}};
    g_free(uri);
    return entry;
}

std::vector<DialogEntry> chosen_files(GtkFileChooser* chooser) {
    std::vector<DialogEntry> entries;
    GSList* files = gtk_file_chooser_get_files(chooser);
    for (GSList* item = files; item != nullptr; item = item->next) {
        entries.push_back(entry_of(G_FILE(item->data)));
    }
    // gtk_file_chooser_get_files hands over both the list and one reference per file, so both are
    // freed here after entry_of has copied what it needs.
    g_slist_free_full(files, g_object_unref);
    return entries;
}

// State that outlives run_dialog's main-thread call: the dialog, the collector that reads the
// chooser on acceptance, and the promise the asking worker waits on.
template <class Result>
struct PendingDialog {
    GtkFileChooserNative* dialog = nullptr;
    std::function<Result(GtkFileChooser*)> collect;
    std::promise<Result> answer;
};

template <class Result>
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Taking ownership here frees the PendingDialog when the handler returns. Any response other
    // than accept, including closing the window, leaves Result value-initialised, which is an
    // empty optional for both dialogs.
    std::unique_ptr<PendingDialog<Result>> pending(static_cast<PendingDialog<Result>*>(data));
    Result result{};
    if (response == GTK_RESPONSE_ACCEPT) result = pending->collect(GTK_FILE_CHOOSER(dialog));
    gtk_native_dialog_destroy(dialog);
    g_object_unref(pending->dialog);
    // The promise is fulfilled last, after cleanup, and this wakes the worker blocked in
    // answer.get().
    pending->answer.set_value(std::move(result));
}

// Builds the dialog on the main thread and waits there for nothing: the worker that asked
// waits for the user's answer instead, so the window keeps running meanwhile.
template <class Result>
Result run_dialog(std::function<GtkFileChooserNative*()> build,
                  std::function<Result(GtkFileChooser*)> collect) {
    if (on_gtk_thread()) {
        // Asked from the GUI thread itself: only a modal run can answer in place.
        GtkFileChooserNative* dialog = build();
        Result result{};
        if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
            result = collect(GTK_FILE_CHOOSER(dialog));
        }
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
        g_object_unref(dialog);
        return result;
    }
    auto pending = std::make_unique<PendingDialog<Result>>();
    pending->collect = std::move(collect);
    std::future<Result> answer = pending->answer.get_future();
    // call_on_main blocks until this lambda has finished, so the by-reference capture of pending
    // stays valid.
    call_on_main([&] {
        pending->dialog = build();
        // Released only after build() returns, so if build throws, the unique_ptr still frees the
        // PendingDialog.
        PendingDialog<Result>* owned = pending.release();  // the response handler owns it
        g_signal_connect(owned->dialog, "response", G_CALLBACK(&on_response<Result>), owned);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(owned->dialog));
    });
    // Blocks this worker until on_response runs on the main thread, while the main loop itself
    // keeps running.
    return answer.get();
}

class GtkFileDialogs final : public FileDialogs {
public:
    std::optional<std::vector<DialogEntry>> pick_files(const OpenFilesRequest& request) override {
        return run_dialog<std::optional<std::vector<DialogEntry>>>(
            [request] {
                GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
                    nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
                GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
                gtk_file_chooser_set_select_multiple(chooser, TRUE);
                if (request.start_folder) {
                    gtk_file_chooser_set_current_folder(chooser, request.start_folder->c_str());
                }
                for (const FileFilter& filter : request.filters) {
                    GtkFileFilter* gtk_filter = gtk_file_filter_new();
                    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
                    for (const std::string& extension : filter.extensions) {
                        gtk_file_filter_add_pattern(gtk_filter,
                                                    case_insensitive_pattern(extension).c_str());
                    }
                    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the reference
                }
                return dialog;
            },
            [](GtkFileChooser* chooser) {
                // Acceptance always yields an engaged optional, even when the list is empty; only
                // a cancelled dialog gives nullopt.
                return std::optional<std::vector<DialogEntry>>(chosen_files(chooser));
            });
    }

    std::optional<DialogEntry> save_file(const SaveFileRequest& request) override {
        return run_dialog<std::optional<DialogEntry>>(
            [request] {
                GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
                    nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
                GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
                // Replacing a file the user picked is intended, but not without asking.
                gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
                gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
                return dialog;
            },
            [](GtkFileChooser* chooser) -> std::optional<DialogEntry> {
                GFile* file = gtk_file_chooser_get_file(chooser);
                // An accepted save dialog with no file yields nullopt, the same as a cancel.
                if (file == nullptr) return std::nullopt;
                DialogEntry entry = entry_of(file);
                g_object_unref(file);
                return entry;
            });
    }
};

}  // namespace

std::shared_ptr<FileDialogs> make_linux_file_dialogs() { return std::make_shared<GtkFileDialogs>(); }

}  // namespace tarvo::platform::linux_gtk
