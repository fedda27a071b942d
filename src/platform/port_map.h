#pragma once
// The port map: which device or program each of COM1..COM9 stands for. A small text
// file, PORTS.INI beside OV.PRM:
//
//   # Orvane port map
//   COM1=modem
//   COM2=/dev/ttyS0
//   COM5=exec:socat - TCP:bbs.example.org:23
//   LISTEN=127.0.0.1:2323
//   DIAL 555-1234=bbs.example.org:23
//
// LISTEN is the address the network modem answers on (127.0.0.1:2323 when absent).
// A DIAL line maps a phone number (its digits count, nothing else) to the address the
// network modem dials for it.
// One "COMn=<entry>" line a port; a line whose first non-blank character is "#" is a
// comment ("#" elsewhere belongs to the entry, so commands may hold one). Keys ignore
// case, blanks around key and entry are dropped, a later line for a port wins, CR LF
// line ends are read as LF. Lines of any other form are kept as they stand and ignored. Saving
// keeps every line and comment, rewriting only the lines of ports that changed.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ov::platform {

class PortMap {
public:
    static constexpr int kPorts = 9;
    static constexpr const char* kFileName = "PORTS.INI";
    static constexpr size_t kMaxLine = 1024;  // longer lines are ignored

    // The map of a fresh install: COM1=modem, COM2=/dev/ttyS0, COM3=/dev/ttyS1,
    // COM4=/dev/ttyUSB0.
    static PortMap Defaults();
    // Reads the map from text (any bytes; nothing here fails).
    static PortMap Parse(std::string_view text);

    // Reads path (found ignoring case). When it does not exist, the defaults are
    // written to it and used. False (and the defaults in use) when the file exists but
    // cannot be read, or the defaults cannot be written; errorText gets the reason.
    bool Load(const std::string& path, std::string* errorText = nullptr);
    // Writes the map through a temporary file and a rename.
    bool Save(const std::string& path, std::string* errorText = nullptr) const;

    // The entry of port index 0..8 (0 = COM1), "" when unmapped or out of range.
    const std::string& Entry(int portIndex) const;
    // Sets an entry (blanks around it dropped). False for an index out of range or an
    // entry holding control characters or longer than a line may be.
    bool SetEntry(int portIndex, std::string_view entry);

    // The file's text as Save writes it.
    std::string Text() const;

    static constexpr const char* kDefaultListen = "127.0.0.1:2323";
    // The LISTEN line's address, kDefaultListen without one.
    const std::string& ListenAddress() const { return m_listen; }
    // The DIAL lines: phone number digits and the address for each, in file order (a
    // later line for a number wins when looked up from the back).
    const std::vector<std::pair<std::string, std::string>>& DialTable() const { return m_dial; }

private:
    void ReadModemLine(std::string_view line);  // LISTEN= and DIAL lines

    struct Line {
        std::string text;  // as read, without the line end
        int port = -1;     // the port it sets, -1 for comments and other lines
    };
    std::vector<Line> m_lines;
    std::array<std::string, kPorts> m_entries;
    std::string m_listen = kDefaultListen;
    std::vector<std::pair<std::string, std::string>> m_dial;
};

}  // namespace ov::platform
