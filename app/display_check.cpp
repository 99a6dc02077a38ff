#include "app/display_check.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace kestrane::app {
namespace {

// The value of Qt's option name (given with one dash or two), the last one
// given winning as in Qt; nullptr when absent.
const char* QtOption(int argc, char* argv[], std::string_view name) {
    const char* value = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument.rfind("--", 0) == 0) argument.remove_prefix(1);
        if (argument.size() == name.size() + 1 && argument[0] == '-' && argument.substr(1) == name) {
            value = argv[++i];
        }
    }
    return value;
}

std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

// An X display answers libxcb's connection setup. libxcb is looked up at
// run time, as Qt's xcb plugin does; without it Qt gives its own message.
bool XDisplayOpens(const char* display, std::string& reason) {
    if (display == nullptr || *display == '\0') {
        reason = "DISPLAY is not set";
        return false;
    }
    void* const xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (xcb == nullptr) return true;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool opens = true;
    if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
        void* const connection = connect(display, nullptr);
        opens = hasError(connection) == 0;
        disconnect(connection);
    }
    dlclose(xcb);
    if (!opens) reason = "the X display " + Quoted(display) + " cannot be reached";
    return opens;
}

// A Wayland compositor listens on its socket (WAYLAND_DISPLAY, by default
// wayland-0, in XDG_RUNTIME_DIR unless absolute).
bool WaylandDisplayOpens(std::string& reason) {
    if (std::getenv("WAYLAND_SOCKET") != nullptr) return true;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0') name = "wayland-0";
    std::string socketPath = name;
    if (name[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || *runtime == '\0') {
            reason = "XDG_RUNTIME_DIR is not set for the Wayland display " + Quoted(name);
            return false;
        }
        socketPath = std::string(runtime) + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    bool opens = false;
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket >= 0 && socketPath.size() < sizeof address.sun_path) {
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        opens = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    if (socket >= 0) close(socket);
    if (!opens) reason = "no Wayland compositor answers at " + Quoted(socketPath.c_str());
    return opens;
}

}  // namespace

std::optional<std::string> UnreachableDisplay(int argc, char* argv[]) {
    const char* platform = QtOption(argc, argv, "platform");
    if (platform == nullptr) platform = std::getenv("QT_QPA_PLATFORM");
    // Qt tries each of a list "a;b" in turn; "name:options" passes options.
    std::vector<std::string> names;
    for (std::string_view list = platform ? platform : ""; !list.empty();) {
        const std::string_view entry = list.substr(0, list.find(';'));
        if (!entry.empty()) names.emplace_back(entry.substr(0, entry.find(':')));
        list.remove_prefix(std::min(list.size(), entry.size() + 1));
    }
    const bool chosen = !names.empty();
    if (!chosen) names = {"xcb", "wayland"};  // Qt's own choice between the two

    const char* xDisplay = QtOption(argc, argv, "display");
    if (xDisplay == nullptr) xDisplay = std::getenv("DISPLAY");
    std::string reasons;
    for (const std::string& name : names) {
        std::string reason;
        if (name == "xcb") {
            if (XDisplayOpens(xDisplay, reason)) return std::nullopt;
        } else if (name.rfind("wayland", 0) == 0) {
            // Unchosen, Wayland counts only where the session names it.
            if (!chosen && std::getenv("WAYLAND_DISPLAY") == nullptr) continue;
            if (WaylandDisplayOpens(reason)) return std::nullopt;
        } else {
            return std::nullopt;
        }
        reasons += (reasons.empty() ? "" : "; ") + reason;
    }
    return "no display could be opened (" + reasons + (chosen ? ", Qt platform " + std::string(platform) : "") +
           "); run it in a desktop session, or with no screen under a virtual X server, for example: "
           "xvfb-run kestrane --emulator";
}

}  // namespace kestrane::app
