#pragma once
// OV.INI: the few settings that have no place in OV.PRM (whose layout is fixed),
// kept beside it as "key=value" lines. Lines it does not know are kept as they are.
//
//   ScreenSize=80 x 25

#include <optional>
#include <string>
#include <string_view>

#include "config/parameter_record.h"

namespace ov::config {

inline constexpr std::string_view kSettingsFileName = "OV.INI";
// A longer file is not read (it is no settings file of ours).
inline constexpr size_t kMaxSettingsFileSize = 64 * 1024;

inline constexpr std::string_view kScreenSizeKey = "ScreenSize";

// The directory OV.PRM is saved into: that of the last load, else the record's base
// directory, else the current directory.
std::string ParameterDirectory(const ParameterRecord& record);

// The value of key in a settings text (the last line that sets it, spaces around
// the value dropped); nothing when no line sets it. Keys are matched without case.
std::optional<std::string> SettingIn(std::string_view text, std::string_view key);
// The text with key set to value: the first line that set it is replaced, later ones
// dropped; a key not set yet is added at the end.
std::string WithSetting(std::string_view text, std::string_view key, std::string_view value);

// The value of key in OV.INI beside OV.PRM. Nothing when the file is missing, is not
// a regular file, is too large or cannot be read, or does not set key.
std::optional<std::string> ReadSetting(std::string_view key);
// Sets key in OV.INI (made when missing), keeping the rest of the file. False, with
// the reason in errorText when given, when the file could not be written.
bool WriteSetting(std::string_view key, std::string_view value, std::string* errorText = nullptr);

}  // namespace ov::config
