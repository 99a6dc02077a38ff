/*
 * Copies strerror's text into a string of its own, since a later strerror call may overwrite it.
 */
#include <cerrno>
#include <cstring>

#include "os/system_message.h"

namespace kestrane::os {

std::string SystemMessage(ErrorNumber error) {
    const char* words = std::strerror(error);
    return words != nullptr && *words != '\0' ? words : "error " + std::to_string(error);
}

std::string LastSystemMessage() { return SystemMessage(errno); }

}  // namespace kestrane::os
