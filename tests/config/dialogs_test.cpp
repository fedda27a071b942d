// The Port Setup and one-line input dialogs, driven offscreen as a user would: the
// real widgets, a real record and a real port map file in a temporary directory.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "common/qt_app.h"
#include "common/temp_dir.h"
#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "config/ui/line_edit_dialog.h"
#include "config/ui/port_setup_dialog.h"
#include "platform/message_box.h"
#include "platform/port_map.h"
#include "serial/channel_state.h"
#include "serial/mapped_port.h"

namespace ov::config::ui {
namespace {

// A QApplication must exist before any widget is constructed, so both fixtures call this first in
// SetUp.
QApplication& App() { return ov::test::TestApplication(); }

// Clicks inside the indicator: a stretched radio button only takes clicks on its
// indicator and text.
void Click(QAbstractButton* button) {
    // Without a position QTest clicks the centre, which in a stretched button can be blank; six
    // pixels from the left edge, half way down, falls on the indicator.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Looks a child up by object name and type; the caller must spell out W, since only the return
// type uses it. A mismatch gives null and a recorded failure.
template <typename W>
W* Control(QWidget& dialog, const char* name) {
    W* w = dialog.findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << "control " << name;
    return w;
}

// Gives each test a record of defaults on the first port, its own channel state, scripted message
// boxes whose texts can be read back, and a fresh directory for PORTS.INI.
class ConfigPortSetup : public test::InTempDir {
protected:
    void SetUp() override {
        App();
        InTempDir::SetUp();
        FillDefaultValues(*m_record, m_dir.string());
        m_record->SetWord(fld::kPortNumber, 0);
        platform::InstallMessageBoxes(&m_boxes);
    }
    void TearDown() override {
        // The installed pointer refers to a member of this fixture, so it is taken back before the
        // fixture is destroyed.
        platform::InstallMessageBoxes(nullptr);
        InTempDir::TearDown();
    }

    // The dialog edits m_record directly, so tests read results there. It is a local of each test
    // and dies before the fixture, which keeps the record and the captured pointer valid.
    std::unique_ptr<PortSetupDialog> Open() {
        PortSetupOptions options;
        options.reopen = [this] { ++m_reopened; };
        auto dialog = std::make_unique<PortSetupDialog>(*m_record, options);
        dialog->show();
        return dialog;
    }

    serial::ChannelState m_channel;
    // Built from m_channel and so declared after it: members are destroyed in reverse order, and
    // the installation ends while the channel state still exists.
    platform::ScopedInstall<serial::ChannelState> m_installed{m_channel};
    std::unique_ptr<ParameterRecord> m_record = std::make_unique<ParameterRecord>();
    platform::ScriptedMessageBoxes m_boxes;
    int m_reopened = 0;
};

TEST_F(ConfigPortSetup, ShowsPortsRatesAndTheModemName) {
    auto dialog = Open();
    auto* port = Control<QComboBox>(*dialog, "port");
    ASSERT_EQ(port->count(), 4);
    EXPECT_EQ(port->itemText(0), "COMM 1");
    EXPECT_EQ(port->itemText(3), "COMM 4");
    auto* baud = Control<QComboBox>(*dialog, "baudRate");
    ASSERT_EQ(baud->count(), 9);
    EXPECT_EQ(baud->itemText(0), "300");
    EXPECT_EQ(baud->itemText(8), "115200");
    // Index 7 is the entry just before 115200. Later tests take a 7 in the record as proof that
    // the rate was left alone.
    EXPECT_EQ(baud->currentIndex(), 7);
    EXPECT_EQ(Control<QComboBox>(*dialog, "modem")->currentText(), "Generic 14.4 V.32, V.42");
    EXPECT_TRUE(Control<QCheckBox>(*dialog, "rtsCts")->isChecked());  // RTS/CTS on by default
    EXPECT_FALSE(Control<QCheckBox>(*dialog, "xonXoff")->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(*dialog, "parityNone")->isChecked());   // no parity
    EXPECT_TRUE(Control<QRadioButton>(*dialog, "stopBitsOne")->isChecked());  // one stop bit
    EXPECT_TRUE(Control<QRadioButton>(*dialog, "dataBits8")->isChecked());    // 8 data bits
    EXPECT_TRUE(Control<QCheckBox>(*dialog, "lockBaud")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(*dialog, "carrierDetect")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(*dialog, "parityCheck")->isChecked());
    // A fresh port map maps COM1 to the built-in modem.
    EXPECT_EQ(dialog->findChild<QLineEdit*>("portEntry")->text(), "modem");
}

// One step of the click sequence: the control to click, the field it governs and the byte expected
// there straight afterwards.
struct ClickCase {
    const char* control;
    Field field;
    uint8_t expected;
};

TEST_F(ConfigPortSetup, EachControlChangesItsFieldAtOnce) {
    // All steps act on one dialog, so their order matters. Check boxes toggle from the defaults:
    // rtsCts starts on and expects 0. parityNone and stopBitsOne are selected at the start, so
    // each comes after another button of its group, when the click really changes the field. Data
    // bits are stored as the count itself, stop bits as a code: 0 is one, 2 is two.
    const ClickCase cases[] = {
        {.control = "rtsCts", .field = fld::kRtsCts, .expected = 0},
        {.control = "dsrDtr", .field = fld::kDsrDtr, .expected = 1},
        {.control = "xonXoff", .field = fld::kXonXoff, .expected = 1},
        {.control = "parityOdd", .field = fld::kParity, .expected = 1},
        {.control = "parityEven", .field = fld::kParity, .expected = 2},
        {.control = "parityMark", .field = fld::kParity, .expected = 3},
        {.control = "paritySpace", .field = fld::kParity, .expected = 4},
        {.control = "parityNone", .field = fld::kParity, .expected = 0},
        {.control = "stopBitsTwo", .field = fld::kStopBits, .expected = 2},
        {.control = "stopBitsOne", .field = fld::kStopBits, .expected = 0},
        {.control = "dataBits7", .field = fld::kDataBits, .expected = 7},
        {.control = "dataBits6", .field = fld::kDataBits, .expected = 6},
        {.control = "lockBaud", .field = fld::kLockBaud, .expected = 0},
        {.control = "carrierDetect", .field = fld::kCarrierDetect, .expected = 0},
        {.control = "parityCheck", .field = fld::kParityCheck, .expected = 1},
    };
    auto dialog = Open();
    for (const ClickCase& c : cases) {
        QAbstractButton* button = dialog->findChild<QAbstractButton*>(QString::fromUtf8(c.control));
        ASSERT_NE(button, nullptr) << c.control;
        Click(button);
        EXPECT_EQ(m_record->Byte(c.field), c.expected) << "control " << c.control;
    }
}

TEST_F(ConfigPortSetup, OneAndAHalfStopBitsAlsoChooseFiveDataBits) {
    auto dialog = Open();
    ASSERT_EQ(m_record->Byte(fld::kDataBits), 8);
    Click(Control<QRadioButton>(*dialog, "stopBitsOneAndHalf"));
    // Code 1 means one and a half stop bits; a single stop bit is 0. The same click must also turn
    // the eight data bits asserted above into five.
    EXPECT_EQ(m_record->Byte(fld::kStopBits), 1);
    EXPECT_EQ(m_record->Byte(fld::kDataBits), 5);
    EXPECT_TRUE(Control<QRadioButton>(*dialog, "dataBits5")->isChecked());
    EXPECT_FALSE(Control<QRadioButton>(*dialog, "dataBits8")->isChecked());
}

TEST_F(ConfigPortSetup, CancelKeepsImmediateChangesButNotPortBaudOrMap) {
    auto dialog = Open();
    Click(Control<QCheckBox>(*dialog, "xonXoff"));  // Xon/Xoff
    // Unlike the check box, these three wait in the dialog for OK. The entry typed next belongs to
    // the port chosen here, index 2, whose line on disk must still read /dev/ttyS1.
    Control<QComboBox>(*dialog, "port")->setCurrentIndex(2);
    Control<QComboBox>(*dialog, "baudRate")->setCurrentIndex(3);
    dialog->findChild<QLineEdit*>("portEntry")->setText("/dev/ttyUSB7");
    QTest::mouseClick(Control<QPushButton>(*dialog, "cancel"), Qt::LeftButton);

    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(m_record->Byte(fld::kXonXoff), 1);
    EXPECT_EQ(m_record->Word(fld::kPortNumber), 0);
    EXPECT_EQ(m_record->Byte(fld::kBaudIndex), 7);
    EXPECT_EQ(m_reopened, 0);
    platform::PortMap map;
    ASSERT_TRUE(map.Load(Path("PORTS.INI")));
    EXPECT_EQ(map.Entry(2), "/dev/ttyS1");
}

TEST_F(ConfigPortSetup, OkStoresIndicesWritesTheMapEntryAndReopens) {
    auto dialog = Open();
    Control<QComboBox>(*dialog, "port")->setCurrentIndex(1);
    auto* entry = dialog->findChild<QLineEdit*>("portEntry");
    // Choosing a port refills this line with that port's entry, so the new text has to be set
    // after the port.
    EXPECT_EQ(entry->text(), "/dev/ttyS0");
    entry->setText("exec:cat");
    Control<QComboBox>(*dialog, "baudRate")->setCurrentIndex(4);
    QTest::mouseClick(Control<QPushButton>(*dialog, "ok"), Qt::LeftButton);

    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The record holds list positions, counted from zero: the second port is 1 and the fifth rate
    // is 4.
    EXPECT_EQ(m_record->Word(fld::kPortNumber), 1);
    EXPECT_EQ(m_record->Byte(fld::kBaudIndex), 4);
    EXPECT_EQ(m_reopened, 1);
    platform::PortMap map;
    ASSERT_TRUE(map.Load(Path("PORTS.INI")));
    EXPECT_EQ(map.Entry(1), "exec:cat");
    EXPECT_EQ(map.Entry(0), "modem");
}

TEST_F(ConfigPortSetup, EntryTypedForAnotherPortIsKeptWhenSwitching) {
    auto dialog = Open();
    auto* port = Control<QComboBox>(*dialog, "port");
    auto* entry = dialog->findChild<QLineEdit*>("portEntry");
    entry->setText("/dev/ttyACM0");  // COM1
    // Switching away must put the text typed for COM1 aside before the line is refilled; switching
    // back shows it again, and OK writes it to the file.
    port->setCurrentIndex(3);
    EXPECT_EQ(entry->text(), "/dev/ttyUSB0");
    port->setCurrentIndex(0);
    EXPECT_EQ(entry->text(), "/dev/ttyACM0");
    QTest::mouseClick(Control<QPushButton>(*dialog, "ok"), Qt::LeftButton);
    platform::PortMap map;
    ASSERT_TRUE(map.Load(Path("PORTS.INI")));
    EXPECT_EQ(map.Entry(0), "/dev/ttyACM0");
}

TEST_F(ConfigPortSetup, EditsTheMapTheSerialChannelOpensPortsFrom) {
    // Set before the dialog opens, so that the dialog uses this path. The absent PORTS.INI at the
    // end shows it did not fall back on the default name.
    serial::SetPortMapFile(Path("lines.ini"));
    auto dialog = Open();
    dialog->findChild<QLineEdit*>("portEntry")->setText("exec:cat");
    QTest::mouseClick(Control<QPushButton>(*dialog, "ok"), Qt::LeftButton);
    platform::PortMap map;
    ASSERT_TRUE(map.Load(Path("lines.ini")));
    EXPECT_EQ(map.Entry(0), "exec:cat");
    EXPECT_FALSE(std::filesystem::exists(Path("PORTS.INI")));
}

TEST_F(ConfigPortSetup, UnusableEntryIsRefusedAndTheDialogStaysOpen) {
    auto dialog = Open();
    // This text is too long for an entry. A refused entry holds back the whole OK: the rate stays
    // at 7 instead of 2 and the port is not reopened.
    dialog->findChild<QLineEdit*>("portEntry")->setText(QString(2000, 'x'));
    Control<QComboBox>(*dialog, "baudRate")->setCurrentIndex(2);
    QTest::mouseClick(Control<QPushButton>(*dialog, "ok"), Qt::LeftButton);

    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_NE(m_boxes.shown[0].text.find("COM1"), std::string::npos);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(m_reopened, 0);
    EXPECT_EQ(m_record->Byte(fld::kBaudIndex), 7);
    platform::PortMap map;
    ASSERT_TRUE(map.Load(Path("PORTS.INI")));
    EXPECT_EQ(map.Entry(0), "modem");
}

TEST_F(ConfigPortSetup, MapThatCannotBeReadIsNeverWrittenOver) {
    // A link to itself stands for a map that exists but cannot be read.
    auto makeUnreadable = [this] {
        // The name must be free, or create_symlink fails. The relative target is resolved in the
        // link's own folder and leads back to the link, so opening it fails even for root, whom
        // missing permissions would not stop.
        std::filesystem::remove(Path("PORTS.INI"));
        std::filesystem::create_symlink("PORTS.INI", Path("PORTS.INI"));
    };

    // Unreadable when the dialog opens: the entry cannot be edited, OK still applies
    // the record's settings.
    makeUnreadable();
    {
        auto dialog = Open();
        EXPECT_FALSE(dialog->findChild<QLineEdit*>("portEntry")->isEnabled());
        Control<QComboBox>(*dialog, "baudRate")->setCurrentIndex(5);
        QTest::mouseClick(Control<QPushButton>(*dialog, "ok"), Qt::LeftButton);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(m_record->Byte(fld::kBaudIndex), 5);
        EXPECT_EQ(m_reopened, 1);
        EXPECT_TRUE(std::filesystem::is_symlink(Path("PORTS.INI")));
    }

    // Unreadable by the time OK is pressed: nothing is written, the dialog stays open.
    std::filesystem::remove(Path("PORTS.INI"));
    // This dialog opens while the name is free and takes an entry. The map turns unreadable only
    // afterwards, so OK must notice it without relying on what was found at opening.
    auto dialog = Open();
    dialog->findChild<QLineEdit*>("portEntry")->setText("/dev/ttyS3");
    makeUnreadable();
    QTest::mouseClick(Control<QPushButton>(*dialog, "ok"), Qt::LeftButton);
    // One box in all: the OK in the first half raised none.
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_NE(m_boxes.shown[0].text.find("could not be read"), std::string::npos);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(m_reopened, 1);
    EXPECT_TRUE(std::filesystem::is_symlink(Path("PORTS.INI")));
}

class ConfigLineEdit : public test::InTempDir {
protected:
    void SetUp() override {
        App();
        InTempDir::SetUp();
    }
    std::unique_ptr<ParameterRecord> m_record = std::make_unique<ParameterRecord>();
};

TEST_F(ConfigLineEdit, OkStoresTheTypedTextInTheResultField) {
    LineEditOptions options;
    options.prompt = "Enter your First and Last name as used for Log in to BBS";
    LineEditDialog dialog(*m_record, options);
    dialog.show();
    EXPECT_EQ(Control<QLabel>(dialog, "prompt")->text(), options.prompt);
    QTest::keyClicks(Control<QLineEdit>(dialog, "line"), "Ann Example");
    QTest::mouseClick(Control<QPushButton>(dialog, "ok"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_record->Text(fld::kLineEditResult), "Ann Example");
}

TEST_F(ConfigLineEdit, CancelLeavesTheFieldAlone) {
    m_record->SetText(fld::kLineEditResult, "before");
    LineEditDialog dialog(*m_record, {});
    dialog.show();
    // The line opens with the field's present text. Typing changes the line alone, and the field
    // is written on acceptance.
    EXPECT_EQ(Control<QLineEdit>(dialog, "line")->text(), "before");
    QTest::keyClicks(Control<QLineEdit>(dialog, "line"), "typed");
    QTest::mouseClick(Control<QPushButton>(dialog, "cancel"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(m_record->Text(fld::kLineEditResult), "before");
}

TEST_F(ConfigLineEdit, TextIsBoundedToTheField) {
    LineEditDialog dialog(*m_record, {});
    auto* edit = Control<QLineEdit>(dialog, "line");
    // 127 characters leave the byte at offset 127 for the terminating zero. Of the 200 typed
    // below, the line drops the last 73.
    EXPECT_EQ(edit->maxLength(), 127);
    QTest::keyClicks(edit, QString(200, 'x'));
    dialog.accept();
    EXPECT_EQ(m_record->Text(fld::kLineEditResult), std::string(127, 'x'));
    EXPECT_EQ(*m_record->At(fld::kLineEditResult.offset + 127), 0);
}

TEST_F(ConfigLineEdit, PcCharactersRoundTripAndOthersBecomeQuestionMarks) {
    LineEditDialog dialog(*m_record, {});
    // The control range comes back from its pictures only; a raw control character
    // (a pasted tab) is not stored.
    Control<QLineEdit>(dialog, "line")->setText(QString::fromUtf8("Jürgen ░ 漢 ☺\t⌂"));
    dialog.accept();
    // In the PC character set ü is 0x81, ░ is 0xB0, ☺ is 0x01 and ⌂ is 0x7F; 漢 has no code there.
    // A hex escape takes in every hex digit after it, and here r, a space or a question mark ends
    // each one in time.
    EXPECT_EQ(m_record->Text(fld::kLineEditResult), "J\x81rgen \xB0 ? \x01?\x7F");
}

TEST_F(ConfigLineEdit, HiddenOkStillConfirmsWithEnter) {
    LineEditOptions options;
    options.hideOk = true;
    options.maxLength = 12;
    LineEditDialog dialog(*m_record, options);
    dialog.show();
    EXPECT_FALSE(Control<QPushButton>(dialog, "ok")->isVisible());
    auto* edit = Control<QLineEdit>(dialog, "line");
    QTest::keyClicks(edit, "ORV.PHO-and-more");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The limit of 12 keeps the 7 characters of ORV.PHO and the 5 of -and- out of the 16 typed.
    EXPECT_EQ(m_record->Text(fld::kLineEditResult), "ORV.PHO-and-");
}

}  // namespace
}  // namespace ov::config::ui
