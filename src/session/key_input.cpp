/*
 * Turns key presses into text for the line and reads the key tables that translate them. Key table
 * source text is parsed into entries, encoded to a binary file image and decoded again into the
 * one loaded table, which is mirrored in the parameter record. A key event first records the key
 * and marks it unhandled; a table match, a function key macro or the plain typed byte then clears
 * that mark. Table texts and typed bytes wait in the run state's key queue until SendQueuedKeys
 * sends them, while macros go straight to their hook.
 */
#include "session/key_input.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "config/parameter_record.h"
#include "platform/dos_file.h"
#include "platform/installed.h"
#include "platform/message_box.h"
#include "serial/serial_channel.h"
#include "session/main_loop.h"
#include "session/run_state.h"

namespace ov::session {

using config::Prm;
namespace fld = config::fld;

namespace {

KeyboardState& K() { return platform::Installed<KeyboardState>::Get(); }

constexpr size_t kFolderLimit = 128;
// The largest file worth reading: header, a name as long as its length byte allows, and one full
// block of entries.
constexpr size_t kLongestFile = kKeyTableHeaderSize + 255 + kKeyTableBlockSize;
// While the record's host state byte holds this value, typed characters go to the host hook
// instead of the send queue.
constexpr int kHostLocalKeyState = 3;

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Calls visit(code, text) for each entry the walk reaches; visit returns true to stop.
template <typename Visit>
void WalkEntries(const KeyTableImage& t, Visit visit) {
    // An entry is a code word with the low byte first, a length byte, then the text. The count
    // comes from the file, so each header and text is also checked against entryBytes; an entry
    // that would run past the end stops the walk. The views handed to visit point into the table
    // and last only as long as it does.
    size_t at = 0;
    for (uint16_t i = 0; i < t.count; ++i) {
        if (at + kKeyEntryHeaderSize > t.entryBytes) return;
        const uint16_t code = Word(&t.entries[at]);
        const size_t length = t.entries[at + 2];
        const size_t text = at + kKeyEntryHeaderSize;
        if (text + length > t.entryBytes) return;
        std::string_view s(reinterpret_cast<const char*>(&t.entries[text]), length);
        if (visit(code, s)) return;
        at = text + length;
    }
}

struct NamedKey {
    std::string_view name;
    uint16_t code;
};
constexpr NamedKey kNamedKeys[] = {
    {"Backspace", 8}, {"Tab", 9},       {"Enter", 13}, {"Escape", 27}, {"Space", 32},
    {"PageUp", 33},   {"PageDown", 34}, {"End", 35},   {"Home", 36},   {"Left", 37},
    {"Up", 38},       {"Right", 39},    {"Down", 40},  {"Insert", 45}, {"Delete", 46},
};

// Decodes the text of a source line: a doubled backslash gives one backslash, and \xHH with
// exactly two hex digits gives that byte, so \x0D becomes 13. Any other backslash sequence is
// refused, as is a decoded text over 255 bytes, the most an entry's length byte can hold. After a
// refusal out may hold part of the text.
bool ParseText(std::string_view in, std::string* out) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out->push_back(in[i]);
            continue;
        }
        if (i + 1 < in.size() && in[i + 1] == '\\') {
            out->push_back('\\');
            ++i;
            continue;
        }
        if (i + 3 >= in.size() || in[i + 1] != 'x') return false;
        unsigned value = 0;
        auto [end, ec] = std::from_chars(in.data() + i + 2, in.data() + i + 4, value, 16);
        if (ec != std::errc() || end != in.data() + i + 4) return false;
        out->push_back(static_cast<char>(value));
        // Skips x and both digits; the loop's own step passes the fourth character.
        i += 3;
    }
    return out->size() <= 255;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// An empty folder gives the bare file name, with no separator put in front.
std::string KeyTablePath(std::string_view fileName) {
    std::string path = Prm().Text(fld::kKeyTableFolder);
    if (path.size() > kFolderLimit) path.resize(kFolderLimit);
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += fileName;
    return path;
}

// Must follow each change of the table or its loaded flag: the record holds copies of the count
// and name and a raw pointer to the entries, which would otherwise describe the previous table.
void NoteTableInRecord(KeyboardState& k) {
    auto& prm = Prm();
    prm.SetWord(fld::kKeyTableEntryCount, k.tableLoaded ? k.table.count : 0);
    prm.SetByte(fld::kKeyTableNameLength, k.tableLoaded ? k.table.nameLength : 0);
    prm.SetText(fld::kKeyTableName, k.tableLoaded ? k.table.name : "");
    config::Refs().keyTable = k.tableLoaded ? k.table.entries.data() : nullptr;
}

}  // namespace

KeyTableImage DecodeKeyTable(std::span<const uint8_t> file) {
    KeyTableImage t;
    if (file.size() >= 2) t.count = Word(file.data());
    if (file.size() >= 3) t.nameLength = file[2];
    const size_t nameStart = std::min(file.size(), kKeyTableHeaderSize);
    // The entries start after the full stored name, even when only kKeyTableNameLimit bytes of it
    // are kept. Clamping to the file size makes a short file give an empty name or no entries
    // instead of a read past its end.
    const size_t nameEnd = std::min(file.size(), kKeyTableHeaderSize + t.nameLength);
    const size_t kept = std::min(nameEnd - nameStart, kKeyTableNameLimit);
    t.name.assign(reinterpret_cast<const char*>(file.data() + nameStart), kept);
    t.entryBytes = std::min(file.size() - nameEnd, kKeyTableBlockSize);
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(nameEnd), t.entryBytes,
                t.entries.begin());
    return t;
}

// Writes the layout DecodeKeyTable reads. Names and texts are cut at 255 bytes to fit their length
// byte. Key 13 with the text "AB" becomes 0D 00 02 41 42.
std::vector<uint8_t> EncodeKeyTable(std::string_view name, const std::vector<KeyEntry>& entries) {
    std::vector<uint8_t> out;
    const auto count = static_cast<uint16_t>(std::min<size_t>(entries.size(), 0xFFFF));
    out.push_back(static_cast<uint8_t>(count));
    out.push_back(static_cast<uint8_t>(count >> 8));
    name = name.substr(0, 255);
    out.push_back(static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    for (const KeyEntry& e : entries) {
        std::string_view text = std::string_view(e.text).substr(0, 255);
        out.push_back(static_cast<uint8_t>(e.code));
        out.push_back(static_cast<uint8_t>(e.code >> 8));
        out.push_back(static_cast<uint8_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }
    return out;
}

std::vector<KeyEntry> KeyTableEntries(const KeyTableImage& table) {
    std::vector<KeyEntry> out;
    WalkEntries(table, [&](uint16_t code, std::string_view text) {
        out.push_back({code, std::string(text)});
        return false;
    });
    return out;
}

// The first entry with the code wins over later duplicates. An entry with empty text still counts
// as found, so such a key is swallowed by TranslateKey. The view points into the table's own
// bytes.
std::optional<std::string_view> FindKeyEntry(const KeyTableImage& table, uint16_t code) {
    std::optional<std::string_view> found;
    WalkEntries(table, [&](uint16_t c, std::string_view text) {
        if (c == code) found = text;
        return found.has_value();
    });
    return found;
}

// Tries the exact, case-sensitive names, then F1 to F12, then a decimal code up to 65535. A bare
// digit is therefore a code and not a character: "9" means code 9, the same as "Tab". "F13" fails
// both number checks and gives nothing.
std::optional<uint16_t> VirtualKeyNamed(std::string_view name) {
    for (const NamedKey& k : kNamedKeys)
        if (k.name == name) return k.code;
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int n = 0;
        auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
        if (ec == std::errc() && end == name.data() + name.size() && n >= 1 && n <= 12)
            return static_cast<uint16_t>(vk::kF1 + n - 1);
    }
    unsigned code = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), code);
    if (ec == std::errc() && end == name.data() + name.size() && code <= 0xFFFF)
        return static_cast<uint16_t>(code);
    return std::nullopt;
}

bool ParseKeyTableSource(std::string_view source, std::string* name, std::vector<KeyEntry>* entries,
                         std::string* error) {
    name->clear();
    entries->clear();
    int lineNumber = 0;
    while (!source.empty()) {
        size_t eol = source.find('\n');
        // Trimming also drops the carriage return of a CR LF line end. Spaces at either end of a
        // text are lost too, so they have to be written as \x20.
        std::string_view line = Trim(source.substr(0, eol));
        source.remove_prefix(eol == std::string_view::npos ? source.size() : eol + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        size_t gap = line.find_first_of(" \t");
        std::string_view key = line.substr(0, gap);
        std::string_view rest =
            gap == std::string_view::npos ? std::string_view() : Trim(line.substr(gap));
        std::string text;
        if (!ParseText(rest, &text)) {
            *error = "line " + std::to_string(lineNumber) + ": bad text";
            return false;
        }
        if (key == "name") {
            *name = text;
            continue;
        }
        std::optional<uint16_t> code = VirtualKeyNamed(key);
        if (!code) {
            *error = "line " + std::to_string(lineNumber) + ": unknown key " + std::string(key);
            return false;
        }
        // Duplicates are kept in source order. After an error the entries of the earlier lines
        // remain in the vector.
        entries->push_back({*code, text});
    }
    return true;
}

int LoadKeyTable(std::string_view fileName) {
    KeyboardState& k = K();
    // The old table is dropped and the record updated before the file is opened, so a failed load
    // leaves no table rather than the previous one.
    k.table = {};
    k.tableLoaded = false;
    NoteTableInRecord(k);
    const std::string path = KeyTablePath(fileName);
    // Read only: the table is never written, and an installed suite may be read-only.
    int handle = platform::DosOpen(path, platform::DosAccess::Read);
    if (handle < 0) {
        platform::ShowMessageBox(kKeyTableErrorCaption,
                                 std::string(kKeyTableOpenError) + " " + path,
                                 platform::BoxIcon::Stop);
        return 0;
    }
    std::vector<uint8_t> bytes(kLongestFile);
    size_t got = 0;
    // A read may return fewer bytes than asked for, so reading goes on until the buffer is full or
    // a read returns nothing or an error; what arrived by then is decoded.
    while (got < bytes.size()) {
        int n = platform::DosRead(handle, bytes.data() + got, static_cast<int>(bytes.size() - got));
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    platform::DosClose(handle);
    k.table = DecodeKeyTable(std::span<const uint8_t>(bytes.data(), got));
    k.tableLoaded = true;
    NoteTableInRecord(k);
    return 1;
}

void ReleaseKeyTable() {
    KeyboardState& k = K();
    k.table = {};
    k.tableLoaded = false;
    NoteTableInRecord(k);
}

// Returns 0 when the table supplied a text, else the code for the caller to handle further. The
// text is queued as command text, which SendQueuedKeys hands to the modem string hook instead of
// sending it byte for byte.
int TranslateKey(uint16_t code) {
    KeyboardState& k = K();
    RunState& st = State();
    if (!k.tableLoaded || k.table.count == 0) return code;
    if (std::optional<std::string_view> text = FindKeyEntry(k.table, code)) {
        st.keyQueue.push_back({.text = std::string(*text), .commandText = true});
        k.keyUnhandled = false;
        return 0;
    }
    return code;
}

// With several modifiers held, Shift wins over Ctrl and Ctrl over Alt.
int FunctionKeySet(KeyModifiers held) {
    if (held.shift) return 3;
    if (held.ctrl) return 2;
    if (held.alt) return 1;
    return 0;
}

int RunFunctionKeyMacro(KeyModifiers held) {
    KeyboardState& k = K();
    if (k.lastKey < vk::kF1 || k.lastKey > vk::kF12) return 1;
    const int key = k.lastKey - vk::kF1;
    // The macros lie in four sets of twelve, 128 bytes each. Ctrl+F3 is set 2, key 2, so index 26
    // at byte offset 3328 from the first macro.
    const auto index = static_cast<uint32_t>(FunctionKeySet(held) * 12 + key);
    const std::string text = Prm().Text(config::Field{fld::kFKeyMacros.offset + index * 128, 128});
    if (Hooks().runMacro) Hooks().runMacro(text);
    k.keyUnhandled = false;
    return 0;
}

void SendTypedKey() {
    KeyboardState& k = K();
    k.keyUnhandled = false;
    // A code with a zero low byte goes out as two bytes, the zero and then the high byte: 0x3B00
    // is sent as 00 3B. Otherwise only the low byte is sent. The explicit length keeps the leading
    // zero in the string.
    const char bytes[2] = {static_cast<char>(k.lastKey & 0xFF), static_cast<char>(k.lastKey >> 8)};
    State().keyQueue.push_back({.text = std::string(bytes, bytes[0] == 0 ? 2 : 1)});
}

void SendQueuedKeys() {
    std::deque<QueuedKey>& queue = State().keyQueue;
    // Taken off the queue before it goes out: a pause in a text lets the windows run, and
    // a key handled meanwhile joins the queue behind it.
    while (!queue.empty()) {
        QueuedKey key = std::move(queue.front());
        queue.pop_front();
        if (!key.commandText)
            serial::SendBytes(key.text);
        else if (Hooks().sendModemString)
            Hooks().sendModemString(key.text);
    }
}

// Returns false only for Tab, which leaves the keyboard state untouched.
bool HandleKeyDown(uint16_t virtualKey, KeyModifiers held) {
    if (virtualKey == vk::kTab) return false;
    KeyboardState& k = K();
    k.keyUnhandled = true;
    k.lastKey = virtualKey;
    // A local host session has nobody on the line: the key table's sequences for the
    // far end stay home; the function keys' macros still run.
    if (Prm().Byte(fld::kHostState) == kHostLocalKeyState) {
        RunFunctionKeyMacro(held);
        return true;
    }
    // The table comes first, so an entry for a function key replaces that key's macro.
    if (TranslateKey(virtualKey) != 0) RunFunctionKeyMacro(held);
    return true;
}

void HandleCharacter(uint16_t code, KeyModifiers held) {
    KeyboardState& k = K();
    k.keyUnhandled = true;
    k.lastKey = code;
    if (Prm().Byte(fld::kHostState) == kHostLocalKeyState) {
        Prm().SetWord(fld::kHostLocalKey, code);
        if (Hooks().hostLocalKey) Hooks().hostLocalKey(code);
        return;
    }
    // Characters below '0' bypass the table because they share numbers with the named keys: '.' is
    // 46, the code of Delete, and would otherwise send that key's text.
    if (held.shift || code < '0') {
        SendTypedKey();
        return;
    }
    TranslateKey(code);
    // TranslateKey clears the mark only on a match, so a character is sent either as its table
    // text or as typed, not both.
    if (k.keyUnhandled) SendTypedKey();
}

}  // namespace ov::session
