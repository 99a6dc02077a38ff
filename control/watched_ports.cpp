#include "control/watched_ports.h"

namespace kestrane {

ModuleReply WatchedModulePort::DoRS232Send(std::uint8_t data) {
    const ModuleReply reply = module_.DoRS232Send(data);
    watch_.ByteSent(data, reply);
    return reply;
}

ModuleReply WatchedModulePort::DoEEPROMWrite(std::uint8_t address, std::uint8_t data) {
    const ModuleReply reply = module_.DoEEPROMWrite(address, data);
    watch_.EepromWritten(address, data, reply);
    return reply;
}

// Reads change nothing on the module or the transmitter; they are told for
// what the log says of the channel applied from them.
ModuleReply WatchedModulePort::DoEEPROMRead(std::uint8_t address, std::uint8_t& data) {
    const ModuleReply reply = module_.DoEEPROMRead(address, data);
    watch_.EepromRead(address, data, reply);
    return reply;
}

ModuleReply WatchedModulePort::DoGetInDataPort(std::uint8_t& data) {
    const ModuleReply reply = module_.DoGetInDataPort(data);
    watch_.Polled(reply);
    return reply;
}

void WatchedPanelPort::SetStatusText(std::string_view text) {
    panel_.SetStatusText(text);
    watch_.StatusShown(text);
}

void WatchedPanelPort::ShowChannel(const std::string& channelText) {
    panel_.ShowChannel(channelText);
    watch_.ChannelShown(channelText);
}

int WatchedPanelPort::TunerPosition() {
    const int position = panel_.TunerPosition();
    watch_.TunerRead(position);
    return position;
}

// The window's set-up at load shows nothing the log keeps.
void WatchedPanelPort::BuildChannelDisplay() { panel_.BuildChannelDisplay(); }
void WatchedPanelPort::FitWindowToDisplay() { panel_.FitWindowToDisplay(); }
void WatchedPanelPort::SetTunerRange(int lowest, int highest) { panel_.SetTunerRange(lowest, highest); }
void WatchedPanelPort::SetTunerPosition(int position) { panel_.SetTunerPosition(position); }
void WatchedPanelPort::SetTunerStepSizes(int smallStep, int largeStep) {
    panel_.SetTunerStepSizes(smallStep, largeStep);
}

}  // namespace kestrane
