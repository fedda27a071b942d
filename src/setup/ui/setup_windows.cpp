/*
 * Shows the installer's windows: a main window with three large buttons, the install dialog and
 * the about box. InstallCommand reads the script and the environment and hands both to an
 * InstallDialog, whose Installer does the work. The dialog goes round through Post, RunStep and
 * Show: a step arrives by the event queue, runs in the Installer, and the widgets are then filled
 * from its DialogState, so the dialog keeps no progress of its own. Both dialogs run modally from
 * the main window, and the install dialog borrows a style object that the window owns and that
 * must outlive it.
 */
#include "setup/ui/setup_windows.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/look3d.h"
#include "ui/view/look3d_style.h"

namespace ov::setup {
namespace {

const QColor kDarkBlue(0, 0, 127);
const QColor kDarkRed(127, 0, 0);
const QColor kLightGrey(192, 192, 192);
constexpr int kButtonHeight = 200;

// Reads the bytes as UTF-8, the counterpart of toStdString below, so that paths keep their
// characters both ways.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Labels, buttons and edit fields take their colours from different palette roles, so the pair is
// set for each of them. setColor without a group covers the disabled state too, which therefore
// looks the same as the enabled one.
void SetColours(QWidget* w, const QColor& text, const QColor& background) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::Button, background);
    p.setColor(QPalette::Base, background);
    w->setPalette(p);
    // A child widget does not paint its Window colour by itself; without this a label would show
    // its parent's background.
    w->setAutoFillBackground(true);
}

}  // namespace

// --- Drawings -------------------------------------------------------------------------

QIcon SetupIcon(int index) {
    QPixmap pm(32, 32);
    // A new pixmap has undefined contents, which would show around the drawing.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    switch (index) {
        case 0:  // a disk going into a box
            p.setBrush(QColor(0, 0, 160));
            p.drawRect(6, 4, 20, 20);
            p.setBrush(Qt::white);
            p.drawRect(10, 4, 12, 7);
            p.setBrush(QColor(200, 160, 0));
            p.drawRect(4, 22, 24, 8);
            break;
        case 1:  // an "i" in a circle
            p.setBrush(QColor(0, 128, 255));
            p.drawEllipse(3, 3, 26, 26);
            p.setPen(QPen(Qt::white, 4));
            p.drawLine(16, 13, 16, 24);
            // The pen is still 4 wide, so a single point is enough for the dot of the "i".
            p.drawPoint(16, 8);
            break;
        default:  // a cross
            p.setBrush(QColor(200, 0, 0));
            p.drawEllipse(3, 3, 26, 26);
            p.setPen(QPen(Qt::white, 4));
            p.drawLine(10, 10, 22, 22);
            p.drawLine(22, 10, 10, 22);
            break;
    }
    return QIcon(pm);
}

QPixmap SetupPicture(int index) {
    QPixmap pm(64, 48);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 64, 48);
    const QColor tones[] = {QColor(0, 96, 0), QColor(0, 64, 128), QColor(128, 0, 0), kDarkBlue};
    // The remainder keeps an index from 0 up inside the four tones. lighter(180) multiplies the
    // brightness by 1.8, so (0, 64, 128) starts near (0, 115, 230) at the top left and reaches the
    // tone itself at the bottom right.
    g.setColorAt(0, tones[index % 4].lighter(180));
    g.setColorAt(1, tones[index % 4]);
    p.fillRect(pm.rect(), g);
    p.setPen(QPen(Qt::white, 2));
    // Four lines at heights 10, 19, 28 and 37, ending at x 40, 47, 54 and 41; the remainder gives
    // the last one its short end (21 % 20 is 1).
    for (int i = 0; i < 4; ++i) p.drawLine(4, 10 + i * 9, 40 + (i * 7) % 20, 10 + i * 9);
    return pm;
}

// --- OwnerButton ----------------------------------------------------------------------

OwnerButton::OwnerButton(const QString& caption, QIcon icon, QPixmap picture, QWidget* parent)
    : QAbstractButton(parent), m_icon(std::move(icon)), m_picture(std::move(picture)) {
    setText(caption);
    // Lets the button take the focus by Tab and by click whatever the style's default is; the
    // dotted frame in paintEvent depends on it.
    setFocusPolicy(Qt::StrongFocus);
}

// Paints from back to front: the bevel, the picture, the icon and caption, then the focus frame,
// so a later part may cover an earlier one.
void OwnerButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool pressed = isDown();
    const QRect item = rect();
    ui::Paint(p, ui::ButtonBevel(ui::ToRect(item), ui::InstallerButtonStyle(), pressed));
    // A third of the button each way, 8 pixels in from the corner: 200 by 66 on a button of 600 by
    // 200. The picture is stretched to fit.
    const QRect picture(item.left() + 8, item.top() + 8, item.width() / 3, item.height() / 3);
    p.drawPixmap(picture, m_picture);
    const ui::ButtonStyle style = ui::InstallerButtonStyle();
    p.setPen(ui::ToQColor(style.text));
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    // Pressing moves the icon and caption by 2 pixels; the picture and the focus frame stay in
    // place.
    const QRect at = pressed ? item.translated(2, 2) : item;
    // The metrics come from the bold font set above, so that the average width fits the text as it
    // is drawn.
    ui::DrawInstallerButtonPieces(p, at, m_icon, QFontMetrics(f).averageCharWidth(), text());
    if (hasFocus()) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        // drawRect's outline reaches one pixel past the rectangle's right and bottom edges, so 7
        // there and 6 at the left and top leave the same 6 pixel margin all round.
        p.drawRect(item.adjusted(6, 6, -7, -7));
    }
}

// --- InstallDialog --------------------------------------------------------------------

InstallDialog::InstallDialog(SetupInf inf, InstallerEnvironment env, QWidget* parent)
    : QDialog(parent), m_installer(std::move(inf), std::move(env)) {
    setObjectName(QStringLiteral("INSTALL_DIALOG"));
    setWindowTitle(QStringLiteral("Orvane for Windows Install"));
    SetColours(this, kDarkRed, kLightGrey);
    // Makes an empty label that Show fills later. Its text can be selected with the mouse, so a
    // path or an error can be copied out.
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        SetColours(l, kDarkRed, kLightGrey);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    m_menuStatus = label("menuStatus");
    m_placesStatus = label("placesStatus");
    m_error = label("error");
    m_error->setWordWrap(true);
    m_notice = label("notice");
    m_notice->setWordWrap(true);
    m_sourceLabel = label("sourceLabel");
    m_destLabel = label("destLabel");
    m_source = label("source");
    m_dest = label("destination");
    m_destCaption = label("destCaption");
    m_destCaption->setText(QStringLiteral("Destination Dir:"));
    m_destField = new QLineEdit(this);
    // Keep this equal to kDestinationMax in the installer: with a longer limit the field would
    // show text that Install cuts off.
    m_destField->setMaxLength(127);
    SetColours(m_destField, Qt::white, Qt::black);
    m_install = new QPushButton(QStringLiteral("&Install"), this);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    for (QPushButton* b : {m_install, m_cancel, m_ok}) {
        SetColours(b, kDarkRed, kLightGrey);
        // Push buttons in a QDialog are auto-default, so the one with the focus would answer
        // Enter. With that off, the choice is left to the setDefault calls in Show.
        b->setAutoDefault(false);
    }

    // Hidden widgets take no room in the layout, so the copying rows 2 and 3 and the destination
    // row 4 can replace each other without leaving a gap.
    auto* grid = new QGridLayout;
    grid->addWidget(m_menuStatus, 0, 0, 1, 2);
    grid->addWidget(m_placesStatus, 1, 0, 1, 2);
    grid->addWidget(m_sourceLabel, 2, 0);
    grid->addWidget(m_source, 2, 1);
    grid->addWidget(m_destLabel, 3, 0);
    grid->addWidget(m_dest, 3, 1);
    grid->addWidget(m_destCaption, 4, 0);
    grid->addWidget(m_destField, 4, 1);
    grid->addWidget(m_error, 5, 0, 1, 2);
    grid->addWidget(m_notice, 6, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_install);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
    resize(620, 260);
    ui::DialogDecoration decoration;
    decoration.sunken = {m_destField};
    decoration.shadows = {m_install, m_cancel, m_ok};
    ui::DecorateDialog(this, std::move(decoration));

    connect(m_install, &QPushButton::clicked, this, [this] {
        // Install changes the state at once, before its first step has run, so Show follows
        // directly to hide the field or to put up the refusal. After a refusal Post gets None and
        // queues nothing.
        Post(m_installer.Install(m_destField->text().toStdString()));
        Show();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    // Set after the maximum length, so a proposal from the script is cut to it as well.
    m_destField->setText(Q(m_installer.ProposedDestination()));
    m_install->setFocus();
    // Open only posts the check of the menu places; it runs when the event loop does, after this
    // constructor has returned.
    Post(m_installer.Open());
    Show();
}

// Queuing returns to the event loop between steps, so repaints and a click on Cancel are handled
// between two files. A direct call would instead nest one level deeper for each file. With the
// dialog as the context object, a step still waiting is dropped when the dialog is destroyed,
// which is how Cancel ends an install under way; files already copied remain.
void InstallDialog::Post(Step step) {
    if (step == Step::None) return;
    QMetaObject::invokeMethod(
        this, [this, step] { RunStep(step); }, Qt::QueuedConnection);
}

void InstallDialog::RunStep(Step step) {
    const Step next = m_installer.Run(step);
    Show();
    // Tests the step just run, not the next one: by now Show has put up the notice and OK, and the
    // dialog comes to the front with them.
    if (step == Step::Finished) raise();
    Post(next);
}

// Copies the whole state each time, so a step need not tell which part it changed. A new field in
// DialogState needs its line here to become visible.
void InstallDialog::Show() {
    const DialogState& s = m_installer.State();
    m_menuStatus->setText(Q(s.menuStatus));
    m_placesStatus->setText(Q(s.placesStatus));
    m_error->setText(Q(s.error));
    m_notice->setText(Q(s.notice));
    // An empty notice is hidden so that its row takes no room.
    m_notice->setVisible(!s.notice.empty());
    m_sourceLabel->setText(Q(s.sourceLabel));
    m_destLabel->setText(Q(s.destLabel));
    m_source->setText(Q(s.source));
    m_dest->setText(Q(s.destination));
    for (QWidget* w : {m_sourceLabel, m_destLabel, m_source, m_dest})
        w->setVisible(s.labelsVisible);
    m_destCaption->setVisible(s.destinationFieldVisible);
    m_destField->setVisible(s.destinationFieldVisible);
    m_install->setVisible(s.installVisible);
    m_cancel->setVisible(s.cancelVisible);
    m_ok->setVisible(s.okVisible);
    m_ok->setEnabled(s.okVisible);
    // Enter answers the step: Install while it is offered, then OK; it never cancels.
    m_install->setDefault(s.installVisible);
    // The two conditions exclude each other, so at most one button is the default.
    m_ok->setDefault(!s.installVisible && s.okVisible);
}

// --- AboutInstallDialog ---------------------------------------------------------------

QString AboutInstallText() {
    // The three paths are what DesktopMenuWriter builds for the vendor name, a group with the id
    // "orvane" and a program named "ov". They are fixed text, so a change of the vendor, or of the
    // group or program in the script, has to be made here too.
    return QStringLiteral(
        "The install utility will copy the program files to the directory you specify. "
        "Installed again over an earlier install, it keeps your own ORV.MDM, key table and "
        "help text as they are and puts the shipped ones beside them, named with .new added. "
        "No program files will be placed outside the specified directory: only the three "
        "menu entry files go outside it, ~/.local/share/applications/orvane-ov.desktop, "
        "~/.local/share/desktop-directories/orvane-orvane.directory and "
        "~/.config/menus/applications-merged/orvane-orvane.menu (below $XDG_DATA_HOME and "
        "$XDG_CONFIG_HOME when those are set). No system files will be altered. Orvane "
        "does not alter your windows INI files, install any DLL files, or in any way alter "
        "your existing hard drive. Orvane uses only the files it keeps in it's own "
        "directory. Should you decide to remove, delete Orvane from your hard drive, "
        "deleting the sub-directory specified and those three menu entry files will "
        "remove %100 of the Orvane setup.");
}

AboutInstallDialog::AboutInstallDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ABOUT_INSTALL_DIALOG"));
    setWindowTitle(QStringLiteral("About Install"));
    SetColours(this, kDarkRed, kLightGrey);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("setup_icon"));
    icon->setPixmap(SetupIcon(0).pixmap(32, 32));
    auto* text = new QLabel(AboutInstallText(), this);
    text->setObjectName(QStringLiteral("aboutText"));
    text->setWordWrap(true);
    text->setMargin(8);
    // The label's own palette overrides the colours it would inherit from the dialog.
    SetColours(text, Qt::white, kDarkBlue);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(text);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    resize(460, 320);
}

// --- InstallMainWindow ----------------------------------------------------------------

InstallMainWindow::InstallMainWindow(QString sourceDir, QWidget* parent)
    : QWidget(parent),
      m_sourceDir(std::move(sourceDir)),
      m_style(std::make_unique<ui::Look3dStyle>([] { return ui::LookColours{}; }, true)),
      m_logo(SetupPicture(3)) {
    setObjectName(QStringLiteral("ModemInstall"));
    setWindowTitle(QStringLiteral("Orvane 1.0 Install"));
    QPalette p = palette();
    p.setColor(QPalette::Window, kDarkBlue);
    setPalette(p);
    setAutoFillBackground(true);
    // One index ties together caption, icon, picture and object name (button10 to button12); the
    // click handlers and the accelerators below count on the same order.
    const char* captions[] = {"Install Menu", "About Install", "Cancel"};
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] =
            new OwnerButton(QString::fromLatin1(captions[i]), SetupIcon(i), SetupPicture(i), this);
        m_buttons[i]->setObjectName(QStringLiteral("button%1").arg(10 + i));
    }
    connect(m_buttons[0], &QAbstractButton::clicked, this, &InstallMainWindow::InstallCommand);
    connect(m_buttons[1], &QAbstractButton::clicked, this, &InstallMainWindow::AboutCommand);
    connect(m_buttons[2], &QAbstractButton::clicked, this, &QWidget::close);
    // The accelerators Alt+I, Alt+A and Alt+X.
    const struct {
        QKeySequence keys;
        int button;
    } accelerators[] = {{QKeySequence(Qt::ALT | Qt::Key_I), 0},
                        {QKeySequence(Qt::ALT | Qt::Key_A), 1},
                        {QKeySequence(Qt::ALT | Qt::Key_X), 2}};
    for (const auto& a : accelerators) {
        // The captions hold no "&", so Qt makes no shortcuts from them and the keys are bound
        // here. An action works only once it has been added to a widget, hence addAction.
        auto* action = new QAction(this);
        action->setShortcut(a.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        OwnerButton* b = m_buttons[a.button];
        // Going through click() gives a key the same path as the mouse, so each command is
        // connected in one place and a disabled button ignores its key as well.
        connect(action, &QAction::triggered, b, &QAbstractButton::click);
        addAction(action);
    }
    // Fills the screen apart from the desktop's panels; without a screen the window keeps its
    // default size.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
}

// Defined here, where Look3dStyle's header is included, so that the style m_style owns is
// destroyed with its type complete.
InstallMainWindow::~InstallMainWindow() = default;

void InstallMainWindow::resizeEvent(QResizeEvent*) {
    // Whole pixels: at a width of 1000 each button gets 333, they start at 0, 333 and 666, and one
    // column at the right stays blue.
    const int third = width() / 3;
    for (int i = 0; i < 3; ++i)
        m_buttons[i]->setGeometry(i * third, height() - kButtonHeight, third, kButtonHeight);
}

void InstallMainWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Qt::white);
    ui::DrawLargeText(p, 20, 10, QStringLiteral("Orvane  Modem  Communications"), 30);
    ui::DrawLargeText(p, 30, 65, QStringLiteral("Software For  Windows"), 30);
    // The logo sits 60 pixels from the right edge and is drawn until a script has been read
    // successfully.
    if (m_firstScreen) p.drawPixmap(QRect(width() - 160, 10, 100, 75), m_logo);
}

void InstallMainWindow::InstallCommand() {
    // The script is read afresh at each press, so a failed attempt can be repeated; it leaves the
    // first screen as it was.
    ParseResult parsed = ReadSetupInf(m_sourceDir.toStdString());
    if (!parsed.inf) {
        QMessageBox::warning(this, windowTitle(), Q(parsed.error));
        return;
    }
    m_firstScreen = false;
    // Only asks for a repaint; it happens in the dialog's event loop, and the logo then goes.
    update();
    const QByteArray home = qgetenv("HOME");
    InstallerEnvironment env{m_sourceDir.toStdString(), home.toStdString(), std::nullopt};
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    // qgetenv gives an empty array for an unset variable as for an empty one, and both are passed
    // on as null. The pointers lead into the local arrays, which must therefore live until the
    // call is over.
    env.places = MenuPlacesFrom(home.isEmpty() ? nullptr : home.constData(),
                                data.isEmpty() ? nullptr : data.constData(),
                                config.isEmpty() ? nullptr : config.constData());
    InstallDialog dialog(std::move(*parsed.inf), std::move(env), this);
    // setStyle does not take ownership; m_style stays with the window and outlives this local
    // dialog.
    dialog.setStyle(m_style.get());
    ui::CentreWindow(&dialog, 1);
    dialog.exec();
}

void InstallMainWindow::AboutCommand() {
    AboutInstallDialog dialog(this);
    ui::CentreWindow(&dialog, 1);
    dialog.exec();
}

}  // namespace ov::setup
