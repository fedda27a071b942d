/*
 * Qt dialogs for reading a mail packet: choose an area, step through its messages, write replies
 * and save text to a file. RunQwkBrowser builds the options and runs an AreaDialog modally; the
 * dialog's QwkBrowser holds the reading position, and the widgets are refilled from it after a
 * move. The area dialog is either choosing an area or browsing one, and SetChoosing switches its
 * buttons between the two. Reply text passes through MSG.TMP in the reader's work directory, which
 * has to exist before the editor starts. ClosingSequence stores the last-read marks and exports
 * replies before a packet is left.
 */
#include "qwk/ui/qwk_dialogs.h"

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "config/parameter_record.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/spawn.h"
#include "qwk/qwk_files.h"
#include "qwk/qwk_reply.h"
#include "terminal/terminal_display.h"
#include "terminal/view/terminal_view.h"
#include "ui/file_lister.h"

namespace ov::qwk::ui {

namespace pf = ov::platform;

namespace {

// The message list is padded with blank rows up to this count, so a short message still fills it.
constexpr int kListRows = 26;
constexpr size_t kWelcomeLimit = 256 * 1024;
// Item data roles of the area list. BuildAreaList fills them and AreaDelegate draws from them, so
// both must agree on what each role holds.
constexpr int kNumberRole = Qt::UserRole + 1;
constexpr int kNameRole = Qt::UserRole + 2;
constexpr int kCountRole = Qt::UserRole + 3;

// COLORREF values of the drawing are 0x00BBGGRR.
QColor FromColorRef(uint32_t ref) {
    // Red is the low byte: 0x7F0000 gives red 0, green 0, blue 127, a dark blue.
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

// Converts byte by byte, so one byte gives one character and column positions survive. The loop
// variable is unsigned because a signed char would turn bytes from 128 up into negative values.
QString FromPc(std::string_view text) {
    QString s;
    for (unsigned char c : text) s += QChar(static_cast<char16_t>(pf::Cp437TextToUnicode(c)));
    return s;
}

// The way back from FromPc. One UTF-16 unit gives one byte, so a string cut to 24 characters also
// fits in 24 bytes; a character without a code page equivalent becomes '?'.
std::string ToPc(const QString& text) {
    std::string s;
    for (QChar c : text) {
        int b = pf::UnicodeToCp437Text(c.unicode());
        s += static_cast<char>(b < 0 ? '?' : b);
    }
    return s;
}

// The object name is the key by which SetChoosing and the findChild calls locate a button later.
// Auto-default is off so that a focused button leaves Return to the dialog's own key handling. The
// parent is the context of the connection, so the action is dropped when the parent goes.
QPushButton* Button(QWidget* parent, const char* text, int control, std::function<void()> act) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QStringLiteral("control%1").arg(control));
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, parent, std::move(act));
    return b;
}

// Returns the widget it was given, so that creating, naming and assigning fit in one expression.
template <typename W>
W* Named(W* w, int control) {
    w->setObjectName(QStringLiteral("control%1").arg(control));
    return w;
}

// The area list: number (dark blue), name 50 units on (blue), count 240 units on
// (green, or "----" in dark red when the area is empty).
class AreaDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the three columns from the item roles and ignores the display text. The painter is
    // saved and restored because the pen is changed several times and the view goes on to use the
    // same painter for other rows.
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        p->save();
        bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        // Dialog units are scaled to the font: with an average width of 8 pixels the name starts
        // 100 pixels in (8 * 50 / 4) and the count 480. Multiplying before dividing keeps the
        // precision that integer division would lose.
        int unit = option.fontMetrics.averageCharWidth();  // four dialog units
        QRect r = option.rect.adjusted(2, 0, 0, 0);
        // On a selected row the highlight text colour replaces the column colours, which might be
        // unreadable on the highlight background.
        auto colour = [&](uint32_t ref) {
            p->setPen(selected ? option.palette.highlightedText().color() : FromColorRef(ref));
        };
        colour(0x7F0000);
        p->drawText(r, Qt::AlignVCenter, QStringLiteral("  ") + index.data(kNumberRole).toString());
        colour(0xFF0000);
        p->drawText(r.adjusted(unit * 50 / 4, 0, 0, 0), Qt::AlignVCenter,
                    index.data(kNameRole).toString());
        // A missing count role reads as 0 and is therefore drawn as an empty area.
        int count = index.data(kCountRole).toInt();
        colour(count < 1 ? 0x00007F : 0x007F00);
        p->drawText(r.adjusted(unit * 240 / 4, 0, 0, 0), Qt::AlignVCenter,
                    count < 1 ? QStringLiteral("----") : QStringLiteral("%1").arg(count, 4));
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.rect = option.rect;
            option.widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p,
                                                  option.widget);
        }
        p->restore();
    }
};

// Ordinary text leaves the switch and gets the caller's colour, so it follows the list's palette
// while the marked kinds have fixed colours. Having no default label lets the compiler warn when a
// new kind is added.
QColor ColourOf(LineColour c, const QColor& text) {
    switch (c) {
        case LineColour::Quote:
            return FromColorRef(0xFF0000);
        case LineColour::Banner:
            return FromColorRef(0x00FFFF);
        case LineColour::Rule:
            return FromColorRef(0x007F7F);
        case LineColour::Origin:
            return FromColorRef(0x00007F);
        case LineColour::Text:
            break;
    }
    return text;
}

}  // namespace

// --- Welcome screen ----------------------------------------------------------------------
WelcomeDialog::WelcomeDialog(const QwkControl& control, std::string_view screen, QWidget* parent)
    : QDialog(parent), m_display(std::make_unique<ov::terminal::TerminalDisplay>(80, 25)) {
    setObjectName(QStringLiteral("DISPSCREEN_DLG"));
    setWindowTitle(FromPc(control.boardName));
    auto* layout = new QVBoxLayout(this);
    auto* text =
        Named(new QLabel(FromPc(control.boardName + "\r\n" + control.city + "\r\n" + control.sysop),
                         this),
              4545);
    layout->addWidget(text);
    // No reply sink: a cursor-position request in the file gets no answer on the line.
    m_display->DisplayText(screen);
    // The view gets a plain pointer; the display stays owned by m_display.
    m_view = new ov::terminal::TerminalView(m_display.get(), this);
    m_view->SetFollowWidgetSize(false);
    layout->addWidget(m_view);
    auto* ok = Button(this, "&OK", 1, [this] { accept(); });
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    // The text went into the display before the view existed, so the view has to be told that
    // there is something to draw.
    m_view->ModelChanged();
}

// Defined here because the unique_ptr member needs the complete TerminalDisplay type, which the
// header merely declares.
WelcomeDialog::~WelcomeDialog() = default;

// --- Reply header ------------------------------------------------------------------------
HeaderDialog::HeaderDialog(QwkBrowser& browser, const ComposeFields& fields, bool isReply,
                           const BrowserOptions& options, const QString& caption, QWidget* parent)
    : QDialog(parent),
      m_browser(browser),
      m_fields(fields),
      m_isReply(isReply),
      m_options(options) {
    // m_browser and m_options are references, so both must outlive the dialog; AreaDialog passes
    // its own members and runs this dialog to its end. The compose fields are copied.
    setObjectName(QStringLiteral("QWK_HDR_EDIT_DLG"));
    setWindowTitle(caption);
    auto* grid = new QGridLayout(this);
    // Adds one labelled row and returns its edit, so the three fields differ just in label,
    // number, text and row.
    auto field = [&](const char* label, int control, const std::string& text, int row) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        auto* e = Named(new QLineEdit(FromPc(text), this), control);
        e->setMaxLength(25);
        grid->addWidget(e, row, 1, 1, 3);
        return e;
    };
    // The sender comes from the session settings, while addressee and subject come from the
    // compose fields.
    m_from = field("From ", 160, browser.Session().settings.userName, 0);
    m_to = field("  To", 161, fields.to, 1);
    m_subject = field("Subj", 162, fields.subject, 2);
    auto* pub = Named(new QRadioButton(QStringLiteral("&Public"), this), 120);
    m_private = Named(new QRadioButton(QStringLiteral("Pri&Vate"), this), 121);
    // Radio buttons with the same parent exclude each other, so Save needs to look at the private
    // one alone.
    pub->setChecked(true);
    grid->addWidget(pub, 3, 0);
    grid->addWidget(m_private, 3, 1);
    grid->addWidget(Button(this, "&External Editor", 172, [this] { RunEditor(false); }), 4, 0);
    grid->addWidget(Button(this, "&Spell Check", 173, [this] { RunEditor(true); }), 4, 1);
    m_save = Button(this, "Sa&ve", 170, [this] { Save(); });
    // Save stays off until RunEditor has been through a program run, which ties saving to an
    // editor or speller having been called.
    m_save->setEnabled(false);
    grid->addWidget(m_save, 4, 2);
    grid->addWidget(Button(this, "&Abort", 2, [this] { reject(); }), 4, 3);
    auto* config = Button(this, "&Config", 311, [this] {
        if (m_options.configurePrograms) m_options.configurePrograms();
    });
    // Without a hook there is nothing to open, so the button is greyed out.
    config->setEnabled(static_cast<bool>(m_options.configurePrograms));
    grid->addWidget(config, 5, 0);
}

// Prepares MSG.TMP where needed, starts the program in the work directory and waits for its exit
// code. A reply finds the file already filled with the quoted text by AreaDialog::Reply, so it is
// not created here.
int HeaderDialog::RunEditor(bool speller) {
    const std::string& work = m_browser.Session().reader.WorkDirectory();
    std::string msgTmp = FileInDirectory(work, "MSG.TMP");
    // Just the first editor run of a new message creates the file. Without m_msgTmpMade a second
    // run would truncate what the user had already written.
    if (!speller && !m_isReply && !m_msgTmpMade) {
        // The stream lives in this block, so it is flushed and closed before the editor opens the
        // file.
        std::ofstream out(msgTmp, std::ios::binary | std::ios::trunc);
        out << "\r\n\r\n";
        if (!out) {
            // Without the file there is nothing to edit: the dialog closes as if aborted and no
            // program is started.
            reject();
            return -1;
        }
        m_msgTmpMade = true;
    }
    std::string program = speller ? m_options.spellerProgram : m_options.editorProgram;
    std::vector<std::string> argv = EditorCommand(program, msgTmp);
    pf::SpawnResult started = pf::Spawn(argv, work);
    // A program that could not be started gives its error number negated, so error 2 is shown as
    // -2 and can be told from an exit code of 2.
    int code = started.pid > 0 ? pf::WaitChild(started.pid) : -started.error;
    if (code != 0)
        pf::ShowMessageBox("Return Code Non-Zero",
                           CommandLineText(argv) + " returned " + std::to_string(code),
                           pf::BoxIcon::Stop);
    // Reached after a non-zero code as well: the code is reported, but the user may still save.
    m_save->setEnabled(true);
    return code;
}

// Collects the fields in code page bytes, stamps them with the local time and hands them to
// WriteReply. The message text is not passed along here.
bool HeaderDialog::Save() {
    ReplyFields f;
    // The edits accept 25 characters, of which the first 24 are kept.
    f.from = ToPc(m_from->text().left(24));
    f.to = ToPc(m_to->text().left(24));
    f.subject = ToPc(m_subject->text().left(24));
    f.conference = m_fields.conference;
    f.isPrivate = m_private->isChecked();
    // A new message answers nothing, so the reference to an answered message is set for replies
    // alone.
    f.answered = m_isReply ? m_fields.answered : std::nullopt;
    std::time_t now = std::time(nullptr);
    localtime_r(&now, &f.when);
    bool written = WriteReply(m_browser.Session().reader, f) == 1;
    // The browser hears of the reply after a successful write alone; OpenHeaderDialog then reads
    // the area count again.
    if (written) m_browser.ReplyAdded();
    accept();
    return written;
}

// --- Browser -----------------------------------------------------------------------------
AreaDialog::AreaDialog(QwkSession& session, BrowserOptions options, QWidget* parent)
    : QDialog(parent), m_session(session), m_options(std::move(options)), m_browser(session) {
    // m_browser was built on the same session object that m_session refers to, so a packet loaded
    // through the session is what the browser works on. The session must outlive the dialog.
    setObjectName(QStringLiteral("QWK_AREA_DIALOG"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Message Areas"), this));
    m_areas = Named(new QComboBox(this), 99);
    // A fixed-width font keeps the number, name and count columns lined up.
    m_areas->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_areas->setItemDelegate(new AreaDelegate(m_areas));
    m_areas->setMinimumContentsLength(60);
    // activated is emitted for the user's choice and not for setCurrentIndex, so moving the list
    // from code does not call back into the browser.
    connect(m_areas, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { m_browser.Preselect(index); });
    top->addWidget(m_areas, 1);
    top->addWidget(Button(this, "&Select Area", 105, [this] { SelectArea(); }));
    top->addWidget(Button(this, "&Next Area", 106, [this] { NextArea(); }));
    top->addWidget(Button(this, "&Enter Msg", 111, [this] { EnterMessage(); }));
    layout->addLayout(top);

    auto* header = Named(new QFrame(this), 1919);
    header->setFrameShape(QFrame::Panel);
    auto* grid = new QGridLayout(header);
    // Builds one caption and value pair and returns the value label, which ShowMessage fills
    // later.
    auto value = [&](const char* label, int labelControl, int valueControl, int row) {
        grid->addWidget(Named(new QLabel(QString::fromUtf8(label), header), labelControl), row, 0);
        auto* v = Named(new QLabel(header), valueControl);
        grid->addWidget(v, row, 1);
        return v;
    };
    m_from = value("From:", 129, 130, 0);
    m_to = value("To:", 131, 132, 1);
    m_subject = value("Subj:", 125, 126, 2);
    m_position = Named(new QLabel(header), 141);
    m_date = Named(new QLabel(header), 128);
    grid->addWidget(m_position, 0, 2);
    grid->addWidget(m_date, 1, 2);
    grid->addWidget(Button(header, "&Reply", 110, [this] { Reply(); }), 0, 3);
    grid->addWidget(Button(header, "&Write to file", 113, [this] { WriteToFile(); }), 1, 3);
    // The numbers 115 and 116 occur again in the bottom row, so code that switches these buttons
    // has to visit all matches and not the first one.
    grid->addWidget(Button(header, "<<", 115, [this] { Previous(); }), 2, 3);
    grid->addWidget(Button(header, ">>", 116, [this] { Next(); }), 2, 4);
    layout->addWidget(header);
    // The panels are kept so that ClosingSequence can hide them and OpenPacket can show them
    // again.
    m_panels[0] = header;

    m_lines = Named(new QListWidget(this), 101);
    m_lines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The list would use the arrow keys and Return itself; the filter sees them first and turns
    // them into browsing commands.
    m_lines->installEventFilter(this);
    layout->addWidget(m_lines, 1);

    auto* bottom = Named(new QFrame(this), 1920);
    auto* row = new QHBoxLayout(bottom);
    row->addWidget(Button(bottom, "<<", 115, [this] { Previous(); }));
    row->addWidget(Button(bottom, ">>", 116, [this] { Next(); }));
    row->addStretch();
    row->addWidget(Button(bottom, "&Close", 2, [this] { CloseBrowser(); }));
    row->addWidget(Button(bottom, "&Load QWK", 117, [this] { LoadAnother(); }));
    row->addWidget(Button(bottom, "&Help", 495, [this] {
        if (m_options.showHelp) m_options.showHelp(115);
    }));
    layout->addWidget(bottom);
    m_panels[1] = bottom;
    resize(640, 560);
}

AreaDialog::~AreaDialog() = default;

// Also called on a dialog that has already shown another packet, so it resets what ClosingSequence
// changed. When loading fails it returns before touching any widget.
bool AreaDialog::OpenPacket(const std::string& packet) {
    if (!LoadPacket(m_session, packet)) return false;
    // Arms ClosingSequence again for the new packet; left true, its last-read marks and replies
    // would not be written.
    m_closed = false;
    if (m_options.showWelcome) ShowWelcome();
    setWindowTitle(FromPc(m_session.reader.Control().boardName));
    for (QWidget* w : m_panels) w->setVisible(true);
    m_areas->setVisible(true);
    m_lines->setVisible(true);
    // Must come before BuildAreaList, which reads the browser's areas and selected index.
    m_browser.Start();
    BuildAreaList();
    SetChoosing(true);
    // Until an area is chosen the browsing commands stay off, Enter Msg and Load QWK too.
    for (int control : {111, 117, 495})
        for (auto* b : findChildren<QPushButton*>(QStringLiteral("control%1").arg(control)))
            b->setEnabled(false);
    m_lines->clear();
    for (int i = 0; i < kListRows; ++i) m_lines->addItem(QStringLiteral(" "));
    // On the first load the dialog is not on screen yet, so the popup waits for the event loop.
    // The combo box is the timer's context, which cancels the call if the box is destroyed first.
    if (m_browser.SelectedIndex() >= 0 && m_options.openDropDowns)
        QTimer::singleShot(0, m_areas, [this] { m_areas->showPopup(); });
    return true;
}

// A packet that names no welcome file, or one whose file cannot be read, is opened without this
// screen.
void AreaDialog::ShowWelcome() {
    const QwkControl& c = m_session.reader.Control();
    if (c.welcomeFile.empty()) return;
    std::optional<std::vector<uint8_t>> bytes = ReadFileBytes(
        FileInDirectory(m_session.reader.WorkDirectory(), c.welcomeFile), kWelcomeLimit);
    if (!bytes) return;
    // The view points into bytes, which stays alive until the modal dialog below has returned.
    std::string_view screen(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (m_options.showOnTerminal) m_options.showOnTerminal(screen);
    WelcomeDialog welcome(c, screen, this);
    welcome.exec();
}

void AreaDialog::BuildAreaList() {
    m_areas->clear();
    for (const AreaEntry& a : m_browser.Areas()) {
        // This text is what the closed box shows and what OpenHeaderDialog uses as its caption;
        // the open list is drawn from the roles instead.
        m_areas->addItem(FromPc(AreaNumberText(a.number) + "  " + a.name));
        int i = m_areas->count() - 1;
        m_areas->setItemData(i, QString::fromStdString(AreaNumberText(a.number)), kNumberRole);
        m_areas->setItemData(i, FromPc(a.name), kNameRole);
        m_areas->setItemData(i, a.count, kCountRole);
    }
    // Adding the first item to an empty box makes it current, so the browser's choice is set last.
    // An index of -1 leaves nothing selected.
    m_areas->setCurrentIndex(m_browser.SelectedIndex());
}

// Switches the whole dialog between choosing an area and reading one. Next Area and Close work in
// both states. The search for buttons is recursive, so those inside the two panels are found too.
void AreaDialog::SetChoosing(bool choosing) {
    for (QPushButton* b : findChildren<QPushButton*>()) {
        // Skips the seven letters of "control": "control105" gives 105. A name without a number
        // gives 0 and falls to the default case, which leaves the button alone.
        int control = b->objectName().mid(7).toInt();
        switch (control) {
            case 105:
                b->setEnabled(choosing);
                break;
            case 106:
            case 2:
                b->setEnabled(true);
                break;
            case 110:
            case 113:
            case 115:
            case 116:
            case 111:
            case 117:
            case 495:
                b->setEnabled(!choosing);
                break;
            default:
                break;
        }
    }
    m_lines->setEnabled(!choosing);
    if (choosing) m_areas->setFocus();
}

// Refills header labels and list from the browser's current message. When none is showing, the
// widgets keep what they had.
void AreaDialog::ShowMessage() {
    if (!m_browser.Showing()) return;
    QwkHeader h = m_browser.Header();
    m_lines->clear();
    m_from->setText(FromPc(h.from));
    m_to->setText(FromPc(h.to));
    m_subject->setText(FromPc(h.subject));
    m_position->setText(QString::fromStdString(m_browser.PositionText()));
    m_date->setText(FromPc(h.date + " " + h.time));
    QColor text = m_lines->palette().color(QPalette::Text);
    // A message of 10 lines gets 16 blank rows after it; one with more than 26 lines is shown
    // whole and gets none.
    for (const std::string& line : m_browser.Lines()) {
        // Giving the list as parent appends the item and hands it over to the list.
        auto* item = new QListWidgetItem(FromPc(line), m_lines);
        item->setForeground(ColourOf(ColourOfLine(line), text));
    }
    while (m_lines->count() < kListRows) m_lines->addItem(QStringLiteral(" "));
    // With the focus here, Left and Right reach eventFilter and page through the messages.
    m_lines->setFocus();
}

// Opens the chosen area and changes to reading.
void AreaDialog::SelectArea() {
    // An index set from code emitted no activated signal, so the current row is passed to the
    // browser once more.
    if (m_areas->currentIndex() >= 0) m_browser.Preselect(m_areas->currentIndex());
    m_areas->hidePopup();
    bool compose = m_browser.SelectArea();
    // Without an area the dialog stays in the choosing state.
    if (!m_browser.HasArea()) return;
    SetChoosing(false);
    // A true result asks for a new message; the header dialog runs to its end before the area's
    // message is drawn.
    if (compose) OpenHeaderDialog(false);
    ShowMessage();
}

// Moves the selection without opening the area; the user still has to confirm it with Select Area
// or Return.
void AreaDialog::NextArea() {
    m_browser.NextArea();
    m_areas->setCurrentIndex(m_browser.SelectedIndex());
    SetChoosing(true);
    if (m_options.openDropDowns) m_areas->showPopup();
}

// The header dialog does not open here. The user first picks the area for the message, and
// SelectArea opens the dialog when the browser's result asks for it.
void AreaDialog::EnterMessage() {
    m_browser.EnterMessage();
    SetChoosing(true);
    if (m_options.openDropDowns) m_areas->showPopup();
}

void AreaDialog::OpenHeaderDialog(bool isReply) {
    ComposeFields fields = isReply ? ReplyFieldsFor(m_browser) : NewMessageFieldsFor(m_browser);
    HeaderDialog dialog(m_browser, fields, isReply, m_options, m_areas->currentText(), this);
    dialog.exec();
    // A saved reply can change the count of the first area, so row 0 is refreshed in place and the
    // list keeps its selection.
    if (!m_browser.Areas().empty())
        m_areas->setItemData(0, m_browser.Areas().front().count, kCountRole);
}

void AreaDialog::Reply() {
    m_browser.SaveLastRead();
    if (!m_browser.Showing()) return;
    std::string msgTmp = JoinPath(m_session.reader.WorkDirectory(), "MSG.TMP");
    // The temporary stream is closed at the end of the statement, so the quoted text is complete
    // on disk before the header dialog can start an editor on it. Text from an earlier reply is
    // truncated away.
    std::ofstream(msgTmp, std::ios::binary | std::ios::trunc) << QuotedReply(m_browser.Lines());
    OpenHeaderDialog(true);
}

void AreaDialog::WriteToFile() {
    if (m_lines->count() == 0) return;
    // Close is off while the file picker is up, and it is turned on again before the cancel check
    // so that no path leaves it disabled.
    QPushButton* close = findChild<QPushButton*>(QStringLiteral("control2"));
    if (close) close->setEnabled(false);
    std::string path = pf::ChooseSaveFileName(m_options.screensDirectory,
                                              SuggestedFileName(m_browser.Header().subject));
    if (close) close->setEnabled(true);
    if (path.empty()) return;
    std::vector<std::string> items;
    // Takes the rows as the list shows them, converted back to code page bytes, blank padding rows
    // included.
    for (int i = 0; i < m_lines->count(); ++i) items.push_back(ToPc(m_lines->item(i)->text()));
    // Append mode: choosing an existing file adds the message after its contents.
    std::ofstream(path, std::ios::binary | std::ios::app) << WrittenText(items);
}

void AreaDialog::Previous() {
    if (m_browser.Previous()) ShowMessage();
}

// Past the last message the dialog goes back to choosing, with the list on whatever area the
// browser now has selected.
void AreaDialog::Next() {
    if (m_browser.Next()) {
        ShowMessage();
        return;
    }
    m_areas->setCurrentIndex(m_browser.SelectedIndex());
    SetChoosing(true);
    if (m_options.openDropDowns) m_areas->showPopup();
}

// Can be called repeatedly: with nothing loaded, or after a first run, it returns true at once.
bool AreaDialog::ClosingSequence() {
    if (m_closed || !m_session.loaded) return true;
    // The browser's position has to reach the session before WriteLastRead puts the marks on disk.
    m_browser.SaveLastRead();
    m_session.reader.WriteLastRead();
    for (QWidget* w : m_panels) w->setVisible(false);
    m_areas->setVisible(false);
    m_lines->setVisible(false);
    // Set before the export, so a call arriving in the meantime does not start a second one.
    m_closed = true;
    return ExportReplies(m_session);
}

// The current packet is closed before the picker opens, so cancelling there ends the dialog
// instead of returning to that packet. done is called directly, which avoids another pass through
// the reject override.
void AreaDialog::LoadAnother() {
    ClosingSequence();
    std::string packet = pf::ChooseOpenFileName(m_options.downloadDirectory,
                                                {{"(*.QWK)", "*.QWK;*.qwk"}, {"(*.*)", "*"}});
    if (packet.empty() || !OpenPacket(packet)) done(QDialog::Rejected);
}

void AreaDialog::CloseBrowser() {
    ClosingSequence();
    done(QDialog::Accepted);
}

// Escape and the window's close button arrive here in a QDialog, so those ways out also store the
// marks and export the replies.
void AreaDialog::reject() { CloseBrowser(); }

void AreaDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Select Area is enabled while an area is being chosen, so its state tells which meaning
        // Return has.
        QPushButton* select = findChild<QPushButton*>(QStringLiteral("control105"));
        if (select && select->isEnabled())
            SelectArea();
        else
            Next();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool AreaDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_lines && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Right) {
            Next();
            return true;
        }
        if (key->key() == Qt::Key_Left) {
            Previous();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Passed on by hand so that Return acts the same with the focus in the list as
            // elsewhere in the dialog.
            keyPressEvent(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// --- Entry -------------------------------------------------------------------------------
bool RunQwkBrowser(QWidget* parent, QwkSession& session, const std::string& packet,
                   BrowserOptions hooks) {
    namespace fld = ov::config::fld;
    const ov::config::ParameterRecord& prm = ov::config::Prm();
    // The settings must be in the session before a header dialog opens, as the From field is read
    // from there.
    session.settings = SettingsFromRecord();
    BrowserOptions options;
    // Just the three callbacks are taken from the hooks; openDropDowns and showWelcome stay at
    // their default of true.
    options.showHelp = std::move(hooks.showHelp);
    options.showOnTerminal = std::move(hooks.showOnTerminal);
    options.configurePrograms = std::move(hooks.configurePrograms);
    char self[4096] = {};
    // readlink adds no terminating NUL, so the returned length decides how much of the buffer is
    // used.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    // The default editor is looked for beside the running program: /opt/x/reader gives
    // /opt/x/Scrivel. If the link cannot be read, the bare name is used.
    std::string scrivel =
        n > 0 ? (std::filesystem::path(std::string(self, static_cast<size_t>(n))).parent_path() /
                 "Scrivel")
                    .string()
              : std::string("Scrivel");
    options.editorProgram =
        ov::ui::ProgramOrDefault(prm.Text(fld::kEditorProgram), scrivel.c_str());
    // The standard command "true" does nothing and exits with 0, so without a configured speller
    // the button reports no error and still enables Save.
    options.spellerProgram = ov::ui::ProgramOrDefault(prm.Text(fld::kSpellerProgram), "true");
    options.screensDirectory = pf::ResolveDosPath(prm.Text(fld::kScreensDirectory));
    options.downloadDirectory = pf::ResolveDosPath(prm.Text(fld::kDownloadFolder));
    std::string chosen = packet;
    if (chosen.empty())
        chosen = pf::ChooseOpenFileName(options.downloadDirectory,
                                        {{"(*.QWK)", "*.QWK;*.qwk"}, {"(*.*)", "*"}});
    if (chosen.empty()) return false;
    AreaDialog dialog(session, options, parent);
    // A packet that fails to load ends here, before a window has been shown.
    if (!dialog.OpenPacket(chosen)) return false;
    dialog.exec();
    return true;
}

}  // namespace ov::qwk::ui
