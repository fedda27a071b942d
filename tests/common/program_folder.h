#pragma once
// The folder a whole-program test runs the program in: a fresh temporary directory,
// made current (the previous one comes back at the end), holding what an installed
// suite holds: OV.PRM as a user left it, the default key table, the port map.

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "common/qt_app.h"
#include "common/temp_dir.h"
#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"

namespace ov::test {

// A program that ended called QCoreApplication::exit, which stops every later event
// loop at once; a finished exec() clears that for the next program of the test run.
inline void ClearPendingExit() {
    TestApplication();
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

class ProgramFolder {
public:
    explicit ProgramFolder(std::string_view prefix)
        : m_temp(prefix), m_previous(std::filesystem::current_path()) {
        ClearPendingExit();
        std::filesystem::current_path(m_temp.Path());
        config::Prm().Clear();
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;
    ~ProgramFolder() {
        std::error_code ec;
        std::filesystem::current_path(m_previous, ec);
    }

    const std::string& Path() const { return m_temp.Path(); }

    // OV.PRM with COM1 chosen and the first-run questions answered; adjust changes the
    // record further before it is saved. The record is cleared afterwards, as at a
    // program start.
    void WriteRecord(const std::function<void(config::ParameterRecord&)>& adjust = {}) {
        config::ParameterRecord& prm = config::Prm();
        prm.Clear();
        ASSERT_EQ(config::LoadParameterFile(), config::kLoadOk);
        prm.SetWord(config::fld::kPortNumber, 0);
        prm.SetWord(config::fld::kFirstRun, 1);
        if (adjust) adjust(prm);
        ASSERT_EQ(config::SaveParameterFile(), config::kRecordSize);
        prm.Clear();
    }

    // The default key table in VIDEOKEY, as setup installs it.
    void InstallKeyTable() const {
        std::filesystem::create_directories("VIDEOKEY");
        std::filesystem::copy_file(
            std::filesystem::path(OV_SOURCE_DIR) / "data/VIDEOKEY/ANSIBBS.KTS",
            "VIDEOKEY/ANSIBBS.KTS", std::filesystem::copy_options::overwrite_existing);
    }

    // PORTS.INI holding text ("COM1=exec:...\n", "COM1=modem\nLISTEN=...\n").
    void MapPorts(std::string_view text) const {
        std::ofstream("PORTS.INI", std::ios::binary) << text;
    }

private:
    TempDir m_temp;
    std::filesystem::path m_previous;
};

}  // namespace ov::test
