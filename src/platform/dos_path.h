#pragma once
// Path texts as the stored records and the users write them, mapped onto this system.
//
//   "C:\OV\PHONE\ORV.PHO"  -> <program dir>/PHONE/ORV.PHO   (the old base dir C:\OV)
//   "D:\GAMES\X.ZIP"       -> <program dir>/GAMES/X.ZIP     (any other drive path)
//   "\TEMP\A.TMP"          -> <program dir>/TEMP/A.TMP      (drive-less root path)
//   "phone\orv.pho"        -> phone/ORV.PHO relative to the current directory, with
//                             each component matched to an existing name ignoring case
//   "/home/u/x.cap"        -> unchanged apart from the case matching
//
// Both separators are accepted. Names that exist are found whatever their case; a
// name that does not exist keeps the spelling it was given (so a file created from it
// is written as spelled).

#include <string>
#include <string_view>

namespace ov::platform {

// The directory the program runs from (absolute). Until set it is the current
// directory at the first call.
void SetProgramDirectory(const std::string& dir);
const std::string& ProgramDirectory();

// The directory a copied-over configuration was made in, as it stood in the record
// ("C:\OV"); drive paths under it map to the program directory. Empty: none known.
void SetDosBaseDirectory(std::string_view dosDir);

// True when text starts with a drive letter and a colon ("C:", "c:\x").
bool HasDriveLetter(std::string_view text);

// The host path for a stored or typed path text (see the table above). Never fails;
// an empty text gives an empty path.
std::string ResolveDosPath(std::string_view text);

// The existing spelling of a host path, matching each component ignoring case where
// the exact name does not exist; components that match nothing stay as given.
std::string MatchExistingCase(const std::string& path);

// Reduces a name that came from outside (a received file name, a caller's input, a
// packet, an install script) to a plain file name safe to create in any directory:
// only its last component survives (directories, drive and "..", "/" or "\" dropped),
// control characters are removed, trailing dots and spaces are trimmed, device names
// (CON, NUL, AUX, PRN, CLOCK$, COM1..COM9, LPT1..LPT9, with or without an extension)
// get a leading "_", and the result is at most 255 bytes. Returns "" when nothing
// usable remains ("", ".", "..", "C:", "\").
std::string PlainFileName(std::string_view outside);

// dir + "/" + PlainFileName(outside), or "" when the name reduces to nothing.
std::string PathInside(const std::string& dir, std::string_view outside);

}  // namespace ov::platform
