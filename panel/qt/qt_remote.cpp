/*
 * Composes Label1's text and tooltip from the module library and the state of remote control. The
 * helpers return an empty string when remote control is off, and the two Label1 functions take
 * that as the sign to leave the remote part out, separator included. Nothing is kept between
 * calls.
 */
#include "panel/qt/qt_remote.h"

#include "panel/form/form_description.h"

namespace kestrane::panel {
namespace {

std::string_view RemoteWords(RemoteShown shown) {
    switch (shown) {
        case RemoteShown::kOff: return "";
        case RemoteShown::kAccepted: return "REMOTE";
        case RemoteShown::kStopped: return "REMOTE STOPPED";
        case RemoteShown::kRefused: return "REMOTE REFUSED";
    }
    return "";
}

std::string Listed(const std::vector<std::string>& names) {
    std::string listed;
    // The separator goes in front of a name once something is listed, so "A" and "B" give "A, B"
    // and no names give an empty string.
    for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + name;
    return listed;
}

std::string RemoteLine(const RemoteView& view) {
    const std::string from = Listed(view.operators) + " through " + view.broker;
    switch (view.shown) {
        case RemoteShown::kOff: return "";
        case RemoteShown::kAccepted: return "Remote commands accepted from " + from;
        case RemoteShown::kStopped: return "Remote commands from " + from + " stopped at this window";
        case RemoteShown::kRefused: return "Remote commands refused: " + RemoteRefusalText(view);
    }
    return "";
}

}  // namespace

std::string Label1Text(bool emulator, RemoteShown shown) {
    const std::string_view remote = RemoteWords(shown);
    if (!emulator) return std::string(remote.empty() ? form::kLabel1.caption : remote);
    std::string text(form::kEmulatorNotice);
    // For the emulator with kStopped, the notice is followed by " REMOTE STOPPED".
    if (!remote.empty()) text += " " + std::string(remote);
    return text;
}

std::string Label1ToolTip(const std::string& libraryPath, const RemoteView& view) {
    const std::string remote = RemoteLine(view);
    if (remote.empty()) return libraryPath;
    // Without a path the remote line stands alone, with no blank line above it.
    if (libraryPath.empty()) return remote;
    return libraryPath + "\n" + remote;
}

std::string RemoteRefusalText(const RemoteView& view) {
    return "the broker " + view.broker + " lets an account write commands under another operator's name";
}

}  // namespace kestrane::panel
