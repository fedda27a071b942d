// The automation dialogs offscreen on a record with its defaults: what OK stores, that
// Cancel leaves every byte as it was, and what the panels run or send.
#include <gtest/gtest.h>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/qt_app.h"
#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "platform/message_box.h"
#include "script/strings_list.h"
#include "script/ui/automation_dialogs.h"

namespace ov::script::ui {
namespace {

namespace fld = config::fld;

// Qt allows one application object per process and widgets need it to exist, so the tests share
// this one.
QApplication& App() { return ov::test::TestApplication(); }

// Each test gets a fresh record with the default values and message boxes that are recorded in
// `boxes` instead of being shown.
class AutomationDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        config::FillDefaultValues(record, "/nonexistent/");
        platform::InstallMessageBoxes(&boxes);
    }
    // The installed pointer refers to a member of this fixture, so it has to be withdrawn before
    // the fixture is destroyed.
    void TearDown() override { platform::InstallMessageBoxes(nullptr); }

    template <typename W = QLineEdit>
    static W* Control(QDialog& d, int control) {
        // Controls are found by their object name, "control" and the number. The result is null
        // when no such widget exists or it is not of type W, so buttons and group boxes need their
        // type given.
        return d.findChild<W*>(QStringLiteral("control%1").arg(control));
    }
    // A copy of the whole record, so a comparison also notices changes in fields the test does not
    // name.
    std::vector<uint8_t> Bytes() const {
        return {record.Data(), record.Data() + config::kRecordSize};
    }

    config::ParameterRecord record;
    platform::ScriptedMessageBoxes boxes;
};

TEST_F(AutomationDialogs, AutoEngageCancelKeepsEveryByteAndOkStoresRawBytes) {
    // Bytes the old in-place conversion lost: a caret, RS, DEL, a 19-byte trigger.
    record.SetText(fld::kAutoEngageTriggers[3], "a^b\x1e\x7f");
    // In caret form these 19 bytes become 38 characters in the edit field, and all of them have to
    // survive the way back.
    record.SetText(fld::kAutoEngageTriggers[4], std::string(19, '\x02'));
    const std::vector<uint8_t> before = Bytes();

    auto d = MakeAutoEngageDialog(nullptr, record);
    ASSERT_NE(Control(*d, 200), nullptr);
    EXPECT_EQ(Control(*d, 200)->text(), QStringLiteral("^XB00"));
    EXPECT_EQ(Control(*d, 220)->text(), QStringLiteral("<RecvZmo>"));
    // The edit is there so that Cancel has something to discard.
    Control(*d, 200)->setText(QStringLiteral("junk"));
    d->reject();
    EXPECT_EQ(Bytes(), before);

    // OK with nothing edited stores the very same bytes.
    d = MakeAutoEngageDialog(nullptr, record);
    // Every trigger goes to caret text and back here, so any byte that does not survive the
    // conversion shows up as a difference.
    d->accept();
    EXPECT_EQ(Bytes(), before);

    d = MakeAutoEngageDialog(nullptr, record);
    // Triggers start at control 200 and actions at 220, so 201 and 221 are the two halves of entry
    // 1.
    Control(*d, 201)->setText(QStringLiteral("^XB01"));
    Control(*d, 221)->setText(QStringLiteral("<SendStr>hi"));
    d->accept();
    EXPECT_EQ(record.Text(fld::kAutoEngageTriggers[1]),
              "\x18"
              "B01");
    EXPECT_EQ(record.Text(fld::kAutoEngageActions[1]), "<SendStr>hi");
    EXPECT_EQ(record.Text(fld::kAutoEngageTriggers[3]), "a^b\x1e\x7f");
}

// Controls 200 to 213 stand for entries 0 to 13. The entries above them have no control, and OK
// must leave them alone, which the last check confirms for entry 14.
TEST_F(AutomationDialogs, AutoLoginShowsFourteenEntriesAndStoresOnOkOnly) {
    auto d = MakeAutoLoginDialog(nullptr, record);
    EXPECT_EQ(Control(*d, 209)->text(), QStringLiteral("Password:"));
    EXPECT_NE(Control(*d, 213), nullptr);
    EXPECT_EQ(Control(*d, 214), nullptr);  // the EMSI entries are not shown
    Control(*d, 209)->setText(QStringLiteral("Code:"));
    d->reject();
    EXPECT_EQ(record.Text(fld::kAutoLoginPrompts[9]), "Password:");
    d = MakeAutoLoginDialog(nullptr, record);
    Control(*d, 209)->setText(QStringLiteral("Code:"));
    d->accept();
    EXPECT_EQ(record.Text(fld::kAutoLoginPrompts[9]), "Code:");
    EXPECT_EQ(record.Text(fld::kAutoLoginPrompts[14]), "**EMSI_IRQ8");
}

TEST_F(AutomationDialogs, KeyMacroSetsAndUserFunctionTitles) {
    auto d = MakeKeyMacroEditDialog(nullptr, record, 3);
    EXPECT_EQ(d->findChild<QGroupBox*>(QStringLiteral("control28"))->title(),
              QStringLiteral("Shifted"));
    // Controls count the keys from 1001 while the fields count from 0, so 1003 is stored at index
    // 2.
    Control(*d, 1003)->setText(QStringLiteral("<SendStr>shift F3"));
    d->accept();
    EXPECT_EQ(record.Text(fld::kShiftFKeyMacros[2]), "<SendStr>shift F3");
    // Set 0 holds the unshifted keys, and its first one still has the default macro.
    d = MakeKeyMacroEditDialog(nullptr, record, 0);
    EXPECT_EQ(Control(*d, 1001)->text(), QStringLiteral("<SendStr>[USER_NAME]^M"));

    d = MakeUserFunctionsSetup(nullptr, record);
    // Forty letters are typed, but the title keeps 35; the panel's button further down shows the
    // same shortened text.
    Control(*d, 222)->setText(QString(40, QChar('t')));
    Control(*d, 223)->setText(QStringLiteral("<SendStr>two"));
    d->accept();
    EXPECT_EQ(record.Text(fld::kUserFunctionTitles[1]), std::string(35, 't'));

    // The tenth function has a script but no title. Its button is control 260, ten buttons counted
    // from 251.
    record.SetText(fld::kUserFunctionTitles[9], "");
    record.SetText(fld::kUserFunctionScripts[9], "<SendStr>ten");
    std::vector<std::string> ran;
    AutomationHooks hooks;
    hooks.runMacro = [&ran](const std::string& t) { ran.push_back(t); };
    d = MakeUserFunctionsPanel(nullptr, record, hooks);
    EXPECT_EQ(Control<QPushButton>(*d, 251)->text(), QString(35, QChar('t')));
    Control<QPushButton>(*d, 260)->click();  // an empty title still has its button
    // One click both runs the macro and closes the panel as accepted.
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(ran, std::vector<std::string>{"<SendStr>ten"});
}

TEST_F(AutomationDialogs, StringsAreSentQuotedAndZapped) {
    for (uint32_t i = 0; i < 3; ++i)
        record.SetText(fld::kStringsList[i], std::string("line ") + char('a' + i));
    std::vector<std::string> sent;
    AutomationHooks hooks;
    hooks.sendToLine = [&sent](const std::string& t) { sent.push_back(t); };
    auto d = MakeStringsDialog(nullptr, record, hooks);
    auto* list = d->findChild<QListWidget*>(QStringLiteral("list"));
    ASSERT_EQ(list->count(), 3);
    // Sending without a selection must show the message and leave the line untouched.
    Control<QPushButton>(*d, 103)->click();  // nothing selected
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_EQ(boxes.shown[0].text, kSelectRecordText);
    EXPECT_TRUE(sent.empty());
    list->item(1)->setSelected(true);
    Control<QPushButton>(*d, 103)->click();
    // The quote markers and the line are three separate calls, and the CR LF is added to the
    // stored string on sending.
    EXPECT_EQ(sent, (std::vector<std::string>{kQuoteBegin, "line b\r\n", kQuoteEnd}));

    d = MakeStringsDialog(nullptr, record, hooks);
    list = d->findChild<QListWidget*>(QStringLiteral("list"));
    list->item(0)->setSelected(true);
    list->item(1)->setSelected(true);
    // Both selected strings are removed and the one left moves up. The open dialog's list follows
    // at once, and the last stored entry is empty.
    Control<QPushButton>(*d, 104)->click();
    EXPECT_EQ(ListedStrings(record), std::vector<std::string>{"line c"});
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(record.Text(fld::kStringsList[14]), "");
}

}  // namespace
}  // namespace ov::script::ui
