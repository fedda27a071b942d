/*
 * Checks that a port table survives the trip between text and memory: nine entries, COM1 to COM9
 * at indexes 0 to 8, plus a listen address and a dial table. Some tests feed text straight to
 * Parse and read the entries back, while others go through Load and Save on files in a temporary
 * directory. What ties them together is that Text() must keep lines the parser does not
 * understand, so an edit disturbs nothing else. Failed loads must leave the default entries
 * usable.
 */
#include "platform/port_map.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "common/temp_dir.h"

namespace ov::platform {
namespace {

// Binary mode keeps the bytes as stored, so line ends can be compared exactly. A file that cannot
// be opened gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PlatformPortMap, AMissingFileIsWrittenWithTheDefaults) {
    test::TempDir dir;
    PortMap map;
    ASSERT_TRUE(map.Load(dir / PortMap::kFileName));
    const char* want[PortMap::kPorts] = {
        "modem", "/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0", "", "", "", "", ""};
    for (int i = 0; i < PortMap::kPorts; ++i) EXPECT_EQ(map.Entry(i), want[i]) << i;
    // Load itself must have created this file, since nothing here calls Save. A second Load then
    // has to reproduce the same text byte for byte.
    std::string text = Slurp(dir / "PORTS.INI");
    EXPECT_NE(text.find("COM1=modem\n"), std::string::npos);
    EXPECT_NE(text.find("COM4=/dev/ttyUSB0\n"), std::string::npos);
    PortMap again;
    ASSERT_TRUE(again.Load(dir / "PORTS.INI"));
    EXPECT_EQ(again.Text(), text);
}

TEST(PlatformPortMap, CommentsAndHostileLines) {
    // The COM8 line is built with an explicit length of 14 because it holds a NUL: five characters
    // of key and equals sign, three of "nul", the NUL, four of "byte" and the line end. Without
    // the count the string would stop at the NUL and the case would not be tested.
    std::string text =
        "# a comment: COM1=/dev/evil\n"
        "   #COM2=/dev/evil\n"
        "com2 = /dev/ttyS5 \r\n"
        "COM3=first\n"
        "COM3=second\n"               // a later line wins
        "COM4=exec:printf '#%s' x\n"  // "#" inside an entry is kept
        "COM0=/dev/zero\n"
        "COM10=/dev/null\n"
        "COMX=x\n"
        "=x\n"
        "COM5\n"
        "COM5:/dev/ttyS9\n"
        "COM6=/dev/tty\x01S1\n"  // control character: ignored
        "COM7=" +
        std::string(2000, 'a') + "\n"  // over-long: ignored
        + std::string("COM8=nul\0byte\n", 14) +
        "COM9=\n"
        "[ports]\n"
        "COM1 = modem";  // no final line end
    PortMap map = PortMap::Parse(text);
    const char* want[PortMap::kPorts] = {
        "modem", "/dev/ttyS5", "second", "exec:printf '#%s' x", "", "", "", "", ""};
    for (int i = 0; i < PortMap::kPorts; ++i) EXPECT_EQ(map.Entry(i), want[i]) << i;
    // An index on either side of 0 to 8 reads as an empty entry.
    EXPECT_EQ(map.Entry(-1), "");
    EXPECT_EQ(map.Entry(9), "");
    // Nothing is lost: the saved text gives the same map and keeps the other lines.
    PortMap again = PortMap::Parse(map.Text());
    for (int i = 0; i < PortMap::kPorts; ++i) EXPECT_EQ(again.Entry(i), want[i]) << i;
    EXPECT_NE(map.Text().find("[ports]\n"), std::string::npos);
}

TEST(PlatformPortMap, SavingChangesOnlyTheLinesOfChangedPorts) {
    test::TempDir dir;
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before Load reads it.
        std::ofstream(dir / "ports.ini")
            << "# my ports\nCOM1=modem\n# the USB adapter\nCOM3=/dev/ttyUSB0\n";
    }
    PortMap map;
    ASSERT_TRUE(map.Load(dir / "PORTS.INI"));  // found whatever its case
    EXPECT_EQ(map.Entry(2), "/dev/ttyUSB0");
    EXPECT_TRUE(map.SetEntry(2, " /dev/ttyACM0 "));
    EXPECT_TRUE(map.SetEntry(1, "exec:socat - TCP:localhost:2323"));
    EXPECT_TRUE(map.SetEntry(8, "/dev/ttyS3"));
    EXPECT_FALSE(map.SetEntry(9, "/dev/ttyS3"));
    // An entry with a line break would become a second assignment once saved, here one for COM2.
    // The refusal leaves COM1 as it was, which the saved text below confirms.
    EXPECT_FALSE(map.SetEntry(0, "modem\nCOM2=/dev/evil"));
    EXPECT_FALSE(map.SetEntry(0, std::string(2000, 'a')));
    ASSERT_TRUE(map.Save(dir / "ports.ini"));
    // COM3 is rewritten in place with its blanks trimmed. COM2 had no line and goes in after COM1,
    // ahead of the comment that belongs to COM3; COM9 follows the last port line.
    EXPECT_EQ(Slurp(dir / "ports.ini"),
              "# my ports\nCOM1=modem\nCOM2=exec:socat - TCP:localhost:2323\n# the USB adapter\n"
              "COM3=/dev/ttyACM0\nCOM9=/dev/ttyS3\n");
}

TEST(PlatformPortMap, AFileThatCannotBeReadLeavesTheDefaultsInUse) {
    test::TempDir dir;
    dir.Write("PORTS.INI/inside");  // a directory in the way
    PortMap map;
    std::string why;
    EXPECT_FALSE(map.Load(dir / "PORTS.INI", &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(map.Entry(0), "modem");
}

TEST(PlatformPortMap, AFifoUnderTheNameIsRefusedWithoutBlocking) {
    test::TempDir dir;
    std::string path = dir / "PORTS.INI";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    PortMap map;
    std::string why;
    EXPECT_FALSE(map.Load(path, &why));  // opening a FIFO would wait for a writer
    EXPECT_NE(why.find("regular"), std::string::npos);
    EXPECT_EQ(map.Entry(0), "modem");
}

TEST(PlatformPortMap, ListenAddressAndDialTable) {
    PortMap fresh = PortMap::Defaults();
    EXPECT_EQ(fresh.ListenAddress(), "127.0.0.1:2323");
    EXPECT_TRUE(fresh.DialTable().empty());
    EXPECT_EQ(fresh.Entry(0), "modem");

    // Dial numbers are reduced to their digits, so "555-1234" becomes 5551234 and "(01) 555 9999"
    // becomes 015559999. Keywords match in either case and may be followed by a tab, and the
    // colons inside "[::1]:2323" stay part of the address.
    PortMap map = PortMap::Parse(
        "COM1=modem\r\n"
        " listen = 0.0.0.0:2424 \r\n"
        "DIAL 555-1234=bbs.example.org:23\n"
        "dial\t(01) 555 9999 = [::1]:2323\n"
        "DIAL =nothing.example.org\n"  // no number
        "DIAL 555=\n"                  // no address
        "DIALX 1=bad.example.org\n"
        "# DIAL 1=commented.example.org\n"
        "LISTEN=\n");  // empty: the earlier line stands
    EXPECT_EQ(map.ListenAddress(), "0.0.0.0:2424");
    using Row = std::pair<std::string, std::string>;
    EXPECT_EQ(map.DialTable(),
              (std::vector<Row>{{"5551234", "bbs.example.org:23"}, {"015559999", "[::1]:2323"}}));
    // Saving keeps the lines as they were.
    map.SetEntry(1, "/dev/ttyS0");
    EXPECT_EQ(PortMap::Parse(map.Text()).DialTable(), map.DialTable());
}

}  // namespace
}  // namespace ov::platform
