#pragma once
// Message boxes and modal questions behind an interface: the Qt implementation shows
// real boxes; tests install a scripted one that records what was asked.

#include <deque>
#include <string>
#include <vector>

namespace ov::platform {

enum class BoxIcon { None, Information, Warning, Question, Stop };
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum BoxResult : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

struct BoxRequest {
    std::string caption;  // empty: the system's "Error" caption
    std::string text;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    // Texts for the Yes and No buttons where a question's answers need their own
    // words ("&Overwrite", "&Reload"); empty: "Yes" and "No". The answers stay
    // kIdYes and kIdNo.
    std::string yesText{};
    std::string noText{};
};

class MessageBoxService {
public:
    static constexpr const char* kInstanceName = "message box service";
    virtual ~MessageBoxService() = default;
    virtual int Show(const BoxRequest& request) = 0;
};

// The process-wide service. Until a program installs its own (the Qt boxes, or a test
// its scripted service) there is none: a box asked for then answers nothing for the
// user, but writes the request to standard error and aborts the program.
MessageBoxService& MessageBoxes();
// Null puts back that refusing default.
void InstallMessageBoxes(MessageBoxService* service);
// Uninstalls service when it is the installed one.
void RemoveMessageBoxes(const MessageBoxService* service);

int ShowMessageBox(const std::string& caption, const std::string& text,
                   BoxIcon icon = BoxIcon::None, BoxButtons buttons = BoxButtons::Ok);
int ShowMessageBox(const BoxRequest& request);

// Records every request and answers from a queue (then with a default).
class ScriptedMessageBoxes : public MessageBoxService {
public:
    int Show(const BoxRequest& request) override;
    std::vector<BoxRequest> shown;
    std::deque<int> answers;
    int defaultAnswer = kIdOk;
};

}  // namespace ov::platform
