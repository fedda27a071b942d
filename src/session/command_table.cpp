/*
 * Maps command numbers to handlers and their tests, admitting a number only from the owner its
 * route names. Run asks Enabled, calls the handler, then afterRun; changed is called once a
 * registration has been stored or removed.
 */
#include "session/command_table.h"

namespace ov::session {

bool CommandTable::Register(int id, CommandOwner owner, Handler handler, Test enabled,
                            Test checked) {
    const CommandRoute* route = FindCommandRoute(id);
    if (!route || route->owner != owner || owner == CommandOwner::kNobody || !handler) return false;
    // Registering a number again replaces its handler and both tests.
    m_entries[id] = Entry{std::move(handler), std::move(enabled), std::move(checked)};
    if (changed) changed();
    return true;
}

bool CommandTable::Register(int id, CommandOwner owner, std::function<void()> handler, Test enabled,
                            Test checked) {
    // Tested before wrapping: the lambda below makes a non-empty Handler even around an empty
    // function, so the other overload would not notice.
    if (!handler) return false;
    return Register(id, owner, Handler([h = std::move(handler)](const std::string&) { h(); }),
                    std::move(enabled), std::move(checked));
}

void CommandTable::Set(int id, std::function<void()> handler) {
    if (const CommandRoute* route = FindCommandRoute(id))
        Register(id, route->owner, std::move(handler));
}

void CommandTable::Unregister(int id) {
    if (m_entries.erase(id) != 0 && changed) changed();
}

bool CommandTable::Run(int id, const std::string& text) {
    if (!Enabled(id)) return false;
    // A copy: the handler may register or unregister commands, this one included.
    Handler handler = m_entries.at(id).handler;
    handler(text);
    if (afterRun) afterRun(id);
    return true;
}

bool CommandTable::Registered(int id) const { return m_entries.count(id) != 0; }

bool CommandTable::Enabled(int id) const {
    auto it = m_entries.find(id);
    if (it == m_entries.end()) return false;
    // No test means available, whereas Checked treats a missing test as not ticked.
    return !it->second.enabled || it->second.enabled();
}

bool CommandTable::Checked(int id) const {
    auto it = m_entries.find(id);
    return it != m_entries.end() && it->second.checked && it->second.checked();
}

}  // namespace ov::session
