#pragma once
// Independent readers of what the menu writer produces: the Exec value parsed back to
// an argument vector by the Desktop Entry rules (string escapes first, then the
// quoting, then the "%%" field code), a key lookup, and desktop-file-validate.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace ov::test {

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The raw value of key in the [Desktop Entry] group; none when absent.
inline std::optional<std::string> EntryValue(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return std::nullopt;
}

// Exec parsed back; none when the quoting is broken.
inline std::optional<std::vector<std::string>> ParseExec(const std::string& raw) {
    std::string s;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            s += raw[i];
            continue;
        }
        const char n = raw[++i];
        s += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
    }
    std::vector<std::string> args;
    std::string cur;
    bool inArg = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ' ') {
            if (inArg) args.push_back(cur);
            cur.clear();
            inArg = false;
        } else if (c == '"') {
            inArg = true;
            for (++i;; ++i) {
                if (i >= s.size()) return std::nullopt;  // unclosed
                if (s[i] == '"') break;
                if (s[i] == '\\' && i + 1 < s.size() &&
                    std::string("\"`$\\").find(s[i + 1]) != std::string::npos)
                    ++i;
                else if (std::string("`$\\").find(s[i]) != std::string::npos)
                    return std::nullopt;  // must have been escaped
                cur += s[i];
            }
        } else {
            inArg = true;
            cur += c;
        }
    }
    if (inArg) args.push_back(cur);
    for (std::string& a : args) {
        std::string out;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] == '%') {
                if (i + 1 < a.size() && a[i + 1] == '%')
                    ++i;
                else
                    return std::nullopt;  // a field code where none was meant
            }
            out += a[i];
        }
        a = out;
    }
    return args;
}

// desktop-file-validate's verdict: 0 valid, 77 when the program is not installed,
// else its exit code; its output in output.
inline int Validate(const std::string& path, std::string& output) {
    const std::string log = path + ".validate";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    char* argv[] = {const_cast<char*>("desktop-file-validate"), const_cast<char*>(path.c_str()),
                    nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "desktop-file-validate", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return 77;
    int status = 0;
    waitpid(pid, &status, 0);
    output = ReadText(log);
    ::unlink(log.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return 77;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace ov::test
