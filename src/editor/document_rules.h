#pragma once
// Naming rules of Scrivel's documents and the time/date stamp text.

#include <ctime>
#include <string>

namespace ov::editor {

// The path a document titled `title` is saved to: ".TXT" is appended when the last
// component (after the last ':', '\' or '/') has no '.'. A dot in a directory name
// does not count.
std::string SavePathFor(const std::string& title);

// "Untitled:N".
std::string UntitledTitle(int number);

// Numbers new documents 1, 2, 3, ... for the life of the frame.
class UntitledCounter {
public:
    std::string Next() { return UntitledTitle(++m_last); }

private:
    int m_last = 0;
};

// "HH:MM:SS  MM/DD/YY" from a broken-down local time (year as years since 1900,
// last two digits).
std::string TimeDateStamp(const std::tm& when);

// The stamp for the current local time.
std::string TimeDateStampNow();

}  // namespace ov::editor
