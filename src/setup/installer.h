#pragma once
// The install dialog's work, one step at a time: each step returns the step to post
// next, so the dialog stays responsive between files. Opening finds the menu places,
// the next step checks they can be written; Install then makes the destination tree,
// copies one file a step, and writes the menu group and item last. A listed file that
// the distribution does not hold, or that cannot be read, is skipped and named in the
// finished dialog; any other failure stops the install with its reason in the error
// text: no menu entries and no OK then.
//
// Installing over an earlier installation replaces the programs, but the files ov reads
// as the user's own copies (the modem list, the key table, the help text) stay as they
// are: when one differs from the shipped file, the shipped one goes beside it under the
// user's name with ".new" added, and the finished dialog says which.

#include <optional>
#include <string>
#include <vector>

#include "setup/desktop_menu.h"
#include "setup/setup_inf.h"

namespace ov::setup {

enum class Step { None, CheckMenuPlaces, Directories, CopyFile, MenuEntries, Finished };

// What the dialog shows.
struct DialogState {
    std::string menuStatus;    // the menu places found
    std::string placesStatus;  // the menu places writable
    std::string error;
    // Once finished: the files skipped, the user's files kept and the .new beside them.
    std::string notice;
    std::string sourceLabel, destLabel;  // "Copy File:", "       To:"
    std::string source, destination;     // the file being copied
    bool labelsVisible = false;
    bool destinationFieldVisible = true;  // "Destination Dir:" and its field
    bool installVisible = true, cancelVisible = true;
    bool okVisible = false;
};

struct InstallerEnvironment {
    std::string sourceDir;  // the distribution directory
    std::string home;
    std::optional<MenuPlaces> places;  // none: no usable home
};

class Installer {
public:
    Installer(SetupInf inf, InstallerEnvironment env);

    const DialogState& State() const { return m_state; }
    const SetupInf& Inf() const { return m_inf; }
    // The destination field's first text.
    const std::string& ProposedDestination() const { return m_inf.defDir; }
    // The destination in use once Install was pressed.
    const std::string& Destination() const { return m_dest; }

    // The dialog opened.
    Step Open();
    // The Install button, with the destination field's text.
    Step Install(const std::string& typedDestination);
    Step Run(Step step);

private:
    Step CheckMenuPlaces();
    Step Directories();
    Step CopyFile();
    Step MenuEntries();
    Step Finished();
    Step Fail(std::string error);
    std::string DestinationOf(const FileEntry& file) const;
    std::string KeptNotice() const;
    std::string SkippedNotice() const;

    SetupInf m_inf;
    InstallerEnvironment m_env;
    DialogState m_state;
    bool m_placesReady = false;
    std::string m_dest;
    size_t m_nextFile = 0;
    // The user's files kept in place, as paths below the destination; the shipped
    // ones are beside them with ".new" added.
    std::vector<std::string> m_kept;
    // The listed files not installed because they could not be read, as SETUP.INF
    // names them.
    std::vector<std::string> m_skipped;
};

}  // namespace ov::setup
