#include "platform/message_box.h"

#include <cstdio>
#include <cstdlib>

namespace ov::platform {

namespace {

// A program that forgot to install its boxes must not answer for the user.
class NoMessageBoxes : public MessageBoxService {
public:
    int Show(const BoxRequest& request) override {
        std::fprintf(stderr,
                     "ov: a message box was asked for with no box service installed: %s: %s\n",
                     request.caption.c_str(), request.text.c_str());
        std::abort();
    }
};

NoMessageBoxes g_defaultBoxes;
MessageBoxService* g_boxes = &g_defaultBoxes;

}  // namespace

MessageBoxService& MessageBoxes() { return *g_boxes; }

void InstallMessageBoxes(MessageBoxService* service) {
    g_boxes = service ? service : &g_defaultBoxes;
}

int ShowMessageBox(const std::string& caption, const std::string& text, BoxIcon icon,
                   BoxButtons buttons) {
    return g_boxes->Show(BoxRequest{caption, text, icon, buttons});
}

int ScriptedMessageBoxes::Show(const BoxRequest& request) {
    shown.push_back(request);
    if (answers.empty()) {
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
