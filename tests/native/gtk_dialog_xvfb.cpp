// The real GTK dialogs and the GIO opener, run under a virtual display (xvfb-run -a).
// The commands run on the task pool as in the program; the test's main thread runs the
// GTK main loop and plays the user: it finds the shown dialog and answers it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands/dispatch.hpp"
#include "commands/growing_task_pool.hpp"
#include "commands_support.hpp"
#include "platform/linux/linux_platform.hpp"
#include "platform/linux/main_thread.hpp"

namespace tarvo::testing {
namespace {

using namespace std::chrono_literals;

// Set up in main() before GTK or GIO read the environment.
fs::path g_sandbox;

// The file chooser dialog that is on screen, if any.
GtkFileChooserDialog* shown_file_chooser() {
    // Keeps the last mapped file chooser in the toplevel list. Dialogs that are not mapped yet are
    // skipped, so a dialog still being set up is not answered early.
    GtkFileChooserDialog* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        GtkWidget* widget = GTK_WIDGET(item->data);
        if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && gtk_widget_get_mapped(widget)) {
            found = GTK_FILE_CHOOSER_DIALOG(widget);
        }
    }
    // Only the list is freed; the windows in it are not.
    g_list_free(windows);
    return found;
}

// Runs the main loop until `finished` says so (checked every 20 ms) or the time is up.
bool run_main_loop_until(const std::function<bool()>& finished, std::chrono::seconds limit) {
    // The timeout callback reaches this stack object through a pointer. The pointer stays valid
    // because g_main_loop_run does not return until the callback has quit the loop and removed
    // itself.
    struct Tick {
        GMainLoop* loop;
        const std::function<bool()>* finished;
        std::chrono::steady_clock::time_point deadline;
        bool done = false;
    } tick{g_main_loop_new(nullptr, FALSE), &finished, std::chrono::steady_clock::now() + limit};
    // A lambda with no captures converts to the plain C callback GLib takes, so all state comes in
    // through data.
    g_timeout_add(20, [](gpointer data) -> gboolean {
        auto* t = static_cast<Tick*>(data);
        t->done = (*t->finished)();
        // The check runs once more on the tick that passes the deadline, so done reflects that
        // final check.
        if (t->done || std::chrono::steady_clock::now() > t->deadline) {
            g_main_loop_quit(t->loop);
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }, &tick);
    // Blocks here, dispatching GTK events and the tick, until the callback calls g_main_loop_quit.
    g_main_loop_run(tick.loop);
    g_main_loop_unref(tick.loop);
    // False means the deadline passed before finished returned true.
    return tick.done;
}

class GtkPlatformTest : public CommandsTest {
protected:
    GtkPlatformTest() {
        // The commands use the real GTK file dialogs and the GIO opener.
        env_.dialogs = platform::linux_gtk::make_linux_file_dialogs();
        env_.opener = platform::linux_gtk::make_linux_opener();
    }

    // Starts the command, plays the user on the shown dialog (called on every tick until it
    // says it has answered), and waits for the answer with the main loop running.
    Answer with_dialog(const std::string& name, json args,
                       const std::function<bool(GtkFileChooserDialog*)>& user) {
        // The command runs on the pool and waits on its dialog, and the dialog can only appear
        // while this thread runs the main loop below.
        auto reply = start(name, std::move(args));
        bool answered_dialog = false;
        const bool finished = run_main_loop_until(
            [&] {
                // user is called on each tick until it returns true and never after that, so it
                // may return false while the dialog is still loading.
                if (!answered_dialog) {
                    if (GtkFileChooserDialog* dialog = shown_file_chooser()) answered_dialog = user(dialog);
                }
                return reply->answered();
            },
            30s);
        EXPECT_TRUE(answered_dialog) << "no file chooser was shown";
        EXPECT_TRUE(finished) << "no answer";
        if (!finished) {
            // Let the worker go, so the pool can be shut down.
            run_main_loop_until([&] {
                // Closing any dialog still shown ends the worker's request so that its reply
                // arrives.
                if (GtkFileChooserDialog* dialog = shown_file_chooser()) gtk_window_close(GTK_WINDOW(dialog));
                return reply->answered();
            }, 10s);
        }
        // The reply has either been answered by now or given up on. A missing answer becomes a
        // failed Answer with the text "<no answer>", so the checks in the test report it.
        return reply->wait(1ms).value_or(Answer{false, {}, "<no answer>"});
    }
};

// Collects the display names of the chooser's filters in their listed order.
std::vector<std::string> filter_names(GtkFileChooser* chooser) {
    std::vector<std::string> names;
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* f = filters; f != nullptr; f = f->next) {
        names.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
    }
    // Only the list is freed; the filters in it are still used by the chooser.
    g_slist_free(filters);
    return names;
}

// Checks the currently selected filter against a display name alone, with no content type. If no
// filter is selected, the name counts as not accepted.
bool filter_accepts(GtkFileChooser* chooser, const char* file_name) {
    GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
    if (filter == nullptr) return false;
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = file_name;
    return gtk_file_filter_filter(filter, &info) != FALSE;
}

TEST_F(GtkPlatformTest, OpenDialogClosedWithoutAChoiceAnswersCancel) {
    fs::create_directories(profile_ / "Downloads");
    std::vector<std::string> filters;
    bool multiple = false;
    std::optional<bool> accepts_upper_jpg;
    std::optional<bool> accepts_txt;
    // The callback records what the dialog offers before it cancels, because the dialog is gone
    // once it has answered.
    const Answer answer = with_dialog("pick_desktop_files", {{"kind", "photo"}}, [&](GtkFileChooserDialog* dialog) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        filters = filter_names(chooser);
        multiple = gtk_file_chooser_get_select_multiple(chooser) != FALSE;
        accepts_upper_jpg = filter_accepts(chooser, "IMG_0001.JPG");
        accepts_txt = filter_accepts(chooser, "notes.txt");
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        return true;
    });
    EXPECT_EQ(answer.error, "CANCEL") << answer;
    EXPECT_EQ(filters, (std::vector<std::string>{"Images"}));
    EXPECT_TRUE(multiple);
    EXPECT_EQ(accepts_upper_jpg, true) << "camera names in capitals belong to Images";
    EXPECT_EQ(accepts_txt, false);
    // A cancelled pick registers no large inputs.
    EXPECT_TRUE(env_.state.large_inputs->lock()->empty());
}

TEST_F(GtkPlatformTest, OpenDialogStartsInDownloadsAndClosingItCancels) {
    fs::create_directories(profile_ / "Downloads");
    std::string folder;
    std::vector<std::string> filters;
    const Answer answer = with_dialog("pick_desktop_files", {{"kind", "file"}}, [&](GtkFileChooserDialog* dialog) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        char* current = gtk_file_chooser_get_current_folder(chooser);
        if (current == nullptr) return false;  // still loading
        folder = current;
        g_free(current);
        filters = filter_names(chooser);
        gtk_window_close(GTK_WINDOW(dialog));  // as the window's close box does
        return true;
    });
    EXPECT_EQ(answer.error, "CANCEL") << answer;
    // The dialog opens in the profile's Downloads folder, which the test created beforehand.
    EXPECT_EQ(folder, (profile_ / "Downloads").string());
    // A plain file pick offers no filters.
    EXPECT_TRUE(filters.empty());
}

TEST_F(GtkPlatformTest, OpenDialogAnswersTheChosenFiles) {
    const fs::path folder = profile_ / "Downloads";
    fs::create_directories(folder);
    write_file(folder / "one.txt", "1");
    // Files of 1 and 2 bytes let each answered record be matched to its file by size.
    write_file(folder / "two words.txt", "22");
    const Answer answer = with_dialog("pick_desktop_files", {{"kind", "file"}}, [&](GtkFileChooserDialog* dialog) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        // The start folder's listing loads in the background: select until both are chosen.
        char* current = gtk_file_chooser_get_current_folder(chooser);
        if (current == nullptr) return false;
        g_free(current);
        // Select-all is repeated on every tick, because rows that load after a call are not
        // selected by it.
        gtk_file_chooser_select_all(chooser);
        GSList* selected = gtk_file_chooser_get_filenames(chooser);
        const guint count = g_slist_length(selected);
        g_slist_free_full(selected, g_free);
        // Fewer than two files means the listing has not finished loading, so the next tick tries
        // again.
        if (count < 2) return false;
        // Clicking the accept button goes through the dialog's own response handling, as a user's
        // click would.
        gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT)));
        return true;
    });
    ASSERT_TRUE(answer.resolved) << answer;
    std::set<std::pair<std::string, int>> picked;
    // Each record carries a name and a size. The set makes the check independent of the order of
    // the records.
    for (const json& record : answer.json_value()) {
        picked.emplace(record.at("name").get<std::string>(), record.at("size").get<int>());
    }
    EXPECT_EQ(picked, (std::set<std::pair<std::string, int>>{{"one.txt", 1}, {"two words.txt", 2}}));
    // Each chosen file is registered as a large input.
    EXPECT_EQ(env_.state.large_inputs->lock()->size(), 2U);
}

TEST_F(GtkPlatformTest, SaveDialogWritesWhereTheUserConfirms) {
    const fs::path folder = profile_ / "chosen";
    fs::create_directories(folder);
    std::string suggested;
    const Answer answer = with_dialog(
        "save_as_dialog", {{"bytes", {104, 105}}, {"name", "suggested name.txt"}}, [&](GtkFileChooserDialog* dialog) {
            GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
            // On the first tick the suggested name is recorded and the dialog is moved to the
            // target folder. Changing folder does not take effect at once, so accepting waits for
            // a later tick.
            if (suggested.empty()) {
                if (char* name = gtk_file_chooser_get_current_name(chooser)) {
                    suggested = name;
                    g_free(name);
                }
                gtk_file_chooser_set_current_folder(chooser, folder.c_str());
                return false;
            }
            char* current = gtk_file_chooser_get_current_folder(chooser);
            // Accepts only once the dialog reports the target folder, so the file lands there
            // under the suggested name.
            const bool there = current != nullptr && folder == current;
            g_free(current);
            if (!there) return false;
            gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT)));
            return true;
        });
    EXPECT_EQ(answer.value, R"("SUCCESS")") << answer;
    EXPECT_EQ(suggested, "suggested name.txt");
    EXPECT_EQ(read_file(folder / "suggested name.txt"), "hi");
}

TEST_F(GtkPlatformTest, DialogAskedForFromTheMainThreadRunsModally) {
    // Nothing in the program does this; the dialog must still answer instead of hanging.
    std::optional<std::vector<platform::DialogEntry>> picked{std::vector<platform::DialogEntry>{}};
    // Registered before pick_files, which blocks this thread. The timeout can only fire if that
    // call runs a main loop of its own while its dialog is shown.
    g_timeout_add(20, [](gpointer) -> gboolean {
        if (GtkFileChooserDialog* dialog = shown_file_chooser()) {
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }, nullptr);
    picked = env_.dialogs->pick_files(platform::OpenFilesRequest{});
    // A cancel gives no value at all, which is distinct from an empty list.
    EXPECT_FALSE(picked.has_value());
}

// A desktop with one program, registered for plain text and folders, that notes what it
// was given and keeps running a while.
class GioOpenerTest : public CommandsTest {
protected:
    GioOpenerTest() { env_.opener = platform::linux_gtk::make_linux_opener(); }
    // The viewer writes the path it was given into this file.
    static fs::path marker() { return g_sandbox / "opened-with"; }
    // The viewer touches this file 2 s after it starts.
    static fs::path finished() { return g_sandbox / "program-finished"; }
};

TEST_F(GioOpenerTest, FileAndFolderOpenWithTheirDefaultProgramWithoutWaiting) {
    const fs::path file = profile_ / "naïve notes #1.txt";
    write_file(file, "plain text\n");
    const fs::path folder = profile_ / "a folder";
    fs::create_directories(folder);
    for (const fs::path& target : {file, folder}) {
        // Both files are cleared so that each round sees only its own program run.
        fs::remove(marker());
        fs::remove(finished());
        // Only the file is picked to get a token; the folder is chosen by its output category
        // instead.
        const std::string token = target == file ? pick({file}).at(0) : std::string();
        const Answer answer = target == file
                                  ? call("open_desktop_large_input", {{"token", token}})
                                  : call("open_desktop_output_folder", {{"category", "text"}});
        ASSERT_EQ(answer.value, R"("SUCCESS")") << answer;
        // The viewer sleeps 2 s before it writes this file, so its absence shows the answer did
        // not wait for the program to end.
        EXPECT_FALSE(fs::exists(finished())) << "the answer came before the program ended";
        // Allows up to 500 × 10 ms = 5 s for the viewer to start and write its argument.
        for (int i = 0; i < 500 && read_file(marker()).empty(); ++i) std::this_thread::sleep_for(10ms);
        // The folder for the text category is output_root() / "text".
        const fs::path expected = target == file ? file : output_root() / "text";
        EXPECT_EQ(read_file(marker()), expected.string() + "\n");
        // The program went on running after the answer and ends by itself.
        for (int i = 0; i < 1000 && !fs::exists(finished()); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(fs::exists(finished()));
    }
}

TEST_F(GioOpenerTest, TypeWithoutAProgramIsRefusedWithTheSystemsText) {
    const fs::path file = profile_ / "picture.png";
    // The sandbox registers a program only for plain text and folders, so this file's type has
    // none.
    write_file(file, std::string("\x89PNG\r\n\x1A\n", 8));
    const std::string token = pick({file}).at(0);
    // The refusal gives the command's own code, followed by the system's message and error number.
    EXPECT_EQ(call("open_desktop_large_input", {{"token", token}}).error,
              "DESKTOP_OPEN_FAILED: Operation not supported (os error 95)");
}

void prepare_desktop(const fs::path& sandbox) {
    // Applications only from the sandbox; what GTK itself needs of the system stays visible.
    fs::create_directories(sandbox / "share");
    // The system folders are linked rather than copied. Any that do not exist on this system are
    // skipped.
    for (const char* shared : {"mime", "glib-2.0", "icons", "themes"}) {
        if (fs::exists(fs::path("/usr/share") / shared)) {
            fs::create_directory_symlink(fs::path("/usr/share") / shared, sandbox / "share" / shared);
        }
    }
    fs::create_directories(sandbox / "data" / "applications");
    fs::create_directories(sandbox / "config");
    const fs::path viewer = sandbox / "viewer.sh";
    // The viewer writes its first argument to opened-with, stays alive for 2 s, then touches
    // program-finished.
    std::ofstream(viewer) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << (sandbox / "opened-with").string()
                          << "'\nsleep 2\ntouch '" << (sandbox / "program-finished").string() << "'\n";
    fs::permissions(viewer, fs::perms::owner_all);
    // %f passes the target to the viewer as a local path.
    std::ofstream(sandbox / "data" / "applications" / "tarvo-test-viewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test viewer\nExec=" << viewer.string() << " %f\n"
        << "MimeType=text/plain;inode/directory;\n";
    // Makes the viewer the default program for both types, so GIO chooses it without asking.
    std::ofstream(sandbox / "config" / "mimeapps.list")
        << "[Default Applications]\ntext/plain=tarvo-test-viewer.desktop\n"
        << "inode/directory=tarvo-test-viewer.desktop\n";
    ::setenv("XDG_DATA_DIRS", (sandbox / "share").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (sandbox / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (sandbox / "config").c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::unsetenv("GTK_USE_PORTAL");
}

}  // namespace
}  // namespace tarvo::testing

int main(int argc, char** argv) {
    using namespace tarvo::testing;
    g_sandbox = make_temp_dir();
    prepare_desktop(g_sandbox);
    // gtk_init_check returns false instead of aborting when no display can be reached, so the test
    // can print a clear hint.
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no display: run under xvfb-run -a\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Failing to remove the sandbox is ignored, so it cannot change the test result.
    std::error_code ignored;
    fs::remove_all(g_sandbox, ignored);
    return result;
}
