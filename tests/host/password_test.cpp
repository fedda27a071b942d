/*
 * Checks that SetPassword fills a UserRecord's length, salt, hash and scheme, and that
 * CheckPassword accepts typed text only when it fits them. The first test also encodes the record,
 * to see where these values land in the stored image and that no clear text is written.
 */
#include <gtest/gtest.h>

#include <array>

#include "host/password.h"
#include "host/user_file.h"

namespace ov::host {
namespace {

TEST(HostPassword, SetPasswordStoresLengthSaltHashAndSchemeTag) {
    UserRecord u = NewCallerRecord("A B");
    ASSERT_TRUE(SetPassword(u, "Secret"));
    std::array<uint8_t, kUserRecordSize> image{};
    EncodeUser(u, image);
    EXPECT_EQ(image[85], 6);
    EXPECT_EQ(image[134], 1);  // Argon2id at the interactive limits
    EXPECT_EQ(image[135], 0);
    for (int i = 72; i < 85; ++i) EXPECT_EQ(image[i], 0) << "clear text at " << i;
    // If all 48 bytes between the length and the scheme tag were zero, no salt or hash would have
    // been stored.
    EXPECT_NE(std::count(image.begin() + 86, image.begin() + 134, 0), 48);

    UserRecord again = u;
    ASSERT_TRUE(SetPassword(again, "Secret"));
    EXPECT_NE(again.passwordSalt, u.passwordSalt) << "a new salt each time";
    EXPECT_NE(again.passwordHash, u.passwordHash);
}

struct CheckCase {
    const char* typed;
    bool accepted;
};

class HostPasswordCheck : public ::testing::TestWithParam<CheckCase> {};

// Secret1 and Secret123 are one character short and one too long, so neither a prefix nor an
// extension of the password may pass.
TEST_P(HostPasswordCheck, IgnoresLetterCaseOnly) {
    UserRecord u = NewCallerRecord("A B");
    ASSERT_TRUE(SetPassword(u, "Secret12"));
    EXPECT_EQ(CheckPassword(u, GetParam().typed), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostPasswordCheck,
                         ::testing::Values(CheckCase{.typed = "Secret12", .accepted = true},
                                           CheckCase{.typed = "SECRET12", .accepted = true},
                                           CheckCase{.typed = "sEcReT12", .accepted = true},
                                           CheckCase{.typed = "Secret1", .accepted = false},
                                           CheckCase{.typed = "Secret123", .accepted = false},
                                           CheckCase{.typed = "", .accepted = false}));

// A new record has no scheme set, so even an empty typed password must fail.
TEST(HostPassword, RecordsWithoutAKnownSchemeAcceptNothing) {
    UserRecord none = NewCallerRecord("A B");
    EXPECT_FALSE(CheckPassword(none, ""));
    EXPECT_FALSE(CheckPassword(none, "anything"));

    UserRecord foreign = NewCallerRecord("A B");
    ASSERT_TRUE(SetPassword(foreign, "pass"));
    // Salt and hash still belong to "pass"; the unknown scheme alone must be enough to refuse it.
    foreign.passwordScheme = 7;
    EXPECT_FALSE(CheckPassword(foreign, "pass"));
}

TEST(HostPassword, PasswordsBeyondTwelveCharactersCountTheirFirstTwelve) {
    UserRecord u = NewCallerRecord("A B");
    ASSERT_TRUE(SetPassword(u, "abcdefghijklmnop"));
    EXPECT_EQ(u.passwordLength, 12);
    // Both limits meet here: 16 letters were cut to 12 when set, and exactly those 12 match in
    // capitals.
    EXPECT_TRUE(CheckPassword(u, "ABCDEFGHIJKL"));
}

}  // namespace
}  // namespace ov::host
