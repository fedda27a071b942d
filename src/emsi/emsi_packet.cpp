/*
 * Turns EMSI values into packet text and received bytes back into typed packets and records.
 * Outgoing data is quoted and bracketed by the field builders, then framed with a length and CRC
 * by DataPacket. Incoming bytes go one at a time through EmsiReader::Feed, which keeps its state
 * and the partial line between calls and hands a finished line to DecodePacketLine at the CR. That
 * function checks length and CRC only; the field text is split and unquoted afterwards by
 * SplitFields, on which ParseEmsiDat and ParseEmsiIsi build. A caller should therefore look at
 * `valid` before parsing `data`, which may be filled even for a bad packet.
 */
#include "emsi/emsi_packet.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "transfer/crc.h"

namespace ov::emsi {

namespace {

// Indexed by the EmsiType value: DecodePacketLine casts the index straight to the enum, so the
// order must follow the enumerators from Inq = 0 on.
constexpr std::array<std::string_view, 9> kTypeNames = {
    "EMSI_INQ", "EMSI_REQ", "EMSI_CLI", "EMSI_ICI", "EMSI_ISI",
    "EMSI_HBT", "EMSI_DAT", "EMSI_ACK", "EMSI_NAK",
};
// Holds for every name in the table; the decoder cuts the line at this fixed width.
constexpr std::size_t kNameLength = 8;

char UpperHexDigit(unsigned v) { return "0123456789ABCDEF"[v & 0xF]; }

// Zero-padded on the left, low digits kept: Hex(187, 4) gives "00BB". Digits that do not fit are
// lost, so DataPacket checks the size first.
std::string Hex(uint32_t value, int digits) {
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = UpperHexDigit(value);
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of exactly digits hex characters, case-insensitive.
std::optional<uint32_t> ParseHex(std::string_view text, std::size_t digits) {
    // Longer text is accepted and only its front is read; callers that need the number to end the
    // line check the size themselves.
    if (text.size() < digits) return std::nullopt;
    uint32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        int v = HexValue(text[i]);
        if (v < 0) return std::nullopt;
        value = (value << 4) | static_cast<uint32_t>(v);
    }
    return value;
}

// The casts to unsigned char matter: toupper is undefined for negative values, which a plain char
// from the line can hold.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// This choice sets both the CRC routine and the number of CRC digits (8 or 4), for building and
// for decoding alike, so the two directions stay in step.
bool HasCrc32(EmsiType type) { return type == EmsiType::Ici || type == EmsiType::Isi; }
bool HasData(EmsiType type) { return type == EmsiType::Dat || HasCrc32(type); }

// The unquoted value of a field from just after its opening bracket; `end` is set past
// the closing one. nullopt when the field is not closed.
std::optional<std::string> ReadValue(std::string_view data, std::size_t& pos, char close) {
    std::string value;
    while (pos < data.size()) {
        char c = data[pos];
        if (c == close) {
            // Two closing brackets in a row stand for one inside the value: with close = ']' the
            // text "a]]b]" yields "a]b".
            if (pos + 1 < data.size() && data[pos + 1] == close) {
                value += close;
                pos += 2;
                continue;
            }
            ++pos;
            return value;
        }
        // A backslash without two hex digits after it is kept as an ordinary character. An escaped
        // closing bracket such as "\5D" never ends the field, because the bracket test looks at
        // the raw character.
        if (c == '\\' && pos + 2 < data.size() && HexValue(data[pos + 1]) >= 0 &&
            HexValue(data[pos + 2]) >= 0) {
            value += static_cast<char>(HexValue(data[pos + 1]) * 16 + HexValue(data[pos + 2]));
            pos += 3;
            continue;
        }
        value += c;
        ++pos;
    }
    return std::nullopt;
}

std::string Bracket(std::string_view value, std::size_t maxChars) {
    return "[" + QuoteValue(value, ']', maxChars) + "]";
}
std::string Brace(std::string_view value, std::size_t maxChars) {
    return "{" + QuoteValue(value, '}', maxChars) + "}";
}

}  // namespace

std::string_view EmsiTypeName(EmsiType type) {
    int code = static_cast<int>(type);
    if (code < 0 || code >= static_cast<int>(kTypeNames.size())) return {};
    return kTypeNames[static_cast<std::size_t>(code)];
}

uint16_t EmsiCrc16(std::string_view text) {
    uint16_t crc = 0;
    for (char c : text) crc = transfer::Crc16Step(crc, static_cast<uint8_t>(c));
    return crc;
}

uint32_t EmsiCrc32(std::string_view text) {
    uint32_t crc = transfer::kCrc32Initial;
    for (char c : text) crc = transfer::Crc32Step(crc, static_cast<uint8_t>(c));
    return crc;
}

std::string ShortPacket(EmsiType type) {
    std::string_view name = EmsiTypeName(type);
    return "**" + std::string(name) + Hex(EmsiCrc16(name), 4) + "\r";
}

std::string DataPacket(EmsiType type, std::string_view data) {
    // The length field has four hex digits, so 65535 is the largest size it can carry. The field
    // builders stay far below that even when every character is escaped.
    if (data.size() > 0xFFFF) return {};
    std::string body = std::string(EmsiTypeName(type)) + Hex(static_cast<uint32_t>(data.size()), 4);
    body += data;
    // The CRC covers the name, the length digits and the data, but neither the leading stars nor
    // the CR. DecodePacketLine must cover the same span.
    std::string crc = HasCrc32(type) ? Hex(EmsiCrc32(body), 8) : Hex(EmsiCrc16(body), 4);
    return "**" + body + crc + "\r";
}

std::string ClientIdentification() { return ShortPacket(EmsiType::Cli) + "\x1b,\x1bOrvane1.0"; }

// The limit counts characters of the source, so the result can be up to three times as long: a CR
// becomes "\0D". Cutting before quoting means an escape or a doubled bracket is never split.
std::string QuoteValue(std::string_view value, char close, std::size_t maxChars) {
    std::string out;
    for (std::size_t i = 0; i < value.size() && i < maxChars; ++i) {
        auto c = static_cast<unsigned char>(value[i]);
        if (c < 0x20 || c > 0x7E || c == '\\') {
            out += '\\';
            out += UpperHexDigit(c >> 4);
            out += UpperHexDigit(c);
        } else {
            out += static_cast<char>(c);
            if (c == static_cast<unsigned char>(close)) out += static_cast<char>(c);
        }
    }
    return out;
}

std::optional<EmsiPacket> EmsiReader::Feed(uint8_t byte, std::string& show) {
    // Counted before the state is looked at, so an ESC inside a packet line counts too.
    if (byte == 0x1B) ++m_escapes;
    switch (m_state) {
        case State::Text:
            if (byte == '*')
                m_state = State::Star;
            else
                show += static_cast<char>(byte);
            return std::nullopt;
        case State::Star:
            if (byte == '*') {
                m_state = State::Line;
                m_line.clear();
            } else {
                // A lone star is dropped and the byte after it shown. That byte may be a CR, which
                // is plain text here and ends no packet.
                m_state = State::Text;
                show += static_cast<char>(byte);
            }
            return std::nullopt;
        case State::Line:
            if (byte == '\r') {
                m_state = State::Text;
                return Finish();
            }
            // More stars before the name are one start; a "*" among the first characters
            // starts over, so a packet broken off by another's start is still read.
            if (byte == '*' && m_line.empty()) return std::nullopt;
            // In "**EMSI_**EMSI_INQC816" the third star comes after 5 characters, so the reader
            // goes back to Star and the next star clears the line. From the tenth character on a
            // star is kept as data, since field values may contain one.
            if (byte == '*' && m_line.size() < kNameWindow) {
                m_state = State::Star;
                return std::nullopt;
            }
            // A line of exactly kMaxPacketLine characters can still finish; one more byte discards
            // everything up to the CR, which bounds the memory a peer can make us use.
            if (m_line.size() >= kMaxPacketLine) {
                m_state = State::Overlong;
                return std::nullopt;
            }
            m_line += static_cast<char>(byte);
            return std::nullopt;
        case State::Overlong:
            if (byte == '\r') {
                m_state = State::Text;
                // Reported rather than swallowed, so the owner learns that something arrived. It
                // differs from a line without a known name, which DecodePacketLine returns as
                // Unknown with valid true.
                return EmsiPacket{.type = EmsiType::Unknown, .valid = false, .data = {}};
            }
            return std::nullopt;
    }
    return std::nullopt;
}

void EmsiReader::Reset() {
    m_state = State::Text;
    m_line.clear();
}

EmsiPacket EmsiReader::Finish() const { return DecodePacketLine(m_line); }

EmsiPacket DecodePacketLine(std::string_view line) {
    std::string_view window = line.substr(0, kNameWindow);
    for (std::size_t code = 0; code < kTypeNames.size(); ++code) {
        std::string_view name = kTypeNames[code];
        // With a window of 10 and names of 8 the name may start at offset 0, 1 or 2. Writing the
        // test as a sum keeps a line shorter than a name from wrapping the unsigned arithmetic.
        for (std::size_t at = 0; at + kNameLength <= window.size(); ++at) {
            if (!EqualNoCase(window.substr(at, kNameLength), name)) continue;
            auto type = static_cast<EmsiType>(code);
            std::string_view packet = line.substr(at);
            EmsiPacket out{.type = type, .valid = false, .data = {}};
            std::string_view rest = packet.substr(kNameLength);
            if (!HasData(type)) {
                auto crc = ParseHex(rest, 4);
                // The CRC is taken over the name as received, not the table's spelling, so a
                // lower-case name needs the CRC of its lower-case text. Nothing may follow the
                // four digits.
                out.valid =
                    crc && rest.size() == 4 && *crc == EmsiCrc16(packet.substr(0, kNameLength));
                return out;
            }
            auto length = ParseHex(rest, 4);
            std::size_t crcDigits = HasCrc32(type) ? 8 : 4;
            if (!length || rest.size() < 4 + *length) {
                // A truncated packet keeps what did arrive but stays invalid. The min is needed
                // because substr throws when the start lies past the end, as it would with fewer
                // than four characters left.
                out.data = std::string(rest.substr(std::min<std::size_t>(4, rest.size())));
                return out;
            }
            out.data = std::string(rest.substr(4, *length));
            std::string_view tail = rest.substr(4 + *length);
            // For a length of 00BB this is 8 + 4 + 187 = 199 characters.
            std::string_view covered = packet.substr(0, kNameLength + 4 + *length);
            auto crc = ParseHex(tail, crcDigits);
            if (!crc || tail.size() != crcDigits) return out;
            if (HasCrc32(type)) {
                uint32_t reg = EmsiCrc32(covered);
                // The peer may send the register as it stands or inverted; both forms are taken,
                // for ICI as well as ISI.
                out.valid = *crc == reg || *crc == ~reg;
            } else {
                out.valid = *crc == EmsiCrc16(covered);
            }
            return out;
        }
    }
    return EmsiPacket{};
}

// Each pass starts on an opening brace and leaves pos just past the matching close.
// "{IDENT}{[A][B]}" gives a field with value "IDENT" and one with brackets A and B and an empty
// value. Empty input gives an empty list, not nullopt, so callers check the count.
std::optional<std::vector<EmsiField>> SplitFields(std::string_view data) {
    std::vector<EmsiField> fields;
    std::size_t pos = 0;
    while (pos < data.size()) {
        if (data[pos] != '{') return std::nullopt;
        ++pos;
        EmsiField field;
        // A first character '[' decides for bracket fields; from there only further bracket fields
        // and the closing brace are accepted, so "{[A]b}" fails the whole split.
        if (pos < data.size() && data[pos] == '[') {
            while (pos < data.size() && data[pos] == '[') {
                ++pos;
                auto value = ReadValue(data, pos, ']');
                if (!value) return std::nullopt;
                field.brackets.push_back(std::move(*value));
            }
            if (pos >= data.size() || data[pos] != '}') return std::nullopt;
            ++pos;
        } else {
            auto value = ReadValue(data, pos, '}');
            if (!value) return std::nullopt;
            field.value = std::move(*value);
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

std::optional<EmsiDat> ParseEmsiDat(std::string_view data) {
    auto fields = SplitFields(data);
    // The fixed fields are read by position, 0 to 8, and extensions start at 9; fewer fields
    // reject the packet.
    constexpr std::size_t kFixed = 9;
    if (!fields || fields->size() < kFixed || !EqualNoCase((*fields)[0].value, "EMSI"))
        return std::nullopt;
    const auto& f = *fields;
    EmsiDat dat;
    std::string_view list = f[1].value;
    while (!list.empty()) {
        std::size_t space = list.find(' ');
        std::string_view one = list.substr(0, space);
        // Skipping empty pieces lets repeated, leading or trailing spaces pass without creating
        // blank addresses.
        if (!one.empty()) dat.addresses.emplace_back(one);
        if (space == std::string_view::npos) break;
        list.remove_prefix(space + 1);
    }
    dat.password = f[2].value;
    dat.linkCodes = f[3].value;
    dat.compatibility = f[4].value;
    dat.productCode = f[5].value;
    dat.mailerName = f[6].value;
    dat.mailerVersion = f[7].value;
    dat.serial = f[8].value;
    // Extensions come as name/data pairs in any order.
    for (std::size_t i = kFixed; i + 1 < f.size(); i += 2) {
        dat.extensions.emplace_back(f[i].value, f[i + 1]);
        if (!EqualNoCase(f[i].value, "IDENT")) continue;
        const auto& b = f[i + 1].brackets;
        std::string* targets[] = {&dat.systemName, &dat.city, &dat.sysop,
                                  &dat.phone,      &dat.baud, &dat.flags};
        // Brackets are assigned by position. Missing ones leave their member empty and extra ones
        // are reachable only through `extensions`.
        for (std::size_t k = 0; k < std::size(targets) && k < b.size(); ++k) *targets[k] = b[k];
    }
    return dat;
}

std::optional<EmsiIsi> ParseEmsiIsi(std::string_view data) {
    auto fields = SplitFields(data);
    if (!fields || fields->size() < 4) return std::nullopt;
    const auto& f = *fields;
    return EmsiIsi{.software = f[0].value,
                   .systemName = f[1].value,
                   .location = f[2].value,
                   .sysop = f[3].value};
}

// Compares whole entries without trimming: for "ZMO" in "ZAP,ZMO" it tests "ZAP", removes four
// characters and then matches "ZMO".
bool ListHasCode(std::string_view list, std::string_view code) {
    while (true) {
        std::size_t comma = list.find(',');
        if (EqualNoCase(list.substr(0, comma), code)) return true;
        if (comma == std::string_view::npos) return false;
        list.remove_prefix(comma + 1);
    }
}

bool SessionPasswordMatches(std::string_view expected, std::string_view received) {
    return expected.empty() || EqualNoCase(expected, received);
}

std::string EmsiDatFields(const OurEmsiData& ours) {
    constexpr std::size_t kMax = 47;
    // The addresses travel in one field, so the 47-character limit applies to the joined list and
    // not to each address.
    std::string addresses = ours.address;
    if (!ours.aka1.empty()) addresses += " " + ours.aka1;
    if (!ours.aka2.empty()) addresses += " " + ours.aka2;
    std::string out =
        "{EMSI}" + Brace(addresses, kMax) +
        (ours.refusing ? "{BAD_PASSWORD}{8N1,HAT}" : Brace(ours.password, kMax) + "{8N1}") +
        "{ZAP,ZMO}{}{Orvane for Windows}{1.0}{00000}{IDENT}{";
    // The order must match the targets in ParseEmsiDat, as the bracket fields carry no names.
    for (const std::string* v :
         {&ours.systemName, &ours.location, &ours.sysop, &ours.phone, &ours.baud, &ours.flags})
        out += Bracket(*v, kMax);
    return out + "}";
}

// The fields are told apart by position alone, so an empty value still sends "{}" and the two
// constant empty fields must stay in place.
std::string EmsiIciFields(const IemsiLoginData& login) {
    constexpr std::size_t kMax = 32;
    std::string out;
    for (const std::string* v : {&login.name, &login.alias, &login.location, &login.dataPhone,
                                 &login.voicePhone, &login.password})
        out += Brace(*v, kMax);
    out += "{}";
    for (const std::string* v :
         {&login.terminal, &login.protocols, &login.capabilities, &login.requests, &login.software})
        out += Brace(*v, kMax);
    return out + "{}";
}

}  // namespace ov::emsi
