#pragma once
// Caller passwords: stored as a salted Argon2id hash of the upper-cased text, so the
// check ignores letter case. Records taken over from old files may still hold the
// clear text; ConvertPasswordText replaces it by the hash.

#include <string_view>

#include "host/host_records.h"

namespace ov::host {

// The tag in the record's password scheme word for Argon2id (version 1.3) at
// libsodium's interactive limits, 32 bytes of output over a 16-byte salt.
inline constexpr uint16_t kSchemeArgon2idInteractive = 1;

// Sets the record's password to the first 12 bytes of password: its length, a fresh
// random salt, the hash and the scheme tag; the clear-text field is emptied. An empty
// password clears all of them. False when the hash could not be computed (out of
// memory): the record is then unchanged.
bool SetPassword(UserRecord& user, std::string_view password);

// True when typed (its first 12 bytes, upper-cased) hashes to the record's stored hash
// under the record's salt. A record whose clear text was not converted yet is checked
// against that text, letter case ignored. A record without a password, or with a
// scheme tag this program does not know, accepts nothing.
bool CheckPassword(const UserRecord& user, std::string_view typed);

// True when the record still holds its password as clear text.
bool HasPasswordText(const UserRecord& user);

// Replaces a clear-text password by its hash (as SetPassword). True when the record
// needed no conversion or was converted; false when hashing failed.
bool ConvertPasswordText(UserRecord& user);

}  // namespace ov::host
