/*
 * Checks that message boxes go to the installed service, and that asking without one ends the
 * process.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

namespace ov::platform {
namespace {

// A program that never installed its boxes must not answer a question for the user.
TEST(PlatformMessageBoxDeathTest, WithNoServiceInstalledAQuestionStopsTheProgram) {
    // This style starts the test program afresh for the child instead of only forking it, which
    // matters once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    InstallMessageBoxes(nullptr);
    // The pattern is a regular expression matched against the child's error output, so the
    // question mark is escaped.
    EXPECT_DEATH(ShowMessageBox("Hang Up", "Disconnect now?", BoxIcon::Question, BoxButtons::YesNo),
                 "no box service installed: Hang Up: Disconnect now\\?");
}

TEST(PlatformMessageBox, TheInstalledScriptedServiceAnswersAndRecords) {
    ScriptedMessageBoxes boxes;
    boxes.answers = {kIdNo};
    InstallMessageBoxes(&boxes);
    EXPECT_EQ(ShowMessageBox("Hang Up", "Disconnect now?", BoxIcon::Question, BoxButtons::YesNo),
              kIdNo);
    EXPECT_EQ(ShowMessageBox("", "Done", BoxIcon::Information), kIdOk);
    // The service is a local object, so it is uninstalled before it goes out of scope.
    InstallMessageBoxes(nullptr);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(boxes.shown[1].text, "Done");
}

}  // namespace
}  // namespace ov::platform
