#pragma once
// The help window: the topics of the help text in a text browser, with an index of
// every topic and a search over titles and texts. Links between topics read
// "topic:KEY". Object names: "helpWindow", "helpSearch" (the search field),
// "helpIndex" (the topic list) and "helpText" (the browser).

#include <QWidget>
#include <vector>

#include "platform/help.h"

class QLineEdit;
class QListWidget;
class QTextBrowser;

namespace ov::platform {

class QtHelpWindow : public QWidget, public HelpService {
    Q_OBJECT
public:
    // path: the help text (empty: FindHelpFile()).
    explicit QtHelpWindow(const std::string& path = {}, QWidget* parent = nullptr);

    void ShowContext(int context) override;
    bool ShowTopic(std::string_view key) override;

    // The topic shown, or null.
    const HelpTopic* Shown() const { return m_shown; }
    const std::vector<HelpTopic>& Topics() const { return m_topics; }
    // Why the help text could not be read (empty when it was).
    const std::string& LoadError() const { return m_loadError; }

private:
    void Load(const std::string& path);
    void Display(const HelpTopic& topic);
    void FillList(const QString& query);

    std::vector<HelpTopic> m_topics;
    const HelpTopic* m_shown = nullptr;
    std::string m_loadError;
    QLineEdit* m_search;
    QListWidget* m_list;
    QTextBrowser* m_text;
};

}  // namespace ov::platform
