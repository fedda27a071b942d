#pragma once
// Keyboard input of the terminal window: the key table (a .KTS file of key codes and
// replacement texts), function-key macros by modifier set, host mode's local key, and
// the order in which a key-down and a character are handled. Key codes are Windows
// virtual-key codes (key-down) and character codes (characters), so .KTS files written
// for the original platform work unchanged; the windowing layer maps its key events
// onto them (session/ui/key_events.h).
//
// .KTS layout, little-endian:
//   0      u16  entry count
//   2      u8   name length n
//   3      n    name (not terminated; the first 20 bytes are kept)
//   3 + n       entries, of which only the first 1,024 bytes are read:
//               u16 key code, u8 text length, text (modem-command notation)
// Example, a table "ANSI" with Up = ESC[A:
//   01 00 04 41 4E 53 49  26 00 04 5E 5B 5B 41

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov::session {

inline constexpr size_t kKeyTableBlockSize = 1024;
inline constexpr size_t kKeyTableNameLimit = 20;
inline constexpr size_t kKeyTableHeaderSize = 3;
inline constexpr size_t kKeyEntryHeaderSize = 3;  // key code and text length
inline constexpr const char* kDefaultKeyTableName = "ANSIBBS.KTS";
inline constexpr const char* kKeyTableErrorCaption = "VIDEIKEY File Error";
inline constexpr const char* kKeyTableOpenError = "Error opening";

// Windows virtual-key codes the keyboard handling names.
namespace vk {
inline constexpr uint16_t kTab = 9;
inline constexpr uint16_t kShift = 16;
inline constexpr uint16_t kControl = 17;
inline constexpr uint16_t kMenu = 18;  // Alt
inline constexpr uint16_t kEscape = 27;
inline constexpr uint16_t kF1 = 112;
inline constexpr uint16_t kF12 = 123;
}  // namespace vk

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// A .KTS file as read: the header, the kept name and the entry block.
struct KeyTableImage {
    uint16_t count = 0;      // as the file says; the walk may find fewer entries
    uint8_t nameLength = 0;  // as the file says
    std::string name;        // the first 20 bytes of the name (fewer if cut short)
    std::array<uint8_t, kKeyTableBlockSize> entries{};
    size_t entryBytes = 0;  // entry bytes the file held, at most the block size
};

struct KeyEntry {
    uint16_t code = 0;
    std::string text;
    friend bool operator==(const KeyEntry&, const KeyEntry&) = default;
};

// Reads a .KTS image; a short file gives what it holds (zeros for the rest).
KeyTableImage DecodeKeyTable(std::span<const uint8_t> file);
// The file for a name and entries (texts longer than 255 bytes are cut).
std::vector<uint8_t> EncodeKeyTable(std::string_view name, const std::vector<KeyEntry>& entries);

// The entries a lookup can find, in order: at most count of them, each lying wholly
// inside the bytes the block holds.
std::vector<KeyEntry> KeyTableEntries(const KeyTableImage& table);
// The text of the first entry for code, as the lookup finds it.
std::optional<std::string_view> FindKeyEntry(const KeyTableImage& table, uint16_t code);

// A key table source: one "name <text>" line and lines of "<key> <text>", where key is
// a virtual-key name (Up, Down, Left, Right, Home, End, Insert, Delete, PageUp,
// PageDown, F1..F12) or a decimal code and text is in the modem-command notation with
// \xHH for any byte and \\ for a backslash; "#" starts a comment line. Returns false
// with a message naming the line on a fault.
bool ParseKeyTableSource(std::string_view source, std::string* name, std::vector<KeyEntry>* entries,
                         std::string* error);
std::optional<uint16_t> VirtualKeyNamed(std::string_view name);

// The keyboard's state for the run (the program owns and installs it).
struct KeyboardState {
    static constexpr const char* kInstanceName = "keyboard state";

    KeyTableImage table;
    bool tableLoaded = false;
    uint16_t lastKey = 0;       // the key or character code being handled
    bool keyUnhandled = false;  // set when a key message starts, cleared when consumed
};

// Loads a key table from the VideoKey folder: 1 loaded, 0 not (a file that cannot be
// opened shows "Error opening <path>" in a stop box captioned "VIDEIKEY File Error"
// and leaves no table). The record's entry count, name length and name follow.
int LoadKeyTable(std::string_view fileName);
void ReleaseKeyTable();

// 0 when the loaded table has an entry for code (its text joins the key queue and the
// key is consumed); otherwise code, and nothing is queued.
int TranslateKey(uint16_t code);
// 0 when the last key is F1..F12 and its macro (set: Shift, else Ctrl, else Alt, else
// plain) went to the macro runner; 1 otherwise.
int RunFunctionKeyMacro(KeyModifiers held);
// The function-key macro set for the modifiers held: 3 Shift, 2 Ctrl, 1 Alt, 0 none.
int FunctionKeySet(KeyModifiers held);
// Queues the last key's low byte (and its high byte after a 0) as typed.
void SendTypedKey();
// The main loop's key step: sends the queued keys in order, typed bytes through
// SendBytes (the LF-after-CR option and the script recorder apply), key table texts
// through the modem-string sender.
void SendQueuedKeys();

// A key-down (or system key-down) of a virtual key: Tab is left alone (returns false);
// any other key is looked up in the key table, then tried as a function key. Nothing
// else is sent for a key-down.
bool HandleKeyDown(uint16_t virtualKey, KeyModifiers held);
// A character: host mode's local key while host mode waits for the operator; else
// sent as typed when Shift is held or the code is below "0", otherwise looked up in
// the key table first.
void HandleCharacter(uint16_t code, KeyModifiers held);

}  // namespace ov::session
