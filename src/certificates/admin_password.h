#pragma once

#include <string>
#include <string_view>

// The administrator password of the certificate station. The settings keep only a salted hash
// ("RunnerDiploma", "AdminPassword"); until one is set, the factory password "MORV" (in any
// case) opens the station.

/// A salted hash of `password` for the settings; empty when no hash could be made.
std::string HashAdminPassword(std::string_view password);
/// Whether `entry` (blanks around it removed) is the administrator password.
bool CheckAdminPassword(std::string_view entry);
/// Stores the hash of `password`; false when it could not be made or written.
bool SetAdminPassword(std::string_view password);
/// Whether a password of the administrator's own replaces the factory one.
bool HasOwnAdminPassword();
