/*
 * Lets the user edit a dialing entry, its flag bits and its line settings in three dialogs that
 * write straight into the caller's data through references. Each constructor fills the controls
 * from that data, and only accept() writes back, so Cancel leaves the data as that dialog found
 * it. The flags and line dialogs run modally from the entry editor, which redraws its summary
 * labels after each. The referenced entry or flag word must outlive the dialog.
 */
#include "phone/ui/phone_edit_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/parameter_record.h"
#include "phone/phone_texts.h"
#include "serial/line_settings.h"

namespace ov::phone::ui {

namespace {

// The length is passed because a string_view need not end in a zero byte. Latin-1 maps one byte to
// one character, so the field widths count the same on both sides.
QString Q(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
std::string S(const QString& text) { return text.toLatin1().toStdString(); }

QPushButton* Button(QWidget* parent, const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default, so Enter would press whichever has the focus.
    // With that off, Enter goes to Ok, the only default.
    b->setAutoDefault(false);
    return b;
}

QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* box = new QDialogButtonBox(dialog);
    QPushButton* ok = Button(dialog, "ok", "&Ok");
    ok->setDefault(true);
    box->addButton(ok, QDialogButtonBox::AcceptRole);
    box->addButton(Button(dialog, "cancel", "&Cancel"), QDialogButtonBox::RejectRole);
    // accept is virtual, so this connection reaches the override of the dialog passed in, which
    // stores the values before it closes.
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

}  // namespace

PhoneEditDialog::PhoneEditDialog(PhoneEntry& entry, QWidget* parent)
    : QDialog(parent), m_entry(entry) {
    setObjectName(QStringLiteral("PHONE_EDIT_DIALOG"));
    setWindowTitle(QString::number(entry.entryNumber));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    struct Row {
        const char* name;
        const char* label;
        int width;
        const std::string& text;
    };
    // The order of these rows ties m_texts[i] to fields[i] in accept(). Moving or adding a row
    // here alone would store a text in the wrong field. The text references are read only while
    // the constructor runs.
    const Row rows[] = {
        {.name = "systemName",
         .label = "System Name",
         .width = kSystemNameSize,
         .text = entry.systemName},
        {.name = "phoneNumber",
         .label = "Phone Number",
         .width = kPhoneNumberSize,
         .text = entry.phoneNumber},
        {.name = "dialPrefix",
         .label = "Dial Prefix",
         .width = kDialPrefixSize,
         .text = entry.dialPrefix},
        {.name = "logonScript",
         .label = "Log on Script",
         .width = kLogonScriptSize,
         .text = entry.logonScript},
        {.name = "captureFile",
         .label = "Capture File",
         .width = kCaptureFileSize,
         .text = entry.captureFile},
        {.name = "password", .label = "Password", .width = kPasswordSize, .text = entry.password},
        {.name = "alias", .label = "Alias", .width = kAliasSize, .text = entry.alias},
        {.name = "id", .label = "ID", .width = kIdSize, .text = entry.id},
    };
    for (size_t i = 0; i < m_texts.size(); ++i) {
        m_texts[i] = AddText(rows[i].name, rows[i].label, rows[i].width, rows[i].text);
        form->addRow(QString::fromLatin1(rows[i].label), m_texts[i]);
    }

    auto* settings = new QGridLayout;
    layout->addLayout(settings);
    m_line = new QLabel(this);
    m_line->setObjectName(QStringLiteral("lineText"));
    m_flags = new QLabel(this);
    m_flags->setObjectName(QStringLiteral("flagsText"));
    m_video = new QLabel(this);
    m_video->setObjectName(QStringLiteral("videoText"));
    QPushButton* line = Button(this, "lineControl", "&Line Control");
    QPushButton* flags = Button(this, "flagsControl", "&Flags Control");
    QPushButton* video = Button(this, "videoType", "&Video Type");
    settings->addWidget(m_line, 0, 0);
    settings->addWidget(line, 0, 1);
    settings->addWidget(m_flags, 1, 0);
    settings->addWidget(flags, 1, 1);
    settings->addWidget(m_video, 2, 0);
    settings->addWidget(video, 2, 1);
    // The video type is shown and kept; its button changes nothing.
    connect(line, &QPushButton::clicked, this, [this] {
        // exec() returns after the dialog has closed, so ShowSettings sees the new values; after
        // Cancel it just redraws the old ones.
        EntryPortDialog dialog(m_entry, this);
        dialog.exec();
        ShowSettings();
    });
    connect(flags, &QPushButton::clicked, this, [this] {
        FlagsDialog dialog(m_entry.flags, this);
        dialog.exec();
        ShowSettings();
    });
    layout->addWidget(OkCancel(this));
    // The first fill has to follow the creation of the three labels, which ShowSettings uses
    // without a null check.
    ShowSettings();
}

QLineEdit* PhoneEditDialog::AddText(const char* name, const char*, int width,
                                    const std::string& text) {
    auto* edit = new QLineEdit(Q(text), this);
    edit->setObjectName(QString::fromLatin1(name));
    // QLineEdit cuts a text that is already longer than the limit, so a stored value over the
    // width shows shortened, and OK stores the short form.
    edit->setMaxLength(width);
    return edit;
}

// Builds the labels from m_entry and not from the edit fields, so it can run at any time without
// touching texts still being typed.
void PhoneEditDialog::ShowSettings() {
    m_line->setText(Q(EntryLineText(m_entry, config::Prm())));
    m_flags->setText(Q(FlagsText(m_entry.flags)));
    m_video->setText(Q(VideoTypeName(m_entry.videoType)));
}

void PhoneEditDialog::accept() {
    // Same order as the rows in the constructor. Flags and line settings are absent because their
    // own dialogs have already put them into the entry.
    std::string* fields[] = {&m_entry.systemName,  &m_entry.phoneNumber, &m_entry.dialPrefix,
                             &m_entry.logonScript, &m_entry.captureFile, &m_entry.password,
                             &m_entry.alias,       &m_entry.id};
    for (size_t i = 0; i < m_texts.size(); ++i) *fields[i] = S(m_texts[i]->text());
    QDialog::accept();
}

FlagsDialog::FlagsDialog(uint16_t& flags, QWidget* parent) : QDialog(parent), m_flags(flags) {
    setObjectName(QStringLiteral("FONFLAGS_EDIT_DIALOG"));
    auto* layout = new QVBoxLayout(this);
    struct Box {
        const char* name;
        const char* text;
        uint16_t flag;
    };
    constexpr Box kBoxes[] = {
        {.name = "capture", .text = "&Capture", .flag = kFlagCapture},
        {.name = "iemsi", .text = "&IEMSI", .flag = kFlagIemsi},
        {.name = "autoLogon", .text = "Auto&Logon", .flag = kFlagAutoLogin},
        {.name = "ldFilter", .text = "L&D Filter", .flag = kFlagLdFilter},
    };
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        m_boxes[i] = new QCheckBox(QString::fromLatin1(kBoxes[i].text), this);
        m_boxes[i]->setObjectName(QString::fromLatin1(kBoxes[i].name));
        m_boxes[i]->setChecked((flags & kBoxes[i].flag) != 0);
        // The bit travels with its box, so accept() needs neither the table nor its order.
        m_boxes[i]->setProperty("flag", kBoxes[i].flag);
        layout->addWidget(m_boxes[i]);
    }
    layout->addWidget(OkCancel(this));
}

void FlagsDialog::accept() {
    for (QCheckBox* box : m_boxes) {
        const auto flag = static_cast<uint16_t>(box->property("flag").toUInt());
        // Changes one bit at a time, so bits without a box here keep their value. For a box with
        // bit 0x0004, clearing it turns 0x0005 into 0x0001. The cast is needed because the
        // operators promote to int.
        m_flags = static_cast<uint16_t>(box->isChecked() ? (m_flags | flag) : (m_flags & ~flag));
    }
    QDialog::accept();
}

EntryPortDialog::EntryPortDialog(PhoneEntry& entry, QWidget* parent)
    : QDialog(parent), m_entry(entry) {
    setObjectName(QStringLiteral("ENTRY_PORT_DIALOG"));
    setWindowTitle(QStringLiteral("Line Control"));
    // Loads a base first, then lays the entry's own port, rate and control byte over it; the other
    // order would overwrite the entry's values.
    serial::LineSettings settings;
    serial::LoadLineSettings(settings);
    serial::ControlByteToLineSettings(
        {.port = entry.port, .rate = entry.baudIndex, .lineControl = entry.lineControl}, settings);

    auto* layout = new QVBoxLayout(this);
    m_own = new QCheckBox(QStringLiteral("&Use this line for the entry"), this);
    m_own->setObjectName(QStringLiteral("ownPort"));
    m_own->setChecked(entry.Has(kFlagOwnPort));
    layout->addWidget(m_own);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    // Adds a labelled combo box to the form. The items go in before the index, since an empty
    // combo box cannot select one.
    auto combo = [&](const char* name, const char* label, QStringList items, int current) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->addItems(items);
        c->setCurrentIndex(current);
        form->addRow(QString::fromLatin1(label), c);
        return c;
    };
    QStringList rates;
    // Keeps the table's order, so the position in the list is the rate index itself.
    for (const serial::RateEntry& r : serial::kRateTable) rates << QString::number(r.bitsPerSecond);
    // Port numbers count from 0: 3 selects COMM 4, while -1 or 4 falls back to COMM 1. An index
    // outside the list would leave nothing selected, and accept() would read -1.
    m_port = combo("port", "Comm Port", {"COMM 1", "COMM 2", "COMM 3", "COMM 4"},
                   settings.port >= 0 && settings.port < 4 ? settings.port : 0);
    m_baud = combo("baudRate", "Baud Rate", rates, settings.rateIndex);
    // The list starts at 5 bits, so 8 gives index 3. A stored 4 gives -1 and is raised to 0; 9
    // gives 4 and is lowered to 3.
    m_dataBits = combo("dataBits", "Data Bits", {"5", "6", "7", "8"},
                       std::clamp(settings.dataBits - 5, 0, 3));
    m_parity = combo("parity", "Parity", {"None", "Odd", "Even", "Mark", "Space"},
                     settings.parity <= 4 ? settings.parity : 0);
    // The stored value is a position, not a count of bits: 0 is 1, 1 is 1.5 and 2 is 2. Larger
    // values show as 1.
    m_stopBits = combo("stopBits", "Stop Bits", {"1", "1.5", "2"},
                       settings.stopBits <= 2 ? settings.stopBits : 0);
    layout->addWidget(OkCancel(this));
}

// Converts the choices back the way the constructor unpacked them. Port, rate and format are
// stored even when the own-line box is clear, so the choices are still there when it is ticked
// later.
void EntryPortDialog::accept() {
    serial::LineSettings settings;
    serial::LoadLineSettings(settings);
    settings.port = static_cast<int16_t>(m_port->currentIndex());
    settings.rateIndex = static_cast<uint16_t>(m_baud->currentIndex());
    // Reverses the offset of the constructor: index 3 becomes 8 data bits.
    settings.dataBits = static_cast<uint8_t>(m_dataBits->currentIndex() + 5);
    settings.parity = static_cast<uint8_t>(m_parity->currentIndex());
    settings.stopBits = static_cast<uint8_t>(m_stopBits->currentIndex());
    const serial::EntryLineBytes bytes = serial::LineSettingsToControlByte(settings);
    m_entry.port = bytes.port;
    m_entry.baudIndex = bytes.rate;
    m_entry.lineControl = bytes.lineControl;
    // Sets or clears just the own-port bit; the bits that FlagsDialog edits pass through.
    m_entry.flags = static_cast<uint16_t>(m_own->isChecked() ? (m_entry.flags | kFlagOwnPort)
                                                             : (m_entry.flags & ~kFlagOwnPort));
    QDialog::accept();
}

}  // namespace ov::phone::ui
