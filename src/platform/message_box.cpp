#include "platform/message_box.h"

#include "platform/installed.h"

#include <cstdio>
#include <cstdlib>

namespace ov::platform {

MessageBoxService& MessageBoxes() { return Installed<MessageBoxService>::Get(); }

void InstallMessageBoxes(MessageBoxService* service) {
    Installed<MessageBoxService>::Install(service);
}

void RemoveMessageBoxes(const MessageBoxService* service) {
    Installed<MessageBoxService>::Remove(service);
}

int ShowMessageBox(const std::string& caption, const std::string& text, BoxIcon icon,
                   BoxButtons buttons) {
    return ShowMessageBox(BoxRequest{caption, text, icon, buttons});
}

int ShowMessageBox(const BoxRequest& request) {
    MessageBoxService* boxes = Installed<MessageBoxService>::Current();
    if (!boxes) [[unlikely]] {
        // A program that forgot to install its boxes must not answer for the user.
        std::fprintf(stderr,
                     "ov: a message box was asked for with no box service installed: %s: %s\n",
                     request.caption.c_str(), request.text.c_str());
        std::abort();
    }
    return boxes->Show(request);
}

int ScriptedMessageBoxes::Show(const BoxRequest& request) {
    shown.push_back(request);
    if (answers.empty()) {
        // A box without an OK button cannot be answered with OK, so the standard default becomes
        // Yes: a YesNo box returns 6, not 1. Another default is returned as it stands, whatever
        // the buttons.
        if (defaultAnswer == kIdOk && request.buttons != BoxButtons::Ok &&
            request.buttons != BoxButtons::OkCancel)
            return kIdYes;
        return defaultAnswer;
    }
    int a = answers.front();
    answers.pop_front();
    return a;
}

}  // namespace ov::platform
