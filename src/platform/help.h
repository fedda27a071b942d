#pragma once
// The program's help: topics of the help text, opened by context number. The Qt help
// window is the service a program installs; without one a request only says on
// standard error that there is no help to show.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ov::platform {

// Context numbers the program's dialogs open. The contents have their own number.
inline constexpr int kHelpContents = 0;
inline constexpr int kHelpAtCommands = 100;
inline constexpr int kHelpPortSetup = 115;  // Port Setup and the QWK reader's areas
inline constexpr int kHelpMacrosReference = 160;
inline constexpr int kHelpMacrosOverview = 165;
inline constexpr int kHelpModemCommands = 175;
inline constexpr int kHelpModemResponses = 180;

class HelpService {
public:
    static constexpr const char* kInstanceName = "help service";
    virtual ~HelpService() = default;
    // Shows the topic of context (an unknown context shows the contents).
    virtual void ShowContext(int context) = 0;
    // Shows the topic of that key ("cmd-300"); false when there is none.
    virtual bool ShowTopic(std::string_view key) = 0;
};

HelpService* Help();
void InstallHelp(HelpService* service);  // null: none
void ShowHelp(int context);

// One topic of the help text.
struct HelpTopic {
    int context = -1;   // -1: reached by key and index only
    std::string key;    // unique, used in links ("topic:key")
    std::string title;  // as a reader sees it: the heading's entities decoded, no HTML
    std::string body;   // HTML
};

// Reads the help text: topics begin with a line "== CONTEXT KEY | TITLE" (CONTEXT a
// number or "-"; TITLE written as HTML text, entities and all); the lines up to the next such line
// are the topic's body; lines before the first topic and lines starting with "#" are comments. A
// malformed heading is reported in errors (with its line number) and its topic skipped.
std::vector<HelpTopic> ParseHelpText(std::string_view text, std::vector<std::string>* errors);

// The topics whose title or text (tags left out) holds every word of query, case
// folded; the title matches first. An empty query gives none.
std::vector<const HelpTopic*> SearchHelp(const std::vector<HelpTopic>& topics,
                                         std::string_view query);

// HTML text with its character references decoded, each once: &amp; &lt; &gt; &quot;
// &apos; &nbsp; (a space) and numbered ones (&#62; &#x3E;) as UTF-8. Anything else
// with an ampersand stays as it stands.
std::string DecodeEntities(std::string_view html);

// A colour of the help window's text, as red, green and blue.
struct TextColour {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(TextColour, TextColour) = default;
};
// How far apart two colours read: the ratio of their relative luminances (each plus
// 0.05), from 1 (the same) to 21 (black and white).
double ContrastRatio(TextColour a, TextColour b);
// The colour links are drawn in on background, standing out at least 4.5 : 1: a light
// blue on a dark background, a dark blue on a light one, white or black on a colour
// neither blue stands out from.
TextColour ReadableLinkColour(TextColour background);

// The help text, one of the shipped files.
inline constexpr std::string_view kHelpFileName = "help/ov-help.txt";
// The help text file: the program folder's help/ov-help.txt, else the data folder's.
// Empty when neither exists.
std::string FindHelpFile();

}  // namespace ov::platform
