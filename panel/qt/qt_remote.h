// Remote operation as the window shows it and takes it, in the window's own
// terms (the program translates monitoring's view into these): Label1's
// text and tooltip, and the two refusals the window itself decides.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrane::panel {

enum class RemoteShown {
    kOff,       // not configured: Label1 as without remote control, no menu
    kAccepted,  // commands are taken
    kStopped,   // the local operator has stopped them at this window
    kRefused,   // the broker failed the check that keeps operators apart
};

struct RemoteView {
    RemoteShown shown = RemoteShown::kOff;
    std::string broker;                  // "mqtts://broker.example:8883"
    std::vector<std::string> operators;  // as configured
    friend bool operator==(const RemoteView&, const RemoteView&) = default;
};

// The window's refusals, in the reply's words.
inline constexpr std::string_view kRemoteStoppedReason = "the local operator has stopped remote commands";
inline constexpr std::string_view kPanelClosingReason = "the panel is closing";

// The context menu's one item.
inline constexpr std::string_view kAcceptRemoteItem = "Accept remote commands";

// Label1's text: the emulator's notice always first and whole, then what
// remote control is; the form's caption when neither applies.
std::string Label1Text(bool emulator, RemoteShown shown);

// Label1's tooltip: the module library loaded, then, when remote control is
// configured, a line naming the broker and the operators.
std::string Label1ToolTip(const std::string& libraryPath, const RemoteView& view);

// Why the broker's remote control is refused, for the tooltips.
std::string RemoteRefusalText(const RemoteView& view);

}  // namespace kestrane::panel
