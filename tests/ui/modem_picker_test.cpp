// The modem picker offscreen, as a user drives it: from the Port Setup dialog's modem
// box to the port's profile and the live modem name.
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "common/qt_app.h"
#include "common/temp_dir.h"
#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "config/ui/port_setup_dialog.h"
#include "platform/message_box.h"
#include "serial/modem_database.h"
#include "ui/view/modem_list_dialog.h"

namespace ov::ui {
namespace {

namespace fld = config::fld;

QApplication& App() { return ov::test::TestApplication(); }

// Runs action on the modem list once it is open (the picker runs modally).
void WhenPickerOpens(std::function<void(QDialog&)> action) {
    // The zero timer fires only when an event loop next runs, which here is the picker's own modal
    // loop. Arm this before the call that opens the picker, since that call doesn't return until
    // the picker closes. The action is captured by value because this function has returned by the
    // time the timer fires.
    QTimer::singleShot(0, [action] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QDialog*>(w);
            if (d && d->isVisible() && d->objectName() == "MDM_LIST_DIALOG") return action(*d);
        }
        ADD_FAILURE() << "no modem list open";
    });
}

// The tests press control 1 for OK and 2 for Cancel. A missing button gives null, which callers
// dereference unchecked.
QPushButton* Button(QDialog& d, int control) {
    return d.findChild<QPushButton*>(QStringLiteral("control%1").arg(control));
}

class ModemPicker : public ov::test::InTempDir {
protected:
    void SetUp() override {
        // The application object has to exist before any widget is built.
        App();
        // The base set-up comes first because the steps below build paths from m_dir.
        InTempDir::SetUp();
        config::FillDefaultValues(m_record, m_dir.string());
        m_record.SetWord(fld::kPortNumber, 1);
        std::filesystem::copy_file(OV_SOURCE_DIR "/data/ORV.MDM", m_dir / "ORV.MDM");
        platform::InstallMessageBoxes(&m_boxes);
    }
    void TearDown() override {
        // Uninstalled here because m_boxes is destroyed with the fixture and the installed pointer
        // would dangle.
        platform::InstallMessageBoxes(nullptr);
        InTempDir::TearDown();
    }
    config::ParameterRecord m_record;
    platform::ScriptedMessageBoxes m_boxes;
};

TEST_F(ModemPicker, PortSetupListsTheShippedDatabaseAndTakesThePick) {
    config::ui::PortSetupOptions options;
    options.portMapPath = Path("PORTS.INI");
    config::ui::PortSetupDialog dialog(m_record, options);
    dialog.show();
    // Found by its kind: the box opens the picker instead of a list.
    auto* modemBox = dialog.findChild<PickerComboBox*>();
    ASSERT_NE(modemBox, nullptr);
    QStringList listed;
    // Capturing locals by reference works because showPopup() below blocks until the picker
    // closes, so they outlive the action.
    WhenPickerOpens([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), kModemListCaption);
        auto* list = d.findChild<QListWidget*>("control10");
        for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
        EXPECT_EQ(list->currentRow(), 0) << "the first record is selected";
        // Rows count from 0, so row 4 is the fifth entry, NETWORK MODEM, the name expected in the
        // record below.
        list->setCurrentRow(4);
        Button(d, 1)->click();
    });
    modemBox->showPopup();
    EXPECT_EQ(listed, (QStringList{"GENERIC 14.4 V.32, V.42", "GENERIC HAYES", "USR SPORTSTER 56K",
                                   "GENERIC V.90", "NETWORK MODEM"}));
    // Profiles are indexed from 0, and index 1 matches the port number that SetUp stored in the
    // record.
    const uint32_t profile = fld::kPortModemProfiles[1].offset;
    EXPECT_EQ(m_record.Text({profile, 80}), "NETWORK MODEM");
    EXPECT_EQ(m_record.Text(fld::kModemName), "NETWORK MODEM");
    EXPECT_EQ(m_record.Text(fld::kModemHostInit1), "ATS0=0");
    EXPECT_EQ(modemBox->itemText(0), "NETWORK MODEM");
    EXPECT_EQ(m_record.Text({fld::kPortModemProfiles[0].offset, 80}),
              m_record.Text({fld::kPortModemProfiles[2].offset, 80}))
        << "other ports untouched";
}

TEST_F(ModemPicker, OkWithoutASelectionAsksForOneAndCancelChangesNothing) {
    serial::ModemDatabase db;
    ASSERT_EQ(serial::LoadModemDatabase(db), 1) << "found in the working directory";
    // A copy of the whole record, so that a change to any byte shows up, not just one in the modem
    // fields.
    const std::vector<uint8_t> before(m_record.Data(), m_record.Data() + config::kRecordSize);
    bool stillOpen = false;
    WhenPickerOpens([&](QDialog& d) {
        d.findChild<QListWidget*>("control10")->clearSelection();
        Button(d, 1)->click();
        // Read inside the action, between the two clicks: OK must have left the picker open, and
        // Cancel then ends the modal loop so that PickModem can return.
        stillOpen = d.isVisible();
        Button(d, 2)->click();
    });
    EXPECT_FALSE(PickModem(nullptr, m_record, 1, db));
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].text, kSelectARecordText);
    EXPECT_EQ(m_boxes.shown[0].caption, "");
    EXPECT_EQ(m_boxes.shown[0].icon, platform::BoxIcon::Stop);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), m_record.Data()));
}

TEST_F(ModemPicker, ALongDatabaseIsReportedAndAMissingOneSkipsThePicker) {
    // The header takes 11 bytes and each record 28, so the loop stops after 1134 records at 31763
    // bytes, just past 31 * 1024 = 31744.
    std::string f = "<-BEGIN->\r\n";
    while (f.size() < 31 * 1024) f += "---\r\nSOME MODEM\r\nDIAL ATDT\r\n";
    std::filesystem::remove(m_dir / "ORV.MDM");
    WriteBytes(Path("BIG.MDM"), std::vector<uint8_t>(f.begin(), f.end()));
    // Cancel is enough here, as only the message box is checked; without a click the modal picker
    // would block the test.
    WhenPickerOpens([](QDialog& d) { Button(d, 2)->click(); });
    ChooseModemForPort(nullptr, m_record, 0, Path("BIG.MDM"));
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].text, CutDatabaseText(f.size()));

    // No file: no picker, the port's profile is applied as before.
    m_record.SetText({fld::kPortModemProfiles[0].offset, 80}, "PROFILE NAME");
    // No action is armed for this call, so a picker opening by mistake would hang the test instead
    // of failing it.
    ChooseModemForPort(nullptr, m_record, 0, Path("NONE.MDM"));
    EXPECT_EQ(m_record.Text(fld::kModemName), "PROFILE NAME");
    // The list of shown boxes accumulates, so a count of 1 is still the box from BIG.MDM and the
    // missing file added none.
    EXPECT_EQ(m_boxes.shown.size(), 1u);
}

}  // namespace
}  // namespace ov::ui
