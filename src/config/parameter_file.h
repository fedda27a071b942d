#pragma once
// OV.PRM: filling the parameter record with its defaults, creating the work folders,
// and loading and saving the record. The file is the 45,503-byte record image; its
// size is the only compatibility check.
//
// The image starts like this (a fresh file, little-endian):
//   00000000  00 00 00 00 01 00 00 00  bf b1 00 00 ff ff ff ff   ....  45503  -1
//   00000010  00 00 00 00 a3 07 00 00  00 00 00 00 4f 52 56 2e   ....  1955  ref "ORV."
// and ends with the trailing stamp a3 07 at 45501.

#include <functional>
#include <string>
#include <string_view>

#include "config/parameter_record.h"

namespace ov::config {

// LoadParameterFile results.
constexpr int kLoadFailed = 0;
constexpr int kLoadRenamedToOld = 1;
constexpr int kLoadOk = static_cast<int>(kRecordSize);

// The box start-up shows when the load answered kLoadRenamedToOld (information icon,
// no owner); it then loads once more.
inline constexpr std::string_view kIncompatibleText =
    "Configuration file is not compatible with this version. The original file has been "
    "renamed.";
inline constexpr std::string_view kIncompatibleCaption = "OV.PRM to OV.OLD";
// Start-up ends with this exit code when the second load fails.
constexpr int kLoadFailedExitCode = 18;

inline constexpr std::string_view kParameterFileName = "OV.PRM";
inline constexpr std::string_view kOldParameterFileName = "OV.OLD";

// The current directory as the record stores it: an absolute path without a trailing
// '/', except "/" for the root.
std::string CurrentDirectory();

// The defaults of every field into the record, the folders composed from base (a
// directory without a trailing '/', "/" for the root). Touches no disk. Reserved
// bytes are left as they are, so start from a cleared record for a new file.
void FillDefaultValues(ParameterRecord& record, std::string_view base);

// FillDefaultValues with the current directory, then MakeWorkDirectories.
void FillDefaults(ParameterRecord& record);
inline void FillDefaults() { FillDefaults(Prm()); }

// The colour table, the terminal colour indices (background 0, foreground 7) and
// button style 0.
void FillColourDefaults(ParameterRecord& record);

// Creates the eight work folders PHONE/ .. TEMP/ that the record names (one trailing
// separator removed for the creation). Failures (exists, invalid) are ignored.
void MakeWorkDirectories(const ParameterRecord& record);

// base + "/" (unless base ends with one) + "OV.PRM".
std::string ParameterFilePath(std::string_view base);

// Writes a new OV.PRM holding the defaults into directory (created 0600). Fails, and
// touches nothing, when a file (or a link) of that name already exists; errorText then
// says why, naming the file.
bool CreateParameterFile(const std::string& directory, std::string* errorText = nullptr);
inline bool CreateParameterFile() { return CreateParameterFile(CurrentDirectory()); }

// Loads OV.PRM from the current directory into record. Results: kLoadOk when the
// record was read; kLoadRenamedToOld when the file was not exactly 45,503 bytes and
// is now OV.OLD; kLoadFailed otherwise. A missing file is created with the defaults.
// An existing file is never truncated or replaced by the load. Only a regular file is
// read (a link to one is followed). On kLoadFailed errorText receives what failed,
// naming the file ("/home/ann/ov/OV.PRM is a directory").
int LoadParameterFile(ParameterRecord& record, std::string* errorText = nullptr);
inline int LoadParameterFile() { return LoadParameterFile(Prm()); }

// Loads OV.PRM from the current directory as LoadParameterFile does, for a suite opened
// read-only: nothing on disk changes. A file that is missing, of another size or
// unreadable is neither created nor renamed; the record gets the defaults (based on the
// current directory) and note says why. No work folder is made. Returns kLoadOk.
int LoadParameterFileReadOnly(ParameterRecord& record, std::string* note = nullptr);

// The in-memory part of the load: takes the image from bytes (which must be exactly
// the record size; false and record untouched otherwise), then resets the run-time
// fields, sets the base directory to base and rebuilds the script command table.
bool LoadParameterImage(ParameterRecord& record, const void* bytes, size_t size,
                        std::string_view base);

// The image as it is stored: the record's bytes with the run-time reference and
// handle slots zeroed, into out (kRecordSize bytes).
void StoredImage(const ParameterRecord& record, uint8_t* out);

// Writes the record to OV.PRM in the base directory of the last load (or, without
// one, the record's base directory) with WriteFileAtomically; a new file is created
// 0600. Returns the bytes written (45,503), or 0 when nothing could be written, in
// which case the previous OV.PRM is untouched and errorText receives the path and the
// reason. The record stays usable.
size_t SaveParameterFile(const ParameterRecord& record, std::string* errorText = nullptr);
inline size_t SaveParameterFile() { return SaveParameterFile(Prm()); }

// The directory of the last successful load; empty before one.
std::string LoadedParameterDirectory();

// Called after every successful load (for instance to rebuild the trigger indexes).
void AddLoadObserver(std::function<void(ParameterRecord&)> observer);

}  // namespace ov::config
