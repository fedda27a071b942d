#pragma once
// Small text routines shared by the program and the installer: letter case of the
// ASCII letters only (the PC character set's upper half is left alone), trims, a
// substring search, the path parts the stored records use, bounded copies into
// fixed-size text fields, and the file and directory helpers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ov::ui {

// A-Z for a-z; every other byte unchanged.
constexpr char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
// a-z for A-Z; every other byte unchanged.
constexpr char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The text with a-z upper-cased.
std::string StrUpper(std::string_view text);

// True when both texts are equal once a-z are upper-cased.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The text without leading (TrimLeft) or trailing (TrimRight) blanks.
std::string_view TrimLeft(std::string_view text);
std::string_view TrimRight(std::string_view text);

// Position of the first occurrence of pattern in text (letter case counts); none for
// an empty text or a pattern longer than the text.
std::optional<size_t> StrFind(std::string_view text, std::string_view pattern);

// The path with "\" appended, unless it is empty, already ends in "\" or is one
// character long.
std::string AddBackslash(std::string_view path);

// The text after the last "/", "\" or ":" (the first character is never taken as a
// separator); the whole path when there is none.
std::string_view FileNamePart(std::string_view path);
// The same for paths read from the program's records.
inline std::string_view FileNameOnly(std::string_view path) { return FileNamePart(path); }

// The name up to its first "." (all of it when there is none).
std::string_view CutExtension(std::string_view name);

// Position of the first c in text, or none.
std::optional<size_t> StrChr(std::string_view text, char c);

// --- Fixed-size text fields ---------------------------------------------------------
// A field holds its text up to the first NUL or, when it is full, up to its end.

// The length of the field's text: never reads past the field.
size_t StrLen(std::span<const char> field);
// The field's text.
std::string_view FieldText(std::span<const char> field);

// Appends text while the field's text keeps at most size - 1 characters, and ends it
// with a NUL. A field that already holds size - 1 characters or more is cut to size - 1
// and gets nothing. Returns the resulting text. A field of size 0 is left alone.
std::string_view StrAppend(std::span<char> field, std::string_view text);
// Fills the field with NULs, then StrAppend.
std::string_view StrCopy(std::span<char> field, std::string_view text);
// Copies at most n characters of text, stopping at a CR or a NUL, into the field (at
// most size - 1 of them) and ends it with a NUL.
std::string_view CopyLine(std::span<char> field, std::string_view text, size_t n);

// --- Files and directories ------------------------------------------------------------
// The directory routines take path texts as the records hold them (DOS forms such as
// "C:\OV\TEMP\" are mapped as platform/dos_path does); the file routines take host
// paths.

// Block size of CopyFileWithTime.
inline constexpr size_t kCopyBlockSize = 30720;

// 1 when path names an existing file (read-only ones included), else 0. Directories
// are not files.
int FileExists(const std::string& path);

// Copies source to destination to its end, in blocks of kCopyBlockSize, through a
// temporary file beside destination that is flushed to disk and renamed over it; the
// copy gets the source's permission bits and the source's modification time as its
// access and modification times. 1 when every byte of the source arrived; 0 when the
// source cannot be read, the destination cannot be made, or a read or write falls
// short (the old destination is then untouched and no temporary is left).
int CopyFileWithTime(const std::string& source, const std::string& destination);

// The copy loop of CopyFileWithTime on open descriptors: reads from until its end and
// writes everything to to. True when every byte read was written and they come to at
// least expectedSize (a source that ends early, a read error or a write that falls
// short gives false).
bool CopyDescriptor(int from, int to, int64_t expectedSize);

// Makes path (at most 127 characters) the current directory; a leading drive letter
// and colon is resolved as the records' paths are. 1 on success, else 0.
int ChangeDirectory(std::string_view path);

// The current directory, at most size - 1 characters and a NUL, in buffer; returns
// the text. An unreadable current directory gives "".
std::string_view GetDirectory(std::span<char> buffer);

// Creates the directory path (at most 255 characters) less one trailing "\" or "/".
// 0 on success (also when it exists already as a directory), -1 otherwise.
int MakeDirectory(std::string_view path);

}  // namespace ov::ui
