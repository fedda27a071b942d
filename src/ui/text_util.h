#pragma once
// Small text routines shared by the program and the installer: letter case of the
// ASCII letters only (the PC character set's upper half is left alone), trims, a
// substring search and the path parts the stored records use.

#include <cstddef>
#include <optional>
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

}  // namespace ov::ui
