// The command table: one owner per command number, registration only by that owner,
// and running only what is registered and enabled.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "session/command_table.h"

namespace ov::session {
namespace {

TEST(CommandRoutes, EveryNumberIsRoutedOnce) {
    std::set<int> ids;
    for (const CommandRoute& route : kCommandRoutes) {
        EXPECT_TRUE(ids.insert(route.id).second) << route.id;
        EXPECT_FALSE(route.what.empty()) << route.id;
        EXPECT_EQ(FindCommandRoute(route.id), &route);
    }
    EXPECT_EQ(FindCommandRoute(105), nullptr);
    EXPECT_EQ(FindCommandRoute(0), nullptr);
}

TEST(CommandTable, OnlyTheOwnerRegistersAndOnlyWhatIsEnabledRuns) {
    CommandTable table;
    int runs = 0;
    std::string shown;
    EXPECT_FALSE(table.Register(kCmdHangUp, CommandOwner::kDialer, [&] { ++runs; }));
    EXPECT_FALSE(table.Register(105, CommandOwner::kNobody, [&] { ++runs; }));
    EXPECT_FALSE(table.Register(kCmdHangUp, CommandOwner::kModemControl, std::function<void()>{}));
    EXPECT_FALSE(table.Run(kCmdHangUp));
    EXPECT_FALSE(table.Enabled(kCmdHangUp));

    bool enabled = false;
    ASSERT_TRUE(table.Register(
        kCmdHangUp, CommandOwner::kModemControl, [&] { ++runs; }, [&] { return enabled; }));
    EXPECT_TRUE(table.Registered(kCmdHangUp));
    EXPECT_FALSE(table.Run(kCmdHangUp));
    enabled = true;
    int after = 0;
    table.afterRun = [&](int id) { after = id; };
    EXPECT_TRUE(table.Run(kCmdHangUp));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(after, kCmdHangUp);

    // A command carries its text; a handler may take itself out while it runs.
    ASSERT_TRUE(table.Register(kCmdClearAndShowText, CommandOwner::kTerminal,
                               CommandTable::Handler([&](const std::string& text) {
                                   shown = text;
                                   table.Unregister(kCmdClearAndShowText);
                               })));
    EXPECT_TRUE(table.Run(kCmdClearAndShowText, "QWK loaded"));
    EXPECT_EQ(shown, "QWK loaded");
    EXPECT_FALSE(table.Registered(kCmdClearAndShowText));

    // Set registers for the owner the routes name; the checked test is separate.
    table.Set(kCmdFont, [&] { ++runs; });
    EXPECT_TRUE(table.Run(kCmdFont));
    EXPECT_FALSE(table.Checked(kCmdFont));
    table.Set(kCmdNothing, [&] { ++runs; });  // nobody's: stays unregistered
    EXPECT_FALSE(table.Registered(kCmdNothing));
}

}  // namespace
}  // namespace ov::session
