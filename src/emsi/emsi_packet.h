#pragma once
// EMSI and IEMSI packets: building the ones we send, reading the ones we receive.
//
// Every packet starts with "**" and ends with CR; hex digits are sent upper-case:
//
//   short packet  **EMSI_INQC816                  type, CRC-16 of the type (4 hex)
//   EMSI_DAT      **EMSI_DAT00BB{EMSI}...}832C    type, length of the data (4 hex), data,
//                                                 CRC-16 of all after "**" (4 hex)
//   EMSI_ICI/ISI  **EMSI_ICI0040{...}1A2B3C4D     the same with a CRC-32 (8 hex)
//
// CRC-16 is the XMODEM CRC (initial 0). Our ICI's CRC-32 is the ZMODEM table register
// started at 0xFFFFFFFF and sent without the final inversion; a received ISI is
// accepted with either.
//
// Data fields are "{value}" (brace fields) and, inside the IDENT extension, "[value]";
// a closing bracket inside a value is doubled and a byte outside 0x20..0x7E (and "\")
// is sent as "\" and two hex digits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ov::emsi {

// The reader's result codes.
enum class EmsiType : int {
    Unknown = -1,
    Inq = 0,
    Req = 1,
    Cli = 2,
    Ici = 3,
    Isi = 4,
    Hbt = 5,
    Dat = 6,
    Ack = 7,
    Nak = 8,
};

// "EMSI_INQ" and so on; "" for Unknown.
std::string_view EmsiTypeName(EmsiType type);

// Longest packet line the reader keeps (after "**", before CR); a longer one is dropped.
inline constexpr std::size_t kMaxPacketLine = 4096;
// The name is looked for in this many characters after "**".
inline constexpr std::size_t kNameWindow = 10;

uint16_t EmsiCrc16(std::string_view text);
// The CRC-32 register over text started at 0xFFFFFFFF, not inverted at the end.
uint32_t EmsiCrc32(std::string_view text);

// "**", the type name, its CRC-16, CR ("**EMSI_INQC816\r").
std::string ShortPacket(EmsiType type);
// A packet with data: DAT with a CRC-16, ICI and ISI with a CRC-32. An empty string
// when the data is longer than the 4-hex-digit length can say.
std::string DataPacket(EmsiType type, std::string_view data);

// The client identification: the EMSI_CLI short packet, ESC "," ESC, "Orvane", "1.0".
std::string ClientIdentification();

// A value quoted for a field closed by `close` ('}' or ']'), at most maxChars characters
// of the value taken (before quoting).
std::string QuoteValue(std::string_view value, char close, std::size_t maxChars);

// One packet as received. `valid` says the length and CRC were right (always true for
// Unknown, which has neither). `data` holds the data fields of DAT, ICI and ISI.
struct EmsiPacket {
    EmsiType type = EmsiType::Unknown;
    bool valid = true;
    std::string data;
};

// The packet reader: fed one byte at a time. Bytes outside packets are returned for
// showing on the terminal; "*" is never shown. ESC bytes are counted.
class EmsiReader {
public:
    // Feeds one byte. A finished packet (at its CR) is returned; bytes to show are
    // appended to `show`.
    std::optional<EmsiPacket> Feed(uint8_t byte, std::string& show);
    // Forgets a half-read packet (the ESC count stays).
    void Reset();
    int EscCount() const { return m_escapes; }
    void ClearEscCount() { m_escapes = 0; }

private:
    enum class State { Text, Star, Line, Overlong };
    EmsiPacket Finish() const;

    State m_state = State::Text;
    std::string m_line;
    int m_escapes = 0;
};

// Checks a received packet line (the text after "**" up to CR), starting at its type
// name. Exposed for the fuzz target and tests; EmsiReader calls it.
EmsiPacket DecodePacketLine(std::string_view line);

// The brace and bracket fields of a data packet, values unquoted. A brace field that
// holds bracket fields (IDENT's data) has them in `brackets`.
struct EmsiField {
    std::string value;
    std::vector<std::string> brackets;
};
// Splits data into its brace fields; nullopt when a field is not closed or text stands
// outside the braces.
std::optional<std::vector<EmsiField>> SplitFields(std::string_view data);

// A received EMSI_DAT.
struct EmsiDat {
    std::vector<std::string> addresses;
    std::string password;
    std::string linkCodes;
    std::string compatibility;
    std::string productCode;
    std::string mailerName;
    std::string mailerVersion;
    std::string serial;
    // Extension fields by name ("IDENT", "TRX#", "TZUTC"...), with their data fields.
    std::vector<std::pair<std::string, EmsiField>> extensions;
    // The IDENT extension's bracket fields.
    std::string systemName, city, sysop, phone, baud, flags;
};
// Reads the data fields of an EMSI_DAT by field name; nullopt when it is not one.
std::optional<EmsiDat> ParseEmsiDat(std::string_view data);

// A received EMSI_ISI, its first four fields.
struct EmsiIsi {
    std::string software, systemName, location, sysop;
};
std::optional<EmsiIsi> ParseEmsiIsi(std::string_view data);

// True when the comma-separated list holds code, ignoring case ("ZAP" in "ZAP,ZMO").
bool ListHasCode(std::string_view list, std::string_view code);

// True when a session password matches the expected one (an empty expectation takes
// any), ignoring case.
bool SessionPasswordMatches(std::string_view expected, std::string_view received);

// What we send in our EMSI_DAT.
struct OurEmsiData {
    std::string address{};  // our main address, then up to two AKAs
    std::string aka1{};
    std::string aka2{};
    std::string password{};  // the node's session password when calling, else empty
    std::string systemName{};
    std::string location{};
    std::string sysop{};
    std::string phone{};
    std::string baud{};
    std::string flags{};
    // Refusing a caller whose session password was wrong: the password field says
    // "BAD_PASSWORD" and the link codes carry HAT (hold all traffic), as ifcico does.
    bool refusing = false;
};
// The data fields of our EMSI_DAT.
std::string EmsiDatFields(const OurEmsiData& ours);

// What we send in an EMSI_ICI (values as given, each cut to 32 characters).
struct IemsiLoginData {
    std::string name{};
    std::string alias{};
    std::string location{};
    std::string dataPhone{};
    std::string voicePhone{};
    std::string password{};  // the phone entry's password, or empty
    std::string terminal = "ANSI,24,80,0";
    std::string protocols = "Zap,ZMO";
    std::string capabilities = "CHT,TAB,ASCII8";
    std::string requests{};
    std::string software = "Orvane for Windows";
};
std::string EmsiIciFields(const IemsiLoginData& login);

}  // namespace ov::emsi
