/*
 * Checks the receive history as a plain value, without a channel or a line. With() feeds bytes one
 * at a time through Append, and the tests then read the text back or search it. They hold it to
 * keeping the newest 30 characters, ending its text with a NUL, and giving search positions
 * counted from the oldest character held, with -1 for no match.
 */
#include "serial/receive_history.h"

#include <gtest/gtest.h>

#include <string>

namespace ov::serial {
namespace {

ReceiveHistory With(std::string_view bytes) {
    ReceiveHistory h;
    for (char c : bytes) h.Append(static_cast<uint8_t>(c));
    return h;
}

TEST(SerialReceiveHistory, KeepsTheLastThirtyCharactersTerminated) {
    std::string forty;
    // The letters run from B to O, passing Z once. The first ten drop out, so the text held starts
    // at L, for i = 11.
    for (int i = 1; i <= 40; ++i) forty += static_cast<char>('A' + (i % 26));
    const ReceiveHistory h = With(forty);
    EXPECT_EQ(h.Length(), 30);
    EXPECT_EQ(std::string(h.Text()), forty.substr(10));
    EXPECT_EQ(h.Text()[30], '\0');
    EXPECT_EQ(h.LastChar(), static_cast<uint8_t>(forty.back()));
}

TEST(SerialReceiveHistory, FindTable) {
    struct Case {
        std::string held;
        std::string text;
        int position;
    };
    const Case cases[] = {
        {.held = "\r\nCONNECT 14400\r\n", .text = "CONNECT", .position = 2},
        {.held = "OK\r\nOK\r\n", .text = "OK", .position = 0},
        {.held = "NO CARRIER", .text = "CARRIER", .position = 3},
        {.held = "RING", .text = "", .position = -1},  // an empty text is never found
        {.held = "", .text = "OK", .position = -1},
        {.held = "BUS", .text = "BUSY", .position = -1},  // longer than what is held
        {.held = std::string("\0CONNECT", 8),
         .text = "CONNECT",
         .position = 1},  // a received NUL hides nothing
        {.held = "login:", .text = "Password:", .position = -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(With(c.held).Find(c.text), c.position) << c.held << " / " << c.text;
}

TEST(SerialReceiveHistory, OldestDropsOutOfTheSearch) {
    ReceiveHistory h = With("CONNECT");
    // 7 + 24 = 31 characters, one more than fits, so just the C is lost.
    for (int i = 0; i < 24; ++i) h.Append('.');
    EXPECT_EQ(h.Find("CONNECT"), -1);
    EXPECT_EQ(h.Find("ONNECT"), 0);
}

TEST(SerialReceiveHistory, ResetEmpties) {
    ReceiveHistory h = With("Password:");
    h.Reset();
    EXPECT_EQ(h.Length(), 0);
    EXPECT_EQ(h.LastChar(), 0);
    EXPECT_EQ(h.Find("Pass"), -1);
    EXPECT_EQ(h.Text()[0], '\0');
}

}  // namespace
}  // namespace ov::serial
