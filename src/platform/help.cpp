/*
 * Turns the help text into topics, searches them, and picks link colours that can be read on a
 * given background. ParseHelpText cuts the text into lines and hands each "==" line to
 * ParseHeading; the lines after an accepted heading gather in that topic's body as raw HTML.
 * Titles are decoded while parsing, bodies only when SearchHelp reduces them to plain words, both
 * through DecodeEntities. The help window itself is reached through the installed HelpService,
 * which may be absent.
 */
#include "platform/help.h"

#include "platform/installed.h"
#include "platform/program_folder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

namespace ov::platform {

namespace {

std::string Folded(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
    // can hold.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The body as words a reader sees: tags dropped, the entities decoded.
std::string PlainText(std::string_view html) {
    std::string out;
    bool inTag = false;
    for (char c : html) {
        if (c == '<')
            inTag = true;
        else if (c == '>') {
            inTag = false;
            // A tag leaves a space behind, so "one<br>two" stays two words for the search.
            out.push_back(' ');
        } else if (!inTag)
            out.push_back(c);
    }
    // Decoding comes after the tags are gone; the other way round, "&lt;b&gt;" would turn into a
    // tag and vanish from the text.
    return DecodeEntities(out);
}

// Expects a code that ReferencedCharacter has let through, at most 0x10FFFF and no surrogate. Code
// 0xE9 takes the two-byte branch and becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The character a reference names (what lies between "&" and ";"), none for a name
// not known or a number that is no character.
std::optional<uint32_t> ReferencedCharacter(std::string_view name) {
    static constexpr std::pair<std::string_view, uint32_t> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '}};
    for (const auto& [entity, code] : kNamed)
        if (name == entity) return code;
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    std::string_view digits = name.substr(hex ? 2 : 1);
    // Seven digits are enough for 1114111, the decimal form of 0x10FFFF, and even seven hex digits
    // cannot overflow 32 bits.
    if (digits.empty() || digits.size() > 7) return std::nullopt;
    uint32_t code = 0;
    for (char c : digits) {
        const auto u = static_cast<unsigned char>(c);
        if (hex ? !std::isxdigit(u) : !std::isdigit(u)) return std::nullopt;
        // For "#x3E" the digits give 3, then 3 * 16 + 14 = 62, the character ">".
        code = code * (hex ? 16 : 10) +
               static_cast<uint32_t>(std::isdigit(u) ? c - '0' : std::tolower(u) - 'a' + 10);
    }
    // Zero would put a NUL into the text, and surrogates have no valid UTF-8 form.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return code;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The line must start with "==", which the caller checks before the two characters are cut off.
// "== 115 ports | Port Setup" gives context 115, key "ports" and title "Port Setup". On false,
// topic may be partly filled and is to be dropped.
bool ParseHeading(std::string_view line, HelpTopic& topic) {
    line.remove_prefix(2);
    size_t bar = line.find('|');
    if (bar == std::string_view::npos) return false;
    std::string_view head = Trimmed(line.substr(0, bar));
    topic.title = DecodeEntities(Trimmed(line.substr(bar + 1)));
    size_t space = head.find(' ');
    if (space == std::string_view::npos || topic.title.empty()) return false;
    std::string_view context = head.substr(0, space);
    topic.key = std::string(Trimmed(head.substr(space + 1)));
    // The key is one word: a further word before the bar makes the heading malformed.
    if (topic.key.empty() || topic.key.find(' ') != std::string::npos) return false;
    if (context == "-") {
        topic.context = -1;
        return true;
    }
    // At most six digits keep value below 1000000, so the int cannot overflow.
    if (context.empty() || context.size() > 6) return false;
    int value = 0;
    for (char c : context) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    topic.context = value;
    return true;
}

}  // namespace

// One pass from left to right that never reads its own output again, so "&amp;lt;" becomes "&lt;"
// and not "<".
std::string DecodeEntities(std::string_view html) {
    // The longest reference read: "&#x10FFFF;".
    constexpr size_t kLongestName = 8;
    std::string out;
    out.reserve(html.size());
    for (size_t at = 0; at < html.size();) {
        const size_t semicolon = html[at] == '&' ? html.find(';', at + 1) : std::string_view::npos;
        if (semicolon != std::string_view::npos && semicolon - at - 1 <= kLongestName) {
            if (std::optional<uint32_t> code =
                    ReferencedCharacter(html.substr(at + 1, semicolon - at - 1))) {
                AppendUtf8(out, *code);
                at = semicolon + 1;
                continue;
            }
        }
        // When no reference is recognised only this one character is copied. In "& &lt;" the first
        // ampersand thus stays as it is and the second is still decoded.
        out.push_back(html[at++]);
    }
    return out;
}

namespace {

// The sRGB relative luminance: each channel is made linear, then weighted by how bright the eye
// finds it. The weights add up to 1, so black gives 0 and white 1.
double RelativeLuminance(TextColour c) {
    auto channel = [](uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

}  // namespace

double ContrastRatio(TextColour a, TextColour b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TextColour ReadableLinkColour(TextColour background) {
    constexpr double kReadable = 4.5;
    constexpr TextColour kLightBlue{0x80, 0xB0, 0xFF}, kDarkBlue{0x00, 0x00, 0xC0};
    constexpr TextColour kWhite{0xFF, 0xFF, 0xFF}, kBlack{};
    auto better = [background](TextColour a, TextColour b) {
        return ContrastRatio(a, background) >= ContrastRatio(b, background) ? a : b;
    };
    // On the mid grey 0x80, 0x80, 0x80 the blues reach only about 1.8 and 3.0, so the fallback
    // applies and black, at about 5.3, beats white, at about 3.9.
    const TextColour blue = better(kLightBlue, kDarkBlue);
    // One of white and black stands out 4.58 : 1 at least from any colour.
    return ContrastRatio(blue, background) >= kReadable ? blue : better(kWhite, kBlack);
}

// Gives null when no service is installed, where Installed::Get would abort; callers must test the
// result.
HelpService* Help() { return Installed<HelpService>::Current(); }

void InstallHelp(HelpService* service) { Installed<HelpService>::Install(service); }

void ShowHelp(int context) {
    if (HelpService* help = Help())
        help->ShowContext(context);
    else
        std::fprintf(stderr, "ov: no help window to show help topic %d\n", context);
}

std::vector<HelpTopic> ParseHelpText(std::string_view text, std::vector<std::string>* errors) {
    std::vector<HelpTopic> topics;
    bool inTopic = false;  // false before the first topic and inside a skipped one
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still handled: end is npos, the line takes all that
        // remains and text becomes empty, which ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with("==")) {
            HelpTopic topic;
            bool duplicate = false;
            bool ok = ParseHeading(line, topic);
            // The first topic with a key or context wins. Topics with context -1 are compared by
            // key only, so many of them can stand side by side.
            if (ok)
                for (const HelpTopic& t : topics)
                    duplicate = duplicate || t.key == topic.key ||
                                (topic.context >= 0 && t.context == topic.context);
            // Clearing the flag for a rejected heading keeps the lines below it from being added
            // to the topic before.
            inTopic = ok && !duplicate;
            if (inTopic)
                topics.push_back(std::move(topic));
            else if (errors)
                errors->push_back("line " + std::to_string(number) +
                                  (duplicate ? ": a topic of that key or context exists"
                                             : ": not a topic heading"));
            continue;
        }
        if (!inTopic || line.starts_with("#")) continue;
        // The flag is true only after a push_back, so back() has a topic to return.
        topics.back().body.append(line).push_back('\n');
    }
    return topics;
}

// The pointers returned point into topics, so the vector must outlive them and stay unchanged
// while they are used.
std::vector<const HelpTopic*> SearchHelp(const std::vector<HelpTopic>& topics,
                                         std::string_view query) {
    std::vector<std::string> words;
    std::string q = Folded(query);
    for (size_t at = 0; at < q.size();) {
        size_t end = q.find(' ', at);
        if (end == std::string::npos) end = q.size();
        // Several spaces in a row give empty pieces, which are skipped; an empty word would match
        // every topic.
        if (end > at) words.push_back(q.substr(at, end - at));
        at = end + 1;
    }
    std::vector<const HelpTopic*> inTitle, inText;
    if (words.empty()) return inTitle;
    for (const HelpTopic& topic : topics) {
        std::string title = Folded(topic.title);
        // The title is searched along with the body, so "port baud" finds a topic with "port" in
        // its title and "baud" only in its text.
        std::string all = title + " " + Folded(PlainText(topic.body));
        // A word matches where a word of the text starts: "lock" finds "Lock Baud",
        // not "clock".
        auto has = [&](const std::string& where) {
            return std::all_of(words.begin(), words.end(), [&](const std::string& w) {
                // Each occurrence is tried in turn: in "clock lock" the first "lock" follows a
                // letter and fails, the second follows a space and matches.
                for (size_t at = where.find(w); at != std::string::npos; at = where.find(w, at + 1))
                    if (at == 0 || !std::isalnum(static_cast<unsigned char>(where[at - 1])))
                        return true;
                return false;
            });
        };
        if (has(title))
            inTitle.push_back(&topic);
        else if (has(all))
            inText.push_back(&topic);
    }
    // Title matches come first; within both groups the order of topics is kept.
    inTitle.insert(inTitle.end(), inText.begin(), inText.end());
    return inTitle;
}

std::string FindHelpFile() { return FindShippedFile(kHelpFileName); }

}  // namespace ov::platform
