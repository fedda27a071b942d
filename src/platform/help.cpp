#include "platform/help.h"

#include "platform/installed.h"
#include "platform/program_folder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace ov::platform {

namespace {

std::string Folded(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The body as words a reader sees: tags dropped, the common entities decoded.
std::string PlainText(std::string_view html) {
    std::string out;
    bool inTag = false;
    for (char c : html) {
        if (c == '<')
            inTag = true;
        else if (c == '>') {
            inTag = false;
            out.push_back(' ');
        } else if (!inTag)
            out.push_back(c);
    }
    for (auto [entity, ch] : {std::pair{"&amp;", "&"},
                              {"&lt;", "<"},
                              {"&gt;", ">"},
                              {"&quot;", "\""},
                              {"&nbsp;", " "}}) {
        for (size_t at = out.find(entity); at != std::string::npos; at = out.find(entity, at))
            out.replace(at, std::string_view(entity).size(), ch);
    }
    return out;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool ParseHeading(std::string_view line, HelpTopic& topic) {
    line.remove_prefix(2);
    size_t bar = line.find('|');
    if (bar == std::string_view::npos) return false;
    std::string_view head = Trimmed(line.substr(0, bar));
    topic.title = std::string(Trimmed(line.substr(bar + 1)));
    size_t space = head.find(' ');
    if (space == std::string_view::npos || topic.title.empty()) return false;
    std::string_view context = head.substr(0, space);
    topic.key = std::string(Trimmed(head.substr(space + 1)));
    if (topic.key.empty() || topic.key.find(' ') != std::string::npos) return false;
    if (context == "-") {
        topic.context = -1;
        return true;
    }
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
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with("==")) {
            HelpTopic topic;
            bool duplicate = false;
            bool ok = ParseHeading(line, topic);
            if (ok)
                for (const HelpTopic& t : topics)
                    duplicate = duplicate || t.key == topic.key ||
                                (topic.context >= 0 && t.context == topic.context);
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
        topics.back().body.append(line).push_back('\n');
    }
    return topics;
}

std::vector<const HelpTopic*> SearchHelp(const std::vector<HelpTopic>& topics,
                                         std::string_view query) {
    std::vector<std::string> words;
    std::string q = Folded(query);
    for (size_t at = 0; at < q.size();) {
        size_t end = q.find(' ', at);
        if (end == std::string::npos) end = q.size();
        if (end > at) words.push_back(q.substr(at, end - at));
        at = end + 1;
    }
    std::vector<const HelpTopic*> inTitle, inText;
    if (words.empty()) return inTitle;
    for (const HelpTopic& topic : topics) {
        std::string title = Folded(topic.title);
        std::string all = title + " " + Folded(PlainText(topic.body));
        // A word matches where a word of the text starts: "lock" finds "Lock Baud",
        // not "clock".
        auto has = [&](const std::string& where) {
            return std::all_of(words.begin(), words.end(), [&](const std::string& w) {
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
    inTitle.insert(inTitle.end(), inText.begin(), inText.end());
    return inTitle;
}

std::string FindHelpFile() { return FindShippedFile(kHelpFileName); }

}  // namespace ov::platform
