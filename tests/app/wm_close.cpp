// Closes a program's window the way a window manager's close button does: a WM_PROTOCOLS
// client message carrying WM_DELETE_WINDOW, sent to every mapped top-level window of the
// display that takes that message and belongs to the given process (_NET_WM_PID); with a
// title, only to those of that title (_NET_WM_NAME), so a dialog of the program stays open.
//
//   DISPLAY=:7 tarvo_wm_close 12345 [Tarvo]
//
// Exit status 0 once at least one window was sent the message, 1 when no such window is
// there, 2 for wrong arguments or a display that cannot be opened.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool takes_delete_window(Display* display, Window window, Atom delete_window) {
    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols(display, window, &protocols, &count) == 0) return false;
    bool found = false;
    for (int i = 0; i < count; ++i) found = found || protocols[i] == delete_window;
    XFree(protocols);
    return found;
}

// Calls `use` with the window's property `name` when it is there with this type and format;
// gives what `use` answered, else false.
template <class Use>
bool with_property(Display* display, Window window, Atom name, Atom type, int format, long length, Use use) {
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, name, 0, length, False, type, &actual_type, &actual_format, &items, &after,
                           &data) != Success) {
        return false;
    }
    const bool answer = actual_type == type && actual_format == format && data != nullptr && use(data, items);
    if (data != nullptr) XFree(data);
    return answer;
}

bool belongs_to(Display* display, Window window, Atom pid_atom, unsigned long pid) {
    return with_property(display, window, pid_atom, XA_CARDINAL, 32, 1, [&](unsigned char* data, unsigned long items) {
        return items == 1 && *reinterpret_cast<unsigned long*>(data) == pid;  // format 32 arrives as longs
    });
}

bool titled(Display* display, Window window, Atom name_atom, Atom utf8_atom, const char* title) {
    if (title == nullptr) return true;
    return with_property(display, window, name_atom, utf8_atom, 8, 1024, [&](unsigned char* data, unsigned long items) {
        return std::string(reinterpret_cast<const char*>(data), items) == title;
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <pid> [title]\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const unsigned long pid = std::strtoul(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0') {
        std::fprintf(stderr, "not a process id: %s\n", argv[1]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display %s\n", XDisplayName(nullptr));
        return 2;
    }
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom name_atom = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8_atom = XInternAtom(display, "UTF8_STRING", False);
    const char* title = argc == 3 ? argv[2] : nullptr;

    // Without a window manager nothing is reparented: the program's windows are the root's
    // children.
    Window root_return = 0;
    Window parent_return = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int sent = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            const Window window = children[i];
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) continue;
            if (!belongs_to(display, window, pid_atom, pid) || !titled(display, window, name_atom, utf8_atom, title) ||
                !takes_delete_window(display, window, delete_window)) {
                continue;
            }
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(delete_window);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, window, False, NoEventMask, &event);
            ++sent;
        }
        if (children != nullptr) XFree(children);
    }
    XSync(display, False);
    XCloseDisplay(display);
    if (sent == 0) {
        std::fprintf(stderr, "no mapped window of process %lu%s%s takes WM_DELETE_WINDOW\n", pid,
                     title != nullptr ? " titled " : "", title != nullptr ? title : "");
        return 1;
    }
    return 0;
}
