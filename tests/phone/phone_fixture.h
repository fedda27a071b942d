/*
 * Builds phone directory files in memory and on disk and reads them back as raw bytes, so that
 * tests can compare exact contents. DirectoryImage encodes a header and entries, WriteBytes stores
 * the result, and ReadBytes or ReadText fetches it again. PhoneTest points the parameter record at
 * a file in its temporary folder before each test but leaves that file absent until the test calls
 * WriteDirectory.
 */
#pragma once
// A fresh phone directory state, run state and default record for each test, with the
// directory file in a temporary PHONE folder and a fixed calendar clock.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "phone/phone_directory.h"
#include "phone/phone_entry.h"
#include "platform/installed.h"
#include "session/run_state.h"

namespace ov::phone::testing {

namespace fld = config::fld;

// 2026-12-22 10:30:00 local time.
inline std::time_t FixedNow() {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 give December 2026.
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 22;
    t.tm_hour = 10;
    t.tm_min = 30;
    // Negative lets mktime work out daylight saving itself; a fixed 0 would shift the hour in
    // zones that have it in December.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes can be read back on
    // return.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}
inline std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> b = ReadBytes(path);
    return {b.begin(), b.end()};
}
// The names in a folder, sorted, blank-separated.
inline std::string NamesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // directory_iterator promises no order.
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
}

// A directory image: the header, then each entry.
inline std::vector<uint8_t> DirectoryImage(const PhoneFileHeader& header,
                                           const std::vector<PhoneEntry>& entries) {
    std::vector<uint8_t> out;
    const RecordBytes h = EncodeHeader(header);
    // The header fills the first record, so entry k starts at (k + 1) * kRecordSize: entry 1
    // follows two records.
    out.insert(out.end(), h.begin(), h.end());
    for (const PhoneEntry& e : entries) {
        const RecordBytes r = EncodeEntry(e);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

inline PhoneEntry Named(const std::string& name, const std::string& number) {
    PhoneEntry e = NewEntry(126);
    e.systemName = name;
    e.phoneNumber = number;
    return e;
}

class PhoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        config::ParameterRecord& prm = config::Prm();
        prm.Clear();
        config::FillDefaultValues(prm, temp.Path());
        std::filesystem::create_directories(temp / "PHONE");
        path = temp / "PHONE/ORV.PHO";
        // Set after the defaults are filled in, so these values are the ones that stand.
        prm.SetText(fld::kPhoneDirectoryFile, path);
        prm.SetWord(fld::kPortNumber, 0);
        phone.now = [] { return FixedNow(); };
    }

    PhoneFileHeader MarkedHeader() const {
        PhoneFileHeader h;
        h.formatMarker = kPortMarker;
        return h;
    }
    void WriteDirectory(const std::vector<PhoneEntry>& entries) {
        WriteBytes(path, DirectoryImage(MarkedHeader(), entries));
    }

    test::TempDir temp{"ovphone"};
    std::string path;
    PhoneState phone;
    session::RunState run;
    // Declared after phone and run, so both installs are undone before the states they refer to
    // are destroyed.
    platform::ScopedInstall<PhoneState> phoneInstalled{phone};
    platform::ScopedInstall<session::RunState> runInstalled{run};
};

}  // namespace ov::phone::testing
