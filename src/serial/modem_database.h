#pragma once
// The modem database, ORV.MDM: a text file of modem records, each a name and up to
// five command strings, from which the user picks a modem instead of typing its
// strings. A pick is stored as the modem profile of a port (COM1..COM4) in the
// parameter record; opening that port applies the profile to the live modem strings.
//
//   any text                ignored
//   <-BEGIN->               start marker (a second one, when present, is the start)
//   any text                ignored up to the first "---"
//   ---                     before every record
//   USR Sportster 56K       the modem name
//   SETUP ATZ               keyword lines: SETUP, INIT, HOSTINIT, DIAL, ANSWER, the
//   INIT  AT&C1&D2          value being the rest of the line (leading blanks dropped)
//   <-END->                 everything from here on is ignored
//
// Only the first 30,720 bytes are read; the text is upper-cased when it is read. Lines
// end in CR LF or LF.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/parameter_record.h"

namespace ov::serial {

inline constexpr size_t kModemDatabaseLimit = 30720;
inline constexpr size_t kModemStringSize = 80;
inline constexpr int kProfilePorts = 4;
inline constexpr const char* kModemDatabaseName = "ORV.MDM";

struct ModemRecord {
    std::string name;  // at most 80 characters, like every string below
    std::string setup;
    std::string init;
    std::string hostInit;
    std::string dial;
    std::string answer;
};

struct ModemDatabase {
    std::vector<ModemRecord> records;  // in file order
    bool cut = false;                  // the file is longer than kModemDatabaseLimit
    size_t fileSize = 0;
};

// The records of a file's bytes (only the first kModemDatabaseLimit of them are
// looked at; a NUL byte ends the text). Records are split at lines that read "---"
// (trailing blanks allowed); a keyword counts only as the whole first word of its line
// ("INIT2" is not INIT), and the first line of a keyword in a record is the one used.
// Records without a name and without strings are left out, as is a line cut by the
// limit.
ModemDatabase ParseModemDatabase(std::string_view bytes);

// Where ORV.MDM is looked for: the working directory (the program folder) first, any
// letter case, then the installed data folder (platform::FindShippedFile). Empty when
// neither has it.
std::string FindModemDatabase();

// Reads the database file at path (FindModemDatabase() when empty): 1 loaded, 0 when
// there is no such file or it cannot be read.
int LoadModemDatabase(ModemDatabase& database, const std::string& path = {});

// Stores a record as the modem profile of port index 0..3: the whole profile is
// cleared, then the name and the five strings are written. Other ports: nothing.
void StorePortProfile(config::ParameterRecord& record, int port, const ModemRecord& modem);

// Copies the profile of port index 0..3 into the live modem strings: the name always
// (even when empty), Setup, Init 1, Host Init 1, the dial prefix and the answer string
// only when the profile's string is not empty. Other ports: nothing.
void ApplyPortProfile(config::ParameterRecord& record, int port);

}  // namespace ov::serial
