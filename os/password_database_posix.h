// The user's own entry in the password database, as a login reads it: the
// name and the home folder the system keeps for the effective user.
#pragma once

#include <string>

namespace kestrane::os {

struct PasswordEntry {
    std::string name;  // empty when the database has no entry
    std::string home;
};

PasswordEntry ThisUsersPasswordEntry();

}  // namespace kestrane::os
