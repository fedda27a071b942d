/*
 * Writes and reads ZMODEM frames: headers in hex or binary, and data subpackets closed by an end
 * byte and a CRC. The writer appends to m_out, taking each byte's escaping from the m_rule table
 * and, for carriage returns, from the last byte sent. The reader is a state machine fed one byte
 * at a time, which hunts for pad characters, collects a header, checks it and reports an event. A
 * finished header leaves it hunting again, so when data follow, ExpectData must be called before
 * the next byte is fed. FeedPlain is a bulk shortcut for runs of unescaped data.
 */
#include "transfer/zmodem_frame.h"

#include <algorithm>
#include <array>

#include "transfer/crc.h"

namespace ov::transfer::zmodem {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

constexpr bool IsFlowControl(uint8_t byte) {
    // The parity bit is ignored, so 0x91 and 0x93 count as XON and XOFF too.
    return (byte & 0x7F) == kXon || (byte & 0x7F) == kXoff;
}

// Bytes that stand for themselves inside a data subpacket: everything but ZDLE and
// XON/XOFF, and (when controls are dropped) but every control character. Random data
// is a quarter control characters, which a sender need not escape.
struct PlainBytes {
    std::array<bool, 256> keepControls{}, dropControls{};
    constexpr PlainBytes() {
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<uint8_t>(b);
            dropControls[byte] = (byte & 0x60) != 0;
            // The ZDLE test is exact while the flow control test ignores the top bit: 0x98 is
            // plain here, but 0x91 is not.
            keepControls[byte] = dropControls[byte] || (byte != kZdle && !IsFlowControl(byte));
        }
    }
};
constexpr PlainBytes kPlain;

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// The position goes low byte first: 0x12345678 is stored as 78 56 34 12.
Header Header::AtPosition(uint8_t type, uint32_t position) {
    Header h;
    h.type = type;
    for (int i = 0; i < 4; ++i) h.data[i] = static_cast<uint8_t>(position >> (8 * i));
    return h;
}

// Flags fill the four bytes from the far end, the reverse of a position: ZF0 is data[3] and ZF1 is
// data[2].
Header Header::WithFlags(uint8_t type, uint8_t zf0, uint8_t zf1) {
    Header h;
    h.type = type;
    h.data[3] = zf0;
    h.data[2] = zf1;
    return h;
}

const char* FrameTypeName(int type) {
    // The index is the frame type's number on the line, so the order must not change.
    static constexpr const char* kNames[] = {
        "ZRQINIT",    "ZRINIT", "ZSINIT", "ZACK",     "ZFILE",    "ZSKIP",  "ZNAK",
        "ZABORT",     "ZFIN",   "ZRPOS",  "ZDATA",    "ZEOF",     "ZFERR",  "ZCRC",
        "ZCHALLENGE", "ZCOMPL", "ZCAN",   "ZFREECNT", "ZCOMMAND", "ZSTDERR"};
    if (type < 0 || type >= static_cast<int>(std::size(kNames))) return "unknown";
    return kNames[type];
}

// --- writer -------------------------------------------------------------------------

void FrameWriter::SetEscapeControls(bool on) {
    // Rule 0 sends a byte as it is, 1 escapes it, and 2 escapes it only after "@". Without full
    // escaping, just ZDLE, 0x10, XON and XOFF (the last three with either parity) are escaped
    // outright.
    m_escapeAll = on;
    for (int i = 0; i < 256; ++i) {
        uint8_t rule = 0;
        if ((i & 0x60) == 0) {
            switch (i & 0x7F) {
                case kZdle:
                    rule = (i == kZdle || on) ? 1 : 0;
                    break;
                case 0x10:
                case kXon:
                case kXoff:
                    rule = 1;
                    break;
                case 0x0D:
                    rule = on ? 1 : 2;
                    break;
                default:
                    rule = on ? 1 : 0;
            }
        }
        // These two lie outside the control range tested above, so they need a rule of their own.
        if (on && (i == 0x7F || i == 0xFF)) rule = 1;
        m_rule[i] = rule;
    }
}

void FrameWriter::Escaped(uint8_t byte) {
    uint8_t rule = m_rule[byte];
    // A carriage return under rule 2 depends on its predecessor with parity ignored: after "@" or
    // 0xC0 it goes out as ZDLE "M" (0x0D ^ 0x40 = 0x4D), otherwise bare.
    if (rule == 0 || (rule == 2 && (m_last & 0x7F) != '@')) {
        Plain(byte);
        return;
    }
    m_out.push_back(kZdle);
    // Flipping bit 6 would turn 0x7F into 0x3F, which Unescape rejects, so 0x7F and 0xFF have
    // their own codes.
    if (byte == 0x7F) {
        Plain(kZrub0);
    } else if (byte == 0xFF) {
        Plain(kZrub1);
    } else {
        Plain(byte ^ 0x40);
    }
}

void FrameWriter::Raw(std::string_view text) {
    for (char c : text) Plain(static_cast<uint8_t>(c));
}

void FrameWriter::HexHeader(const Header& header) {
    // The literal is split because "B" is a hex digit and would otherwise be read as part of the
    // \x18 escape.
    Raw("**\x18"
        "B");
    uint8_t bytes[7];
    bytes[0] = header.type;
    for (int i = 0; i < 4; ++i) bytes[i + 1] = header.data[i];
    uint16_t crc = Crc16Update(0, {bytes, 5});
    bytes[5] = static_cast<uint8_t>(crc >> 8);
    bytes[6] = static_cast<uint8_t>(crc);
    for (uint8_t b : bytes) {
        Plain(kHexDigits[b >> 4]);
        Plain(kHexDigits[b & 15]);
    }
    Plain('\r');
    Plain('\n');
}

void FrameWriter::BinaryHeader(const Header& header, bool crc32) {
    Plain(kZpad);
    Plain(kZdle);
    Plain(crc32 ? kZbin32 : kZbin);
    uint8_t bytes[5] = {header.type, header.data[0], header.data[1], header.data[2],
                        header.data[3]};
    for (uint8_t b : bytes) Escaped(b);
    if (crc32) {
        // The CRC-32 is sent low byte first, the CRC-16 below high byte first. Both cover the
        // unescaped bytes, and their own bytes are escaped like data.
        uint32_t crc = Crc32Of(bytes);
        for (int i = 0; i < 4; ++i) Escaped(static_cast<uint8_t>(crc >> (8 * i)));
    } else {
        uint16_t crc = Crc16Update(0, bytes);
        Escaped(static_cast<uint8_t>(crc >> 8));
        Escaped(static_cast<uint8_t>(crc));
    }
}

void FrameWriter::Subpacket(std::span<const uint8_t> data, uint8_t end, bool crc32) {
    // Escaped straight into the buffer: every byte at most doubles.
    size_t start = m_out.size();
    size_t need = start + 2 * data.size();
    // Growing to at least twice the capacity keeps many small appends from reallocating each time.
    // Nothing may reallocate after this until the loop is done, since p points into the buffer.
    if (m_out.capacity() < need) m_out.reserve(std::max(need, m_out.capacity() * 2));
    m_out.resize(need);
    uint8_t* p = m_out.data() + start;
    uint8_t last = m_last;
    for (uint8_t b : data) {
        uint8_t rule = m_rule[b];
        if (rule == 0 || (rule == 2 && (last & 0x7F) != '@')) {
            *p++ = last = b;
            continue;
        }
        *p++ = kZdle;
        *p++ = last = b == 0x7F ? kZrub0 : b == 0xFF ? kZrub1 : static_cast<uint8_t>(b ^ 0x40);
    }
    // The CRC bytes written below go through Escaped, which must see the last data byte to judge a
    // carriage return.
    m_last = last;
    m_out.resize(static_cast<size_t>(p - m_out.data()));
    Plain(kZdle);
    Plain(end);
    if (crc32) {
        // The check covers the data and the end byte, but not the ZDLE between them.
        uint32_t crc = ~Crc32Step(Crc32Update(kCrc32Initial, data), end);
        for (int i = 0; i < 4; ++i) Escaped(static_cast<uint8_t>(crc >> (8 * i)));
    } else {
        uint16_t crc = Crc16Step(Crc16Update(0, data), end);
        Escaped(static_cast<uint8_t>(crc >> 8));
        Escaped(static_cast<uint8_t>(crc));
    }
}

void FrameWriter::Cancel() {
    // Sent with Plain because Escaped would turn each CAN into an escape pair. The reader reports
    // a cancel after five in a row.
    for (int i = 0; i < 10; ++i) Plain(kCan);
    for (int i = 0; i < 10; ++i) Plain(0x08);
}

// --- reader -------------------------------------------------------------------------

void FrameReader::ExpectHeader() {
    m_state = State::kSearch;
    m_zdle = false;
    m_canRun = 0;
}

// The CRC width must match the header that announced the data, because subpackets do not state it
// themselves.
void FrameReader::ExpectData(bool crc32) {
    m_state = State::kData;
    m_crc32 = crc32;
    m_count = 0;
    m_zdle = false;
    m_canRun = 0;
    m_crc = crc32 ? kCrc32Initial : 0;
}

ReadEvent FrameReader::Feed(uint8_t byte) {
    switch (m_state) {
        case State::kSearch:
            return Search(byte);
        case State::kPads:
            byte &= 0x7F;
            if (IsFlowControl(byte) || byte == kZpad) return ReadEvent::kNone;
            if (byte == kZdle) {
                m_state = State::kKind;
                // ZDLE and CAN are the same byte, so this one may already be the first of a cancel
                // run.
                m_canRun = 1;
                return ReadEvent::kNone;
            }
            m_state = State::kSearch;
            return ReadEvent::kNone;
        case State::kKind:
            byte &= 0x7F;
            if (IsFlowControl(byte)) return ReadEvent::kNone;
            m_header = Header{};
            m_rawCount = 0;
            m_zdle = false;
            if (byte == kZhex) {
                m_header.kind = kZhex;
                m_rawNeed = 7;
                m_nibble = -1;
                m_state = State::kHex;
            } else if (byte == kZbin || byte == kZbin32) {
                m_header.kind = byte;
                // Type and four data bytes, plus a CRC of four bytes or two.
                m_rawNeed = byte == kZbin32 ? 9 : 7;
                m_state = State::kBinary;
            } else {
                m_state = State::kSearch;
                // The byte is searched again, not dropped: it may be a pad that starts a new
                // header, or the second CAN of a run.
                return Search(byte);
            }
            m_canRun = 0;
            return ReadEvent::kNone;
        case State::kHex:
            return HexDigit(byte);
        case State::kBinary:
            return BinaryByte(byte);
        case State::kData:
            return DataByte(byte);
        case State::kDataCrc:
            return DataCrcByte(byte);
    }
    return ReadEvent::kNone;
}

size_t FrameReader::FeedPlain(std::span<const uint8_t> bytes) {
    // Returns how many bytes were taken, and 0 whenever the fast path does not apply. The caller
    // passes the byte that stopped it to Feed, which handles escapes, dropped bytes and a full
    // buffer.
    if (m_state != State::kData || m_zdle || !m_crc32) return 0;
    size_t room = kMaxSubpacket - m_count;
    size_t n = 0;
    uint32_t crc = m_crc;
    uint8_t* out = m_data.data() + m_count;
    const std::array<bool, 256>& plain = m_dropControls ? kPlain.dropControls : kPlain.keepControls;
    while (n < bytes.size() && n < room && plain[bytes[n]]) {
        uint8_t b = bytes[n];
        out[n++] = b;
        crc = Crc32Step(crc, b);
    }
    m_crc = crc;
    m_count += n;
    return n;
}

ReadEvent FrameReader::Search(uint8_t byte) {
    byte &= 0x7F;
    if (IsFlowControl(byte)) return ReadEvent::kNone;
    if (byte == kCan) {
        // Flow control bytes do not break the run, but any other byte does.
        if (++m_canRun >= 5) {
            m_canRun = 0;
            return ReadEvent::kCancel;
        }
        return ReadEvent::kNone;
    }
    m_canRun = 0;
    if (byte == kZpad) {
        m_state = State::kPads;
        return ReadEvent::kNone;
    }
    return CountGarbage();
}

ReadEvent FrameReader::CountGarbage() {
    // With a limit of 100, the 101st stray byte raises the event and the count starts again.
    if (++m_garbage > m_garbageLimit) {
        m_garbage = 0;
        return ReadEvent::kGarbageFull;
    }
    return ReadEvent::kNone;
}

ReadEvent FrameReader::FinishHeader(bool good) {
    m_state = State::kSearch;
    m_zdle = false;
    if (!good) return ReadEvent::kBadHeader;
    m_header.type = m_raw[0];
    for (int i = 0; i < 4; ++i) m_header.data[i] = m_raw[i + 1];
    m_garbage = 0;
    return ReadEvent::kHeader;
}

ReadEvent FrameReader::HexDigit(uint8_t byte) {
    byte &= 0x7F;
    if (IsFlowControl(byte)) return ReadEvent::kNone;
    int value = HexValue(byte);
    if (value < 0) return FinishHeader(false);
    // A negative m_nibble means the next digit is the high half: "1" then "8" gives 0x18.
    if (m_nibble < 0) {
        m_nibble = value;
        return ReadEvent::kNone;
    }
    m_raw[m_rawCount++] = static_cast<uint8_t>((m_nibble << 4) | value);
    m_nibble = -1;
    if (m_rawCount < m_rawNeed) return ReadEvent::kNone;
    uint16_t crc = Crc16Update(0, {m_raw.data(), 5});
    return FinishHeader(crc == ((m_raw[5] << 8) | m_raw[6]));
}

int FrameReader::Unescape(uint8_t byte) {
    // Yields a data byte as 0 to 0xFF, a subpacket end as 0x100 plus the end byte, or a code for
    // nothing yet, cancelled or a bad escape.
    if (m_zdle) {
        if (byte == kCan) {
            if (++m_canRun >= 5) {
                m_zdle = false;
                m_canRun = 0;
                return kCancelled;
            }
            return kNothing;
        }
        if (IsFlowControl(byte)) return kNothing;
        m_zdle = false;
        // The opening ZDLE counts as one, so more than one means CANs followed it and then stopped
        // short of five.
        if (m_canRun > 1) return kEscapeError;
        m_canRun = 0;
        if (byte >= kZcrce && byte <= kZcrcw) return 0x100 | byte;
        if (byte == kZrub0) return 0x7F;
        if (byte == kZrub1) return 0xFF;
        // Accepts 0x40 to 0x5F and 0xC0 to 0xDF, which become control characters: 0x58 gives 0x18.
        if ((byte & 0x60) == 0x40) return byte ^ 0x40;
        return kEscapeError;
    }
    if (byte == kZdle) {
        m_zdle = true;
        m_canRun = 1;
        return kNothing;
    }
    if ((byte & 0x60) == 0 && (IsFlowControl(byte) || m_dropControls)) return kNothing;
    return byte;
}

ReadEvent FrameReader::BinaryByte(uint8_t byte) {
    int c = Unescape(byte);
    if (c == kNothing) return ReadEvent::kNone;
    if (c == kCancelled) {
        m_state = State::kSearch;
        return ReadEvent::kCancel;
    }
    if (c < 0 || c > 0xFF) return FinishHeader(false);
    m_raw[m_rawCount++] = static_cast<uint8_t>(c);
    if (m_rawCount < m_rawNeed) return ReadEvent::kNone;
    if (m_header.kind == kZbin32) {
        // Running the CRC on over its own four bytes leaves a fixed residue if all is intact. The
        // whole of m_raw is summed, so it must be exactly nine bytes long.
        return FinishHeader(Crc32Update(kCrc32Initial, m_raw) == kCrc32Residue);
    }
    uint16_t crc = Crc16Update(0, {m_raw.data(), 5});
    return FinishHeader(crc == ((m_raw[5] << 8) | m_raw[6]));
}

ReadEvent FrameReader::DataByte(uint8_t byte) {
    // The common case, a plain byte, takes the short path.
    if (!m_zdle && (m_dropControls ? kPlain.dropControls : kPlain.keepControls)[byte]) {
        if (m_count >= kMaxSubpacket) {
            m_state = State::kSearch;
            return ReadEvent::kLongData;
        }
        m_data[m_count++] = byte;
        m_crc = m_crc32 ? Crc32Step(m_crc, byte) : Crc16Step(static_cast<uint16_t>(m_crc), byte);
        return ReadEvent::kNone;
    }
    int c = Unescape(byte);
    if (c == kNothing) return ReadEvent::kNone;
    if (c == kCancelled) {
        m_state = State::kSearch;
        return ReadEvent::kCancel;
    }
    if (c == kEscapeError) {
        m_state = State::kSearch;
        return ReadEvent::kBadEscape;
    }
    uint8_t value = static_cast<uint8_t>(c);
    // Tested before the length, so a subpacket of exactly kMaxSubpacket bytes can still end. The
    // end byte is not stored but does enter the CRC below.
    if (c > 0xFF) {
        m_end = value;
        m_crcCount = 0;
        m_state = State::kDataCrc;
    } else if (m_count >= kMaxSubpacket) {
        m_state = State::kSearch;
        return ReadEvent::kLongData;
    } else {
        m_data[m_count++] = value;
    }
    m_crc = m_crc32 ? Crc32Step(m_crc, value) : Crc16Step(static_cast<uint16_t>(m_crc), value);
    return ReadEvent::kNone;
}

ReadEvent FrameReader::DataCrcByte(uint8_t byte) {
    int c = Unescape(byte);
    if (c == kNothing) return ReadEvent::kNone;
    if (c == kCancelled) {
        m_state = State::kSearch;
        return ReadEvent::kCancel;
    }
    if (c < 0 || c > 0xFF) {
        m_state = State::kSearch;
        return ReadEvent::kBadData;
    }
    m_crcBytes[m_crcCount++] = static_cast<uint8_t>(c);
    if (m_crcCount < (m_crc32 ? 4 : 2)) return ReadEvent::kNone;
    bool good;
    if (m_crc32) {
        good = Crc32Update(m_crc, m_crcBytes) == kCrc32Residue;
    } else {
        good = m_crc == static_cast<uint32_t>((m_crcBytes[0] << 8) | m_crcBytes[1]);
    }
    bool more = m_end == kZcrcg || m_end == kZcrcq;
    // Keeps the length of the finished subpacket, since m_count may be cleared at once for the
    // next.
    m_done = m_count;
    if (good && more) {
        // The next subpacket follows at once; these data stay readable until the
        // next byte arrives.
        m_count = 0;
        m_crc = m_crc32 ? kCrc32Initial : 0;
        m_state = State::kData;
    } else {
        // After an end that announces no more data, or any damage, only a new header is looked
        // for.
        m_state = State::kSearch;
    }
    m_garbage = 0;
    return good ? ReadEvent::kData : ReadEvent::kBadData;
}

}  // namespace ov::transfer::zmodem
