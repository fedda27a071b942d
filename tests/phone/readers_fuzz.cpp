// The .PHO and .FON readers on arbitrary bytes: the input is opened as a phone
// directory (every entry loaded, an old-format file marked), converted as a .FON
// file, and each record goes through its codec, whose second round trip must be
// exact.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/parameter_record.h"
#include "phone/phone_directory.h"
#include "phone/phone_entry.h"
#include "session/run_state.h"

namespace {

using namespace ov;

const std::string& ScratchDir() {
    static const std::string* dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ovphonefuzzXXXXXX").string();
        if (!::mkdtemp(tmpl.data())) ::abort();
        auto* name = new std::string(tmpl);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchDir(), ec);
        });
        return name;
    }();
    return *dir;
}

void CheckCodecs(const uint8_t* data, size_t size) {
    for (size_t at = 0; at + phone::kRecordSize <= size; at += phone::kRecordSize) {
        const std::span<const uint8_t, phone::kRecordSize> record(data + at, phone::kRecordSize);
        const phone::PhoneEntry entry = phone::DecodeEntry(record);
        const phone::RecordBytes once = phone::EncodeEntry(entry);
        if (phone::EncodeEntry(phone::DecodeEntry(once)) != once) ::abort();
        const phone::RecordBytes header = phone::EncodeHeader(phone::DecodeHeader(record));
        if (phone::EncodeHeader(phone::DecodeHeader(header)) != header) ::abort();
        (void)phone::FlagsText(entry.flags);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    CheckCodecs(data, size);

    phone::PhoneState state;
    state.now = [] { return std::time_t{1766400000}; };
    session::RunState run;
    platform::ScopedInstall<phone::PhoneState> phoneInstalled(state);
    platform::ScopedInstall<session::RunState> runInstalled(run);

    const std::string pho = ScratchDir() + "/IN.PHO";
    {
        std::ofstream out(pho, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    config::Prm().SetText(config::fld::kPhoneDirectoryFile, pho);
    // A directory that does not open falls back to ORV.PHO in the current directory.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(ScratchDir());
    const int count = phone::OpenPhoneDirectory();
    std::filesystem::current_path(before);
    if (count != phone::EntryCount() ||
        (size >= 256 && count > static_cast<int>((size - 256) / 256)))
        ::abort();
    phone::MarkOldFormat();
    for (int k = 0; k < count; ++k) phone::LoadEntry(k);
    (void)phone::FindEntry("x");

    const int converted = phone::ConvertFonFile(pho, ScratchDir() + "/OUT.PHO");
    if (size >= 256 && converted != static_cast<int>((size - 256) / 192)) ::abort();
    std::remove(pho.c_str());
    return 0;
}
