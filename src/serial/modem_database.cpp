/*
 * Turns the text of a modem list into records and moves a picked record through the parameter
 * record in two steps. Loading reads a bounded piece of the file, and parsing upper-cases it,
 * narrows it to the record list and walks that line by line, with a separator closing one record
 * and starting the next. StorePortProfile writes a record into the profile of one port, and
 * ApplyPortProfile later copies that profile into the live modem strings. The parameter record is
 * the only state the two share, so a stored pick has no effect on the live strings until it is
 * applied.
 */
#include "serial/modem_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <array>
#include <optional>

#include "config/parameter_fields.h"
#include "platform/dos_path.h"
#include "platform/program_folder.h"
#include "ui/text_util.h"

namespace ov::serial {

namespace {

namespace fld = config::fld;
using config::Field;

// The markers and the keywords below are compared after the text was upper-cased, so they must be
// written in capitals here to match at all.
constexpr std::string_view kBegin = "<-BEGIN->";
constexpr std::string_view kEnd = "<-END->";
constexpr std::string_view kSeparator = "---";

// Offsets inside a 1,360-byte profile, the layout of the live modem block.
constexpr uint32_t kProfileName = 0;
// Each string has a slot of 80 bytes, so these offsets are multiples of 80. The gaps, such as 240
// to 399 between Init 1 and the dial prefix, are slots a database record has no value for.
constexpr uint32_t kProfileSetup = 80;
constexpr uint32_t kProfileInit1 = 160;
constexpr uint32_t kProfileDialPrefix = 400;
constexpr uint32_t kProfileAnswer = 560;
constexpr uint32_t kProfileHostInit1 = 1040;

struct Keyword {
    std::string_view word;
    std::string ModemRecord::*field;
};
// The position in this table is also the index into the "seen" flags, which take their size from
// it, so a new keyword needs only a new entry and a member to point at.
constexpr std::array<Keyword, 5> kKeywords{{{"SETUP", &ModemRecord::setup},
                                            {"INIT", &ModemRecord::init},
                                            {"HOSTINIT", &ModemRecord::hostInit},
                                            {"DIAL", &ModemRecord::dial},
                                            {"ANSWER", &ModemRecord::answer}}};

std::string Bounded(std::string_view text) { return std::string(text.substr(0, kModemStringSize)); }

// The part of the text that holds the record list: from the first "---" after the
// (second) start marker up to the end marker.
std::string_view RecordList(std::string_view text) {
    // Stepping one character past a marker is enough to keep the next search from finding the same
    // one again. Without a marker the search for the separator starts at the beginning of the
    // text.
    size_t from = 0;
    if (size_t begin = text.find(kBegin); begin != std::string_view::npos) {
        from = begin + 1;
        if (size_t second = text.find(kBegin, from); second != std::string_view::npos)
            from = second + 1;
    }
    const size_t list = text.find(kSeparator, from);
    if (list == std::string_view::npos) return {};
    std::string_view rest = text.substr(list);
    // When the end marker is absent, find gives npos and substr keeps everything to the end of the
    // text.
    return rest.substr(0, rest.find(kEnd));
}

// Splits without copying: the views point into the caller's text, which must outlive them.
// "A\r\nB" gives "A" and "B", or only "A" with dropLast, since that flag concerns just a last
// piece with no line feed.
std::vector<std::string_view> Lines(std::string_view text, bool dropLast) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        if (eol == std::string_view::npos) {
            if (!dropLast) lines.push_back(text);
            break;
        }
        std::string_view line = text.substr(0, eol);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(eol + 1);
    }
    return lines;
}

bool IsSeparator(std::string_view line) { return ui::TrimRight(line) == kSeparator; }

// The first line of a keyword settles it even when it has no value, because the flag is set before
// the value is looked at. A line that starts with a blank has an empty first word and matches
// nothing.
void TakeKeywordLine(std::string_view line, ModemRecord& record,
                     std::array<bool, kKeywords.size()>& seen) {
    const size_t wordEnd = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, wordEnd);
    for (size_t k = 0; k < kKeywords.size(); ++k) {
        if (word != kKeywords[k].word || seen[k]) continue;
        seen[k] = true;
        const std::string_view value =
            wordEnd == std::string_view::npos ? std::string_view() : line.substr(wordEnd);
        // For "INIT  AT&C1&D2" the value begins as "  AT&C1&D2", start is 2 and "AT&C1&D2" is
        // stored.
        const size_t start = value.find_first_not_of(" \t");
        record.*kKeywords[k].field =
            start == std::string_view::npos ? std::string() : Bounded(value.substr(start));
    }
}

bool IsEmpty(const ModemRecord& r) {
    return r.name.empty() && r.setup.empty() && r.init.empty() && r.hostInit.empty() &&
           r.dial.empty() && r.answer.empty();
}

// Does no range check on the port; both callers reject anything outside 0..3 before they get here.
Field ProfileField(int port, uint32_t at) {
    return {fld::kPortModemProfiles[static_cast<uint32_t>(port)].offset + at, kModemStringSize};
}

}  // namespace

ModemDatabase ParseModemDatabase(std::string_view bytes) {
    ModemDatabase db;
    db.fileSize = bytes.size();
    db.cut = bytes.size() > kModemDatabaseLimit;
    std::string_view read = bytes.substr(0, kModemDatabaseLimit);
    // The text ends at the first NUL, while fileSize and cut above still describe the bytes as
    // they were passed in.
    read = read.substr(0, read.find('\0'));
    const std::string text = ui::StrUpper(read);

    const std::string_view list = RecordList(text);
    // A list the limit cut in the middle of a line loses that line; one that ends at
    // the end marker keeps every line.
    const bool cutInLine = db.cut && list.data() + list.size() == text.data() + text.size();
    // Stays empty until the first separator, so lines ahead of it belong to no record and are
    // skipped.
    std::optional<ModemRecord> current;
    std::array<bool, kKeywords.size()> seen{};
    bool nameLine = false;
    auto finish = [&] {
        if (current && !IsEmpty(*current)) db.records.push_back(std::move(*current));
        current.reset();
    };
    // The line after a separator is taken as the name whatever it holds: "---" followed by "SETUP
    // ATZ" makes a modem named "SETUP ATZ". The separator test comes first, so two separators in a
    // row yield an empty record, which finish drops.
    for (std::string_view line : Lines(list, cutInLine)) {
        if (IsSeparator(line)) {
            finish();
            current.emplace();
            seen = {};
            nameLine = true;
        } else if (current && nameLine) {
            current->name = Bounded(ui::TrimLeft(line));
            nameLine = false;
        } else if (current) {
            TakeKeywordLine(line, *current, seen);
        }
    }
    // No separator follows the last record, so it has to be closed here.
    finish();
    return db;
}

std::string FindModemDatabase() { return platform::FindShippedFile(kModemDatabaseName); }

int LoadModemDatabase(ModemDatabase& database, const std::string& path) {
    const std::string file = path.empty() ? FindModemDatabase() : path;
    if (file.empty()) return 0;
    // Not blocking, and regular files only: a FIFO or a device named ORV.MDM is no
    // database.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    // One byte more than the limit tells a file that is longer.
    std::string bytes(kModemDatabaseLimit + 1, '\0');
    size_t got = 0;
    // A read may return less than was asked for, so reading goes on until the buffer is full or
    // nothing more comes; a read interrupted by a signal is repeated.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // The unused zero bytes must go before parsing, since the length of the buffer decides both
    // cut and fileSize.
    bytes.resize(got);
    database = ParseModemDatabase(bytes);
    // At most 30,721 bytes were read, so for a longer file the parser's count is too small and the
    // size from fstat replaces it.
    if (database.cut) database.fileSize = static_cast<size_t>(st.st_size);
    return 1;
}

void StorePortProfile(config::ParameterRecord& record, int port, const ModemRecord& modem) {
    if (port < 0 || port >= kProfilePorts) return;
    const Field profile = fld::kPortModemProfiles[static_cast<uint32_t>(port)];
    // Clearing the whole profile first keeps strings of the previous modem from surviving in slots
    // that are not written below.
    std::fill_n(record.At(profile.offset), profile.width, uint8_t{0});
    record.SetText(ProfileField(port, kProfileName), modem.name);
    record.SetText(ProfileField(port, kProfileSetup), modem.setup);
    record.SetText(ProfileField(port, kProfileInit1), modem.init);
    record.SetText(ProfileField(port, kProfileHostInit1), modem.hostInit);
    record.SetText(ProfileField(port, kProfileDialPrefix), modem.dial);
    record.SetText(ProfileField(port, kProfileAnswer), modem.answer);
}

void ApplyPortProfile(config::ParameterRecord& record, int port) {
    if (port < 0 || port >= kProfilePorts) return;
    record.SetText(fld::kModemName, record.Text(ProfileField(port, kProfileName)));
    const std::pair<uint32_t, Field> strings[] = {{kProfileSetup, fld::kModemSetup},
                                                  {kProfileInit1, fld::kModemInit1},
                                                  {kProfileHostInit1, fld::kModemHostInit1},
                                                  {kProfileDialPrefix, fld::kModemDialPrefix},
                                                  {kProfileAnswer, fld::kModemAnswer}};
    // An empty profile string leaves the live one alone, so a modem without a DIAL line keeps the
    // dial prefix already set.
    for (const auto& [at, live] : strings) {
        const std::string value = record.Text(ProfileField(port, at));
        if (!value.empty()) record.SetText(live, value);
    }
}

}  // namespace ov::serial
