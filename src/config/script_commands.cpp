/*
 * Fills the record's script command names from string resources and reads them back.
 * RebuildScriptCommandTable registers the strings before it loads any, shortens each name, writes
 * it and zeroes the handler slot of the same index. ScriptCommandName looks only at the record, so
 * it returns whatever was last stored there.
 */
#include "config/script_commands.h"

#include "config/parameter_fields.h"
#include "platform/strings.h"

namespace ov::config {

namespace {

constexpr platform::StringEntry kCommandStrings[] = {
    {144, "<WaitStr>"},    {145, "<SendStr>"},     {146, "<RunProg>"},      {147, "<Shell>"},
    {148, "<WaitTime>"},   {149, "<AutoD>"},       {150, "<Resume>"},       {151, "<Rename>"},
    {152, "<RecvZmo>"},    {153, "<SendZmo>"},     {154, "<SendEmsiCLI>"},  {155, "<SendEmsiICI>"},
    {156, "<SendAscii>"},  {157, "<OpenCapture>"}, {158, "<CloseCapture>"}, {159, "<GetDCD>"},
    {160, "<InitPhoRec>"}, {161, "<Pho_CapFile>"}, {162, "<Pho_Num>"},      {163, "<Pho_LineCtrl>"},
    {164, "<Pho_Baud>"},   {165, "<Pho_ReDial>"},  {166, "<Delay>"},        {167, "<EndS>"},
    {168, "<MdmHup>"},     {169, "<MdmStill>"},
};

}  // namespace

void RegisterScriptCommandStrings() {
    // Another owner (the interpreter) may register some or all of these numbers first;
    // a second registration of an id would stop the program, so only missing ones go in.
    for (const platform::StringEntry& entry : kCommandStrings)
        if (!platform::HasString(entry.id)) platform::RegisterStrings({&entry, 1});
}

std::string ScriptCommandNameFromResource(std::string_view text) {
    // Without a comma, find returns npos and substr keeps the whole text; "<Delay>,3" would become
    // "<Delay>".
    text = text.substr(0, text.find(','));
    return std::string(text.substr(0, kScriptCommandNameMax));
}

void RebuildScriptCommandTable(ParameterRecord& record) {
    RegisterScriptCommandStrings();
    for (int k = 0; k < kScriptCommandCount; ++k) {
        std::string name = ScriptCommandNameFromResource(
            platform::LoadStringView(kScriptCommandStringIds[static_cast<size_t>(k)]));
        record.SetText(fld::kScriptCommandNames[static_cast<uint32_t>(k)], name);
        record.SetLong(fld::kScriptCommandHandlers[static_cast<uint32_t>(k)], 0);
    }
}

std::string ScriptCommandName(const ParameterRecord& record, int k) {
    // An index outside the table yields an empty string, not bytes of some other field.
    if (k < 0 || k >= kScriptCommandCount) return {};
    Field f = fld::kScriptCommandNames[static_cast<uint32_t>(k)];
    // Reads at most as many characters as ScriptCommandNameFromResource lets through when the name
    // is written.
    return record.Text({f.offset, static_cast<uint32_t>(kScriptCommandNameMax)});
}

}  // namespace ov::config
