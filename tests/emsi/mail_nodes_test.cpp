// The mail settings as the sessions read them from the record: the folders (received
// files never land in the outbound), the node table, and what our IEMSI log-on sends.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "common/param_name.h"
#include "common/temp_dir.h"
#include "config/parameter_fields.h"
#include "config/parameter_record.h"
#include "emsi/files/mail_nodes.h"
#include "platform/dos_path.h"

namespace ov::emsi {
namespace {

namespace fs = std::filesystem;
namespace fld = config::fld;

// These tests check what a mail session gets out of a parameter record. Each one fills a blank
// record, through its text fields or WriteMailNode, and then calls the functions that read it
// back. The folder rows join their relative names to a scratch program folder and compare the two
// resulting folders as normalised paths. The node test keeps several entries in one record, so
// lookups have to tell a point from its boss node and one zone from another.
struct FolderCase {
    const char* what;
    const char* mail;       // the record's mail folder, relative to the program folder
    const char* downloads;  // the download folder
    const char* uploads;    // the upload folder
    const char* outbound;   // what the session uses
    const char* inbound;
};

class MailFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(MailFolders, ReceivedFilesNeverLandInTheOutbound) {
    const FolderCase& c = GetParam();
    test::TempDir dir("ov-mail-folders-");
    platform::SetProgramDirectory(dir.Path());
    config::ParameterRecord prm;
    // An empty name stays empty instead of becoming the program folder itself, so a row can leave
    // a field of the record blank.
    auto in = [&](const char* rel) { return *rel ? dir.Path() + "/" + rel : std::string(); };
    prm.SetText(fld::kMailFolder, in(c.mail));
    prm.SetText(fld::kDownloadFolder, in(c.downloads));
    prm.SetText(fld::kUploadFolder, in(c.uploads));
    // The added slash makes "DNLDS" and "DNLDS/" compare equal, and normalising turns
    // "UPLDS/../UPLDS" into "UPLDS/". It works on the text alone, so the folders need not exist.
    auto normal = [](const std::string& p) { return fs::path(p + "/").lexically_normal(); };
    EXPECT_EQ(normal(OutboundFolder(prm)), normal(in(c.outbound))) << c.what;
    EXPECT_EQ(normal(InboundFolder(prm)), normal(in(c.inbound))) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MailFolders,
    ::testing::Values(FolderCase{.what = "own folders",
                                 .mail = "OUTBOUND/",
                                 .downloads = "DNLDS/",
                                 .uploads = "UPLDS/",
                                 .outbound = "OUTBOUND",
                                 .inbound = "DNLDS"},
                      FolderCase{.what = "a mail folder chosen elsewhere",
                                 .mail = "fido/out/",
                                 .downloads = "DNLDS/",
                                 .uploads = "UPLDS/",
                                 .outbound = "fido/out",
                                 .inbound = "DNLDS"},
                      FolderCase{.what = "an old record's mail folder in the downloads",
                                 .mail = "DNLDS/",
                                 .downloads = "DNLDS",
                                 .uploads = "UPLDS/",
                                 .outbound = "OUTBOUND",
                                 .inbound = "DNLDS"},
                      FolderCase{.what = "the mail folder is the upload folder",
                                 .mail = "UPLDS/",
                                 .downloads = "DNLDS/",
                                 .uploads = "UPLDS/../UPLDS",
                                 .outbound = "OUTBOUND",
                                 .inbound = "DNLDS"},
                      FolderCase{.what = "downloads set to the stand-in outbound",
                                 .mail = "",
                                 .downloads = "OUTBOUND/",
                                 .uploads = "UPLDS/",
                                 .outbound = "OUTBOUND",
                                 .inbound = "INBOUND"}),
    ov::test::NameFromWhat{});

TEST(MailNodes, EntriesSitAtTheirStrideAndPasswordsFollowTheAddress) {
    config::ParameterRecord prm;
    WriteMailNode(
        prm, 9, {.address = "2:240/1234.5", .name = "Point", .phone = "1-2", .password = "PoInT"});
    // The boss node sits in a lower entry than its point and has no password, so a lookup that
    // ignored the point number could stop here and return nothing.
    WriteMailNode(prm, 3, {.address = "2:240/1234", .name = "Boss", .phone = "", .password = ""});
    // Entry 9 starts at 33617 + 9 * 216 = 35561, and its password is the fourth 36-byte field, at
    // 35561 + 108 = 35669.
    EXPECT_EQ(prm.Text({33617 + 9 * 216 + 3 * 36, 36}), "PoInT");
    EXPECT_EQ(ReadMailNode(prm, 9).name, "Point");
    EXPECT_EQ(ReadMailNode(prm, 10).address, "") << "no eleventh entry";
    // The point's password, not its boss node's lack of one.
    EXPECT_EQ(SessionPasswordFor(prm, {"2:240/1234.5@fidonet"}), "PoInT");
    EXPECT_EQ(SessionPasswordFor(prm, {"2:240/1234"}), "");
    EXPECT_EQ(SessionPasswordFor(prm, {"3:240/1234.5"}), "") << "another zone";
    EmsiDat remote;
    remote.addresses = {"2:240/1234.5", "2:240/1234"};
    remote.password = "point";
    EXPECT_EQ(ReleasableAddresses(prm, remote).size(), 2u) << "case ignored";
    // With a wrong password the point's address is held back, while the boss node, which has no
    // password to match, is still released.
    remote.password = "wrong";
    ASSERT_EQ(ReleasableAddresses(prm, remote).size(), 1u);
    EXPECT_EQ(ReleasableAddresses(prm, remote)[0], (FidoAddress{2, 240, 1234, 0}));
}

TEST(MailNodes, TheIemsiLogOnSendsTheEntrysPasswordOrNone) {
    config::ParameterRecord prm;
    prm.SetText(fld::kUserName, "Ann Example");
    // This second password is there to be caught: an empty entry password must be sent as empty,
    // not replaced by this one.
    prm.SetText(fld::kUserPassword, "GLOBAL");
    for (const char* entry : {"", "entry-pw"}) {
        prm.SetText(fld::kEntryPassword, entry);
        IemsiLoginData login = IemsiLoginFrom(prm);
        EXPECT_EQ(login.name, "Ann Example");
        EXPECT_EQ(login.password, entry);
        // The search covers the whole encoded block, so the user password would be noticed in
        // whichever field it turned up.
        EXPECT_EQ(EmsiIciFields(login).find("GLOBAL"), std::string::npos);
    }
}

}  // namespace
}  // namespace ov::emsi
