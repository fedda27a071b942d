#pragma once
// ZMODEM framing: headers (hex, binary with CRC-16, binary with CRC-32) and data
// subpackets, encoded into a byte buffer and decoded one received byte at a time.
//
// A hex ZRINIT with flags CANFDX|CANOVIO|CANFC32 on the wire:
//   2a 2a 18 42  "01" "00" "00" "00" "23"  "be50"  0d 0a
//   *  *  ZDLE B  type ZP0..ZP3 (= ZF3..ZF0)  CRC-16, high first
// A binary CRC-32 header: 2a 18 43, then type, the four bytes and the inverted CRC-32
// (least significant first), each ZDLE-escaped. A data subpacket: the escaped data,
// ZDLE and a frame-end code ("h" "i" "j" "k"), then the escaped CRC (the end code is
// inside it).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ov::transfer::zmodem {

inline constexpr uint8_t kZpad = '*';
inline constexpr uint8_t kZdle = 0x18;
inline constexpr uint8_t kZbin = 'A';
inline constexpr uint8_t kZhex = 'B';
inline constexpr uint8_t kZbin32 = 'C';
inline constexpr uint8_t kZcrce = 'h';  // end of frame, header follows
inline constexpr uint8_t kZcrcg = 'i';  // frame continues nonstop
inline constexpr uint8_t kZcrcq = 'j';  // frame continues, ZACK expected
inline constexpr uint8_t kZcrcw = 'k';  // end of frame, ZACK expected
inline constexpr uint8_t kZrub0 = 'l';  // escaped 0x7F
inline constexpr uint8_t kZrub1 = 'm';  // escaped 0xFF
inline constexpr uint8_t kCan = 0x18;
inline constexpr uint8_t kXon = 0x11;
inline constexpr uint8_t kXoff = 0x13;

enum FrameType : uint8_t {
    kZrqinit = 0,
    kZrinit = 1,
    kZsinit = 2,
    kZack = 3,
    kZfile = 4,
    kZskip = 5,
    kZnak = 6,
    kZabort = 7,
    kZfin = 8,
    kZrpos = 9,
    kZdata = 10,
    kZeof = 11,
    kZferr = 12,
    kZcrc = 13,
    kZchallenge = 14,
    kZcompl = 15,
    kZcan = 16,
    kZfreecnt = 17,
    kZcommand = 18,
    kZstderr = 19,
};

// ZRINIT flags (ZF0).
inline constexpr uint8_t kCanFdx = 0x01;   // full duplex
inline constexpr uint8_t kCanOvio = 0x02;  // receives while writing to disk
inline constexpr uint8_t kCanFc32 = 0x20;  // understands CRC-32
inline constexpr uint8_t kEscCtl = 0x40;   // wants every control character escaped
// ZSINIT flag (ZF0): the sender escapes every control character.
inline constexpr uint8_t kTescCtl = 0x40;
// ZFILE conversion option (ZF0) and management options (ZF1, low five bits).
inline constexpr uint8_t kZcbin = 1;
inline constexpr uint8_t kZmclob = 4;
inline constexpr uint8_t kZmMask = 0x1F;

// The largest data subpacket either side handles.
inline constexpr size_t kMaxSubpacket = 8192;

// A header: the type and its four bytes ZP0..ZP3 (a position, least significant
// first) which as flags are ZF3..ZF0.
struct Header {
    uint8_t type = 0;
    std::array<uint8_t, 4> data{};
    uint8_t kind = 0;  // 'A', 'B' or 'C' for a header read from the line

    uint32_t Position() const {
        return data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
    }
    uint8_t Zf0() const { return data[3]; }
    uint8_t Zf1() const { return data[2]; }
    static Header AtPosition(uint8_t type, uint32_t position);
    static Header WithFlags(uint8_t type, uint8_t zf0, uint8_t zf1 = 0);
};

const char* FrameTypeName(int type);

// Appends encoded frames to a byte buffer. Keeps the last byte sent for the CR
// escape after "@" (a Telenet command sequence is "@" CR).
class FrameWriter {
public:
    explicit FrameWriter(std::vector<uint8_t>& out) : m_out(out) { SetEscapeControls(false); }

    // When on, every control character (0x00..0x1F, 0x80..0x9F) and 0x7F, 0xFF go
    // escaped, as a receiver asking for ESCCTL needs.
    void SetEscapeControls(bool on);
    bool EscapeControls() const { return m_escapeAll; }

    void Raw(std::string_view text);
    void HexHeader(const Header& header);
    void BinaryHeader(const Header& header, bool crc32 = true);
    void Subpacket(std::span<const uint8_t> data, uint8_t end, bool crc32 = true);
    // Ten CAN and ten backspaces: the peer's cancel sequence.
    void Cancel();

private:
    void Escaped(uint8_t byte);
    void Plain(uint8_t byte) {
        m_out.push_back(byte);
        m_last = byte;
    }

    std::vector<uint8_t>& m_out;
    bool m_escapeAll = false;
    uint8_t m_last = 0;
    std::array<uint8_t, 256> m_rule{};  // 0 plain, 1 escape, 2 escape after '@'
};

// What one received byte completed.
enum class ReadEvent : uint8_t {
    kNone,         // nothing complete yet
    kHeader,       // Header() holds a good header
    kData,         // Data() and EndCode() hold a good subpacket
    kBadHeader,    // a header with a bad CRC, a bad hex digit or an escape error
    kBadData,      // a subpacket with a bad CRC
    kLongData,     // a subpacket longer than kMaxSubpacket
    kBadEscape,    // a ZDLE followed by a byte no escape names, inside a subpacket
    kCancel,       // five CAN in a row: the peer cancelled
    kGarbageFull,  // more bytes than the garbage limit without a header
};

// Decodes headers and subpackets. Starts looking for a header; ExpectData switches
// to a subpacket (after a header that carries one). After a subpacket ended with
// ZCRCG or ZCRCQ the next one is expected; after ZCRCE, ZCRCW or any error a header.
class FrameReader {
public:
    explicit FrameReader(size_t garbageLimit = 65536) : m_garbageLimit(garbageLimit) {}

    ReadEvent Feed(uint8_t byte);
    // Takes the leading run of plain subpacket bytes (no ZDLE, no XON/XOFF, no control
    // character when the peer escapes them all) in one go; returns how many it took.
    // Feed handles the rest.
    size_t FeedPlain(std::span<const uint8_t> bytes);

    void ExpectHeader();
    void ExpectData(bool crc32 = true);
    bool ExpectingData() const { return m_state >= State::kData; }
    // The peer escapes every control character: unescaped ones are line noise.
    void SetPeerEscapesControls(bool on) { m_dropControls = on; }
    void SetGarbageLimit(size_t limit) { m_garbageLimit = limit; }

    const Header& LastHeader() const { return m_header; }
    std::span<const uint8_t> Data() const { return {m_data.data(), m_done}; }
    uint8_t EndCode() const { return m_end; }
    size_t Garbage() const { return m_garbage; }
    void ClearGarbage() { m_garbage = 0; }

private:
    enum class State : uint8_t { kSearch, kPads, kKind, kHex, kBinary, kData, kDataCrc };
    static constexpr int kNothing = -1;
    static constexpr int kEscapeError = -2;
    static constexpr int kCancelled = -3;

    ReadEvent Search(uint8_t byte);
    ReadEvent HexDigit(uint8_t byte);
    ReadEvent BinaryByte(uint8_t byte);
    ReadEvent DataByte(uint8_t byte);
    ReadEvent DataCrcByte(uint8_t byte);
    ReadEvent CountGarbage();
    ReadEvent FinishHeader(bool good);
    // One raw byte through the escape decoder: a byte 0..255, 0x100 | end code, or
    // one of the negative values above.
    int Unescape(uint8_t byte);

    State m_state = State::kSearch;
    size_t m_garbageLimit;
    size_t m_garbage = 0;
    int m_canRun = 0;
    bool m_zdle = false;
    bool m_dropControls = false;
    bool m_crc32 = true;
    Header m_header;
    std::array<uint8_t, 9> m_raw{};
    int m_rawCount = 0;
    int m_rawNeed = 0;
    int m_nibble = -1;
    std::array<uint8_t, kMaxSubpacket> m_data{};
    size_t m_count = 0;
    size_t m_done = 0;
    uint8_t m_end = 0;
    uint32_t m_crc = 0;
    std::array<uint8_t, 4> m_crcBytes{};
    int m_crcCount = 0;
};

}  // namespace ov::transfer::zmodem
