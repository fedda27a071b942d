/*
 * Turns a caller's password into a salted Argon2id hash in the user record and checks typed text
 * against it. Setting and checking share one normalising step, so the same input bytes reach the
 * hash both times. A record still holding clear text is compared with that text until conversion
 * passes it through the setter.
 */
#include "host/password.h"

#include <sodium.h>

#include <algorithm>
#include <string>

#include "ui/text_util.h"

namespace ov::host {

namespace {

// crypto_pwhash takes the salt as a bare pointer and reads this many bytes, so a smaller array
// would be overrun.
static_assert(crypto_pwhash_SALTBYTES == kSaltSize);

bool SodiumReady() {
    // sodium_init is idempotent and thread-safe; 1 means it had already run.
    return sodium_init() >= 0;
}

// With the limit of 12 bytes, "abcdefghijklmn" becomes "ABCDEFGHIJKL"; the rest has no effect.
std::string Normalised(std::string_view password) {
    return ui::StrUpper(password.substr(0, std::min(password.size(), kPasswordLimit)));
}

// The limits and the algorithm are part of the result: changing either makes stored hashes fail,
// so it needs a new scheme tag.
bool Hash(const std::string& upper, const std::array<uint8_t, kSaltSize>& salt,
          std::array<uint8_t, kHashSize>& out) {
    if (!SodiumReady()) return false;
    return crypto_pwhash(out.data(), out.size(), upper.data(), upper.size(), salt.data(),
                         crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                         crypto_pwhash_ALG_ARGON2ID13) == 0;
}

}  // namespace

bool SetPassword(UserRecord& user, std::string_view password) {
    std::string upper = Normalised(password);
    if (upper.empty()) {
        user.passwordText.clear();
        user.passwordLength = 0;
        user.passwordSalt.fill(0);
        user.passwordHash.fill(0);
        user.passwordScheme = 0;
        return true;
    }
    if (!SodiumReady()) return false;
    // Salt and hash are built in locals, so a failed hash leaves the record untouched.
    std::array<uint8_t, kSaltSize> salt{};
    randombytes_buf(salt.data(), salt.size());
    std::array<uint8_t, kHashSize> hash{};
    if (!Hash(upper, salt, hash)) return false;
    user.passwordText.clear();
    user.passwordLength = static_cast<uint8_t>(upper.size());
    user.passwordSalt = salt;
    user.passwordHash = hash;
    user.passwordScheme = kSchemeArgon2idInteractive;
    sodium_memzero(upper.data(), upper.size());
    return true;
}

bool HasPasswordText(const UserRecord& user) { return !user.passwordText.empty(); }

bool CheckPassword(const UserRecord& user, std::string_view typed) {
    std::string upper = Normalised(typed);
    // Refused before any comparison, so an empty entry cannot match a record without a password.
    if (upper.empty()) return false;
    // Clear text takes precedence over whatever the hash fields hold.
    if (HasPasswordText(user)) return upper == Normalised(user.passwordText);
    if (user.passwordLength == 0 || user.passwordScheme != kSchemeArgon2idInteractive) return false;
    std::array<uint8_t, kHashSize> hash{};
    bool ok = Hash(upper, user.passwordSalt, hash) &&
              sodium_memcmp(hash.data(), user.passwordHash.data(), hash.size()) == 0;
    sodium_memzero(upper.data(), upper.size());
    return ok;
}

bool ConvertPasswordText(UserRecord& user) {
    if (!HasPasswordText(user)) return true;
    // Copied because SetPassword empties the field this text comes from.
    std::string text = user.passwordText;
    return SetPassword(user, text);
}

}  // namespace ov::host
