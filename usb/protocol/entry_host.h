#pragma once

// What a library supplies around its entries: panel_entries.cpp (and the
// emulator's own extra entries) turn each exported call into an EntryCall and
// hand it to the library's RunEntry, which runs it on its protocol.

#include <cstdint>
#include <string_view>

#include "usb/protocol/module_protocol.h"

namespace kestrane::usb::protocol {

// One call of an entry as it came in, for the emulator's call log.
struct EntryCall {
    std::string_view entry;
    std::uint32_t arguments[2] = {0, 0};
    int argumentCount = 0;
    const std::uint8_t* data = nullptr;  // the caller's byte, for entries that fill one
    bool fillsData = false;
};

// The entry's work on the protocol, without owning it.
class EntryAction {
public:
    // Implicit, so that each entry hands its lambda straight to RunEntry.
    template <typename Action>
    EntryAction(const Action& action)
        : action_(&action), run_([](const void* held, ModuleProtocol& protocol) {
              return (*static_cast<const Action*>(held))(protocol);
          }) {}
    std::int32_t operator()(ModuleProtocol& protocol) const { return run_(action_, protocol); }

private:
    const void* action_;
    std::int32_t (*run_)(const void*, ModuleProtocol&);
};

// Defined by each library; lets no exception out.
std::int32_t RunEntry(const EntryCall& call, EntryAction action) noexcept;

}  // namespace kestrane::usb::protocol
