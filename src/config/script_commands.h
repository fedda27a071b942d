#pragma once
// The script command table inside the parameter record: 26 entries of a 42-byte name
// field and a 4-byte handler slot, rebuilt at every load from the numbered string
// resources (the handlers themselves live with the interpreter, beside the record).

#include <array>
#include <string>

#include "config/parameter_record.h"

namespace ov::config {

constexpr int kScriptCommandCount = 26;
constexpr size_t kScriptCommandNameMax = 16;

// The string resource numbers of the 26 commands, in table order.
inline constexpr std::array<int, kScriptCommandCount> kScriptCommandStringIds{
    166, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155,
    156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 167, 168, 169};

// Registers the command name strings with the string resources; numbers another
// table already holds keep their texts.
void RegisterScriptCommandStrings();

// The name stored for one resource text: cut at the first comma, at most 16 characters.
std::string ScriptCommandNameFromResource(std::string_view text);

// Fills the 26 name fields (NUL-padded) and zeroes the handler slots.
void RebuildScriptCommandTable(ParameterRecord& record);

// Entry k's name as stored (at most 16 characters), "" for k out of range.
std::string ScriptCommandName(const ParameterRecord& record, int k);

}  // namespace ov::config
