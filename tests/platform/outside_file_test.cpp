/*
 * Checks what OpenOutsideFile answers for each kind of thing that can stand under a name, and that
 * its neighbours agree. One parameterised test walks a table of cases: a row's callback puts
 * something (or nothing) at "f" in a fresh temporary directory, the row's flags and link rule go
 * into the open, and the descriptor or errno is compared with the row. Two plain tests follow, one
 * for the wording of the errors and one for the DOS file calls when they meet a FIFO.
 */
#include "platform/outside_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "common/temp_dir.h"
#include "platform/dos_file.h"

namespace ov::platform {
namespace {

namespace fs = std::filesystem;

// What stands under the name "f", how it is opened, and what the open answers: a
// descriptor (error 0) or -1 with that errno.
struct OpenCase {
    const char* name;
    // Runs before the open and gets an empty directory of its own, so cases can't disturb each
    // other.
    std::function<void(const test::TempDir&)> make;
    int flags;
    LinkRule links;
    int error;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name in its messages
// instead of the struct's raw bytes.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class PlatformOutsideFile : public ::testing::TestWithParam<OpenCase> {};

TEST_P(PlatformOutsideFile, OpensOnlyRegularFilesAndNeverBlocks) {
    const OpenCase& c = GetParam();
    test::TempDir dir;
    c.make(dir);
    // Cleared after make, so that an errno left by the setup can't pass for the answer of the
    // open.
    errno = 0;
    int fd = OpenOutsideFile(dir / "f", c.flags, c.links);
    if (c.error == 0) {
        ASSERT_GE(fd, 0) << std::strerror(errno);
        // An open that uses O_NONBLOCK to get past a FIFO without waiting must take the flag off
        // again before it hands the descriptor out.
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        // No row passes O_CLOEXEC, so the function has to add close-on-exec itself; without it,
        // spawned programs would inherit the file.
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        ::close(fd);
    } else {
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(errno, c.error) << std::strerror(errno);
    }
    // Nothing was made where a refused link points.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

void Regular(const test::TempDir& d) { d.Write("f", "data"); }
// Nobody holds the other end, so a plain blocking open for reading or for writing would wait here
// for ever. A failed ASSERT leaves only this helper, not the test that called it.
void Fifo(const test::TempDir& d) { ASSERT_EQ(::mkfifo((d / "f").c_str(), 0600), 0); }
void Directory(const test::TempDir& d) { fs::create_directory(d / "f"); }
void LinkToRegular(const test::TempDir& d) {
    d.Write("target", "data");
    fs::create_symlink(d / "target", d / "f");
}
// An open with O_CREAT that followed this link would create "nowhere", the name the test looks for
// at its end.
void DanglingLink(const test::TempDir& d) { fs::create_symlink(d / "nowhere", d / "f"); }
// Leaves "f" absent: with O_CREAT the open makes it, without O_CREAT it gives ENOENT.
void Nothing(const test::TempDir&) {}

// The FIFO rows cover both directions because each blocks on a different missing partner. A
// non-blocking O_WRONLY open of a FIFO without a reader fails with ENXIO by itself, so the EINVAL
// expected here means the file's type is reported instead. LinkFollowed and LinkRefused differ
// only in the rule: same link, same flags, a descriptor or ELOOP.
INSTANTIATE_TEST_SUITE_P(Cases, PlatformOutsideFile,
                         ::testing::Values(OpenCase{.name = "Regular",
                                                    .make = Regular,
                                                    .flags = O_RDONLY,
                                                    .links = LinkRule::Refuse,
                                                    .error = 0},
                                           OpenCase{.name = "Created",
                                                    .make = Nothing,
                                                    .flags = O_RDWR | O_CREAT,
                                                    .links = LinkRule::Refuse,
                                                    .error = 0},
                                           OpenCase{.name = "Missing",
                                                    .make = Nothing,
                                                    .flags = O_RDONLY,
                                                    .links = LinkRule::Follow,
                                                    .error = ENOENT},
                                           OpenCase{.name = "FifoForReading",
                                                    .make = Fifo,
                                                    .flags = O_RDONLY,
                                                    .links = LinkRule::Follow,
                                                    .error = EINVAL},
                                           OpenCase{.name = "FifoForWriting",
                                                    .make = Fifo,
                                                    .flags = O_WRONLY | O_CREAT,
                                                    .links = LinkRule::Follow,
                                                    .error = EINVAL},
                                           OpenCase{.name = "Directory",
                                                    .make = Directory,
                                                    .flags = O_RDONLY,
                                                    .links = LinkRule::Follow,
                                                    .error = EISDIR},
                                           OpenCase{.name = "LinkFollowed",
                                                    .make = LinkToRegular,
                                                    .flags = O_RDWR,
                                                    .links = LinkRule::Follow,
                                                    .error = 0},
                                           OpenCase{.name = "LinkRefused",
                                                    .make = LinkToRegular,
                                                    .flags = O_RDWR,
                                                    .links = LinkRule::Refuse,
                                                    .error = ELOOP},
                                           OpenCase{.name = "DanglingLinkNotCreatedThrough",
                                                    .make = DanglingLink,
                                                    .flags = O_RDWR | O_CREAT,
                                                    .links = LinkRule::Refuse,
                                                    .error = ELOOP},
                                           OpenCase{.name = "DevNull",
                                                    .make =
                                                        [](const test::TempDir& d) {
                                                            // A plain open of /dev/null for reading and writing
                                                            // would succeed, so EINVAL shows that the type of
                                                            // the link's target is checked too.
                                                            fs::create_symlink("/dev/null",
                                                                               d / "f");
                                                        },
                                                    .flags = O_RDWR,
                                                    .links = LinkRule::Follow,
                                                    .error = EINVAL}),
                         [](const auto& info) { return std::string(info.param.name); });

// Three errno values have wording of their own; EACCES stands for the rest, which fall back to the
// system's text. Parameterised tests register under "Cases/PlatformOutsideFile", so this plain
// TEST can share the name.
TEST(PlatformOutsideFile, ReasonsInWords) {
    EXPECT_EQ(OutsideFileErrorText(ELOOP), "is a symbolic link");
    EXPECT_EQ(OutsideFileErrorText(EISDIR), "is a directory");
    EXPECT_EQ(OutsideFileErrorText(EINVAL), "is not a regular file");
    EXPECT_EQ(OutsideFileErrorText(EACCES), std::strerror(EACCES));
}

// The DOS file calls take data files only: a FIFO under a data file's name would
// otherwise hang the program in open().
TEST(PlatformOutsideFile, DosOpenAndCreateRefuseAFifo) {
    test::TempDir dir;
    // Fatal on failure, since the calls below would otherwise meet a missing name instead of a
    // FIFO.
    ASSERT_EQ(::mkfifo((dir / "ORV.PHO").c_str(), 0600), 0);
    EXPECT_EQ(DosOpen(dir / "ORV.PHO", DosAccess::Read), -1);
    EXPECT_EQ(DosOpen(dir / "ORV.PHO", DosAccess::Write), -1);
    // Creating over an existing name is a third way into open(), and it must refuse the FIFO as
    // well.
    EXPECT_EQ(DosCreate(dir / "ORV.PHO"), -1);
}

}  // namespace
}  // namespace ov::platform
