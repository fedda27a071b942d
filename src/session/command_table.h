#pragma once
// The main window's command table: what each command number of kCommandRoutes does,
// registered by the command's owner, with an optional test that says whether the
// command is available now and one that says whether its menu item is ticked. A
// command nobody registered does nothing and shows greyed; a number outside the
// routes is refused.

#include <functional>
#include <map>
#include <string>

#include "session/commands.h"

namespace ov::session {

class CommandTable {
public:
    // The text some commands carry (the text a cleared screen shows); empty otherwise.
    using Handler = std::function<void(const std::string& text)>;
    using Test = std::function<bool()>;

    // Registers what id does. False (and nothing registered) when id is not a command
    // of the main window, owner is not its owner, or the command is one that does
    // nothing.
    bool Register(int id, CommandOwner owner, Handler handler, Test enabled = {},
                  Test checked = {});
    bool Register(int id, CommandOwner owner, std::function<void()> handler, Test enabled = {},
                  Test checked = {});
    // Registers id for the owner the routes name (no check).
    void Set(int id, std::function<void()> handler);
    void Unregister(int id);

    // Runs id when it is registered and enabled; true when it ran.
    bool Run(int id, const std::string& text = {});
    bool Registered(int id) const;
    // Registered, and its enabling test (if any) passes.
    bool Enabled(int id) const;
    bool Checked(int id) const;

    // Called after every command that ran (the window redraws what it changed).
    std::function<void(int id)> afterRun;
    // Called when a registration came or went (the window greys or enables its items).
    std::function<void()> changed;

private:
    struct Entry {
        Handler handler;
        Test enabled;
        Test checked;
    };
    std::map<int, Entry> m_entries;
};

}  // namespace ov::session
