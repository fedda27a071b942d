// The transfer dialogs on the offscreen platform: the protocol list, the pickers a
// choice leads to, and the progress dialog following the display record.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "common/qt_app.h"
#include "platform/file_dialog.h"
#include "transfer/ui/protocol_list_dialog.h"
#include "transfer/ui/transfer_dialog.h"

namespace ov::transfer::ui {
namespace {

// Widgets can exist only once a QApplication does, so a test that builds a dialog calls this
// before constructing it.
QApplication& App() { return ov::test::TestApplication(); }

TEST(ProtocolListDialog, ListsAndTitle) {
    App();
    ProtocolListDialog download(Direction::kReceive);
    EXPECT_EQ(download.windowTitle(), "Download Prototols");
    ASSERT_EQ(download.Internals()->count(), 6);
    EXPECT_EQ(download.Internals()->currentItem()->text(), "Zmodem");
    EXPECT_EQ(download.Externals()->currentItem()->text(), "HSLINK");
    // Protocol numbers count from one while list rows count from zero: row 4 is expected back as
    // protocol 5.
    download.Internals()->setCurrentRow(4);
    EXPECT_EQ(download.SelectedProtocol(), 5);
    EXPECT_EQ(ProtocolListDialog(Direction::kSend).windowTitle(), "Upload Prototols");
}

// One case for CompleteChoice. A result of 0 means the choice was given up; otherwise the protocol
// comes back unchanged. pickerAnswers has an effect only in a case where the picker is shown.
struct ChoiceRow {
    const char* name;
    Direction direction;
    int protocol;
    bool pickerShown;
    bool pickerAnswers;
    int result;
};

// googletest finds this by overload and prints the case's name in failure messages instead of the
// struct's raw bytes.
void PrintTo(const ChoiceRow& row, std::ostream* os) { *os << row.name; }

class ChoiceTest : public ::testing::TestWithParam<ChoiceRow> {};

TEST_P(ChoiceTest, PickerDecides) {
    const ChoiceRow& row = GetParam();
    platform::ScriptedFileDialogs dialogs;
    // With no answer queued the picker counts as cancelled, which is how the cases with result 0
    // come about.
    if (row.pickerAnswers) dialogs.answers.push_back({"/tmp/chosen.bin"});
    platform::InstallFileDialogs(&dialogs);
    ProtocolChoice choice = CompleteChoice(row.direction, row.protocol, "/tmp", "/up");
    // The installed pointer refers to a local object, so it is taken out before that object goes
    // out of scope.
    platform::InstallFileDialogs(nullptr);
    EXPECT_EQ(choice.protocol, row.result);
    EXPECT_EQ(dialogs.shown.size(), row.pickerShown ? 1u : 0u);
    // A receive may show a picker too, but the start directory is checked only for sends, which
    // must open in the upload folder.
    if (row.direction == Direction::kSend && row.pickerShown) {
        EXPECT_EQ(dialogs.shown[0].startDirectory, "/up");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ChoiceTest,
    ::testing::Values(ChoiceRow{"ZmodemReceiveNeedsNoFile", Direction::kReceive, 1, false, false,
                                1},
                      ChoiceRow{"XmodemReceiveCancelled", Direction::kReceive, 5, true, false, 0},
                      ChoiceRow{"XmodemReceiveNamed", Direction::kReceive, 5, true, true, 5},
                      ChoiceRow{"SendWithoutSelection", Direction::kSend, 1, true, false, 0},
                      ChoiceRow{"SendChosen", Direction::kSend, 1, true, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TransferDialog, FollowsTheRecordAndCancels) {
    App();
    TransferDialog dialog(1, Direction::kReceive);
    EXPECT_EQ(dialog.windowTitle(), "Zmodem Recv");
    TransferStatus status;
    status.Reset(Direction::kReceive, "/home/u/DNLDS");
    // The test sets the record's clock by hand, so the times shown don't depend on how fast the
    // test runs.
    status.SetNow(0);
    status.FileStarted(FileReport{"pkt.qwk", 1000, 0, 0, 0});
    status.StepLabel("DATA");
    status.SetNow(500);
    status.Progress(500, 500);
    dialog.Refresh(status);
    EXPECT_EQ(dialog.PathField()->text(), "/home/u/DNLDS");
    EXPECT_EQ(dialog.NameField()->text(), "pkt.qwk");
    EXPECT_EQ(dialog.StatusField()->text(), "DATA");
    EXPECT_EQ(dialog.OffsetField()->text(), "500");
    EXPECT_EQ(dialog.CpsField()->text(), "500");
    // Half a second has passed, and the field shows whole seconds only.
    EXPECT_EQ(dialog.ElapsedField()->text(), "00:00:00");
    // 500 of 1000 bytes gives 25, so the bar's value is not a percentage.
    EXPECT_EQ(dialog.Bar()->Progress(), 25);
    int cancels = 0;
    dialog.onCancel = [&] {
        ++cancels;
        status.SetAbort();
        // A step label set after the abort must not replace "Abort" in the status field, which is
        // checked after the next Refresh.
        status.StepLabel("ZRPOS");
    };
    // click() runs the handler before it returns, so the count can be checked without an event
    // loop.
    for (auto* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == "Cancel") button->click();
    }
    dialog.Refresh(status);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(dialog.StatusField()->text(), "Abort");
    // Escape and the window's close button cancel too; the dialog stays until the
    // transfer has ended.
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(cancels, 2);
    dialog.close();
    EXPECT_EQ(cancels, 3);
    EXPECT_TRUE(dialog.isVisible());
    QImage shot = dialog.grab().toImage();  // paints the bar without complaint
    EXPECT_FALSE(shot.isNull());
}

}  // namespace
}  // namespace ov::transfer::ui
