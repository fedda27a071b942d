/*
 * Shows help topics in a browser beside a searchable list. The constructor builds the widgets,
 * loads m_topics once and fills the list; after that the list, the links and the two Show methods
 * all end in Display. m_shown and the pointers in FillList point into m_topics, so that vector
 * must not change once topics are in use. Code that alters the list blocks its signals, or the
 * change would come back as a choice by the user.
 */
#include "platform/qt/qt_help_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>
#include <sstream>

namespace ov::platform {

QtHelpWindow::QtHelpWindow(const std::string& path, QWidget* parent) : QWidget(parent) {
    setObjectName("helpWindow");
    // Gives the help a window of its own even with a parent; a plain child widget would be drawn
    // inside the parent.
    setWindowFlag(Qt::Window);
    setWindowTitle("Orvane Help");
    auto* splitter = new QSplitter(this);
    auto* side = new QWidget(splitter);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(4, 4, 4, 4);
    column->addWidget(new QLabel("&Search:", side));
    m_search = new QLineEdit(side);
    m_search->setObjectName("helpSearch");
    m_search->setPlaceholderText("words to look for");
    m_search->setClearButtonEnabled(true);
    // The label was made before the field, so it is fetched back from the layout to make Alt+S
    // move to the search field.
    qobject_cast<QLabel*>(column->itemAt(0)->widget())->setBuddy(m_search);
    column->addWidget(m_search);
    m_list = new QListWidget(side);
    m_list->setObjectName("helpIndex");
    column->addWidget(m_list, 1);
    m_text = new QTextBrowser(splitter);
    m_text->setObjectName("helpText");
    // The browser must not follow links itself: "topic:KEY" is no document it could load, and the
    // anchorClicked handler below deals with it.
    m_text->setOpenLinks(false);
    splitter->addWidget(side);
    splitter->addWidget(m_text);
    splitter->setStretchFactor(1, 3);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    resize(820, 560);

    connect(m_search, &QLineEdit::textChanged, this, &QtHelpWindow::FillList);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 means that no item is current.
        if (row < 0) return;
        QString key = m_list->item(row)->data(Qt::UserRole).toString();
        // Items carry the topic's key and not its row, since sorting and searching change the
        // order. The topic already on show is not displayed again.
        for (const HelpTopic& t : m_topics)
            if (QString::fromStdString(t.key) == key && &t != m_shown) Display(t);
    });
    connect(m_text, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // For "topic:KEY" the scheme is "topic" and the path is "KEY"; links with other schemes do
        // nothing.
        if (url.scheme() == "topic") ShowTopic(url.path().toStdString());
    });
    // The topics have to be loaded before FillList, which builds the list from them.
    Load(path.empty() ? FindHelpFile() : path);
    FillList({});
}

void QtHelpWindow::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) {
        m_loadError = path.empty() ? "the help text ov-help.txt was not found beside the program"
                                   : "the help text " + path + " cannot be read";
        m_topics.push_back(HelpTopic{kHelpContents, "contents", "Contents",
                                     "<p>No help is installed: " + m_loadError + ".</p>"});
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> errors;
    m_topics = ParseHelpText(text.str(), &errors);
    // Only the first parse error is kept, and the topics that were parsed stay in use, so
    // LoadError can be set while help is available.
    if (!errors.empty()) m_loadError = path + ": " + errors.front();
}

void QtHelpWindow::FillList(const QString& query) {
    // Without this, selecting the current item while filling would emit currentRowChanged.
    m_list->blockSignals(true);
    m_list->clear();
    std::vector<const HelpTopic*> shown;
    // A blank query lists every topic by title, ignoring case. Pointers are sorted, so m_topics
    // keeps its order and addresses; search results stay in the order SearchHelp gives.
    if (query.trimmed().isEmpty()) {
        for (const HelpTopic& t : m_topics) shown.push_back(&t);
        std::sort(shown.begin(), shown.end(), [](const HelpTopic* a, const HelpTopic* b) {
            return QString::fromStdString(a->title).compare(QString::fromStdString(b->title),
                                                            Qt::CaseInsensitive) < 0;
        });
    } else {
        shown = SearchHelp(m_topics, query.toStdString());
    }
    for (const HelpTopic* t : shown) {
        auto* item = new QListWidgetItem(QString::fromStdString(t->title), m_list);
        item->setData(Qt::UserRole, QString::fromStdString(t->key));
        // Keeps the topic on show marked when it is still among the results.
        if (t == m_shown) m_list->setCurrentItem(item);
    }
    m_list->blockSignals(false);
}

void QtHelpWindow::Display(const HelpTopic& topic) {
    m_shown = &topic;
    // Links are drawn in the document's colour, not the browser's: one that reads on
    // the background the program's look gave the browser.
    m_text->ensurePolished();
    QPalette palette = m_text->palette();
    const QColor base = palette.color(QPalette::Base);
    const TextColour link = ReadableLinkColour(TextColour{static_cast<uint8_t>(base.red()),
                                                          static_cast<uint8_t>(base.green()),
                                                          static_cast<uint8_t>(base.blue())});
    const QColor linkColour(link.r, link.g, link.b);
    palette.setColor(QPalette::Link, linkColour);
    palette.setColor(QPalette::LinkVisited, linkColour);
    m_text->setPalette(palette);
    // The style sheet applies only to HTML set after it, so it has to come before setHtml.
    m_text->document()->setDefaultStyleSheet(
        QStringLiteral("a { color: %1; }").arg(linkColour.name()));
    // The title is plain text and is escaped; the body is already HTML and goes in as it is.
    m_text->setHtml("<h2>" + QString::fromStdString(topic.title).toHtmlEscaped() + "</h2>\n" +
                    QString::fromStdString(topic.body));
    m_list->blockSignals(true);
    // When a search has filtered the topic out, no row matches and the selection stays as it was.
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(Qt::UserRole).toString() == QString::fromStdString(topic.key))
            m_list->setCurrentRow(i);
    m_list->blockSignals(false);
    // Opened from a modal dialog, the help is modal over it, or it could not be used
    // until the dialog closed; opened from the main window it leaves that usable.
    QWidget* modal = QApplication::activeModalWidget();
    Qt::WindowModality wanted = modal && modal != this ? Qt::ApplicationModal : Qt::NonModal;
    // A change of modality takes effect only when a window is shown anew, hence the hide. While
    // the help is itself the active modal window, wanted comes out as NonModal; the second test
    // then keeps its modality, so following a link does not drop it.
    if (windowModality() != wanted && !(isVisible() && modal == this)) {
        hide();
        setWindowModality(wanted);
    }
    show();
    raise();
    activateWindow();
}

void QtHelpWindow::ShowContext(int context) {
    const HelpTopic* contents = nullptr;
    for (const HelpTopic& t : m_topics) {
        if (t.context == context) {
            Display(t);
            return;
        }
        // Remembered on the way, so one pass serves both the exact match and the fallback; without
        // a contents topic the first topic is shown.
        if (t.context == kHelpContents) contents = &t;
    }
    if (contents)
        Display(*contents);
    else if (!m_topics.empty())
        Display(m_topics.front());
}

// The key has to match exactly, case included. On false the window is left as it was.
bool QtHelpWindow::ShowTopic(std::string_view key) {
    for (const HelpTopic& t : m_topics)
        if (t.key == key) {
            Display(t);
            return true;
        }
    return false;
}

}  // namespace ov::platform
