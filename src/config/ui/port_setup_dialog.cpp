/*
 * Edits the serial port settings of a parameter record together with the port map file that says
 * what each port is. Flags and radio choices go into the record when clicked, while the port and
 * baud indices and the typed map entries wait for accept(). ShowPortEntry moves text between the
 * single edit field and m_entries as the port changes, and WriteEditedEntries compares m_entries
 * with m_loaded to find what to save. On OK the map is written first, because that can fail, then
 * the record, and last the owner's reopen function runs.
 */
#include "config/ui/port_setup_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <vector>

#include "config/parameter_fields.h"
#include "config/ui/record_text.h"
#include "platform/message_box.h"
#include "platform/port_map.h"
#include "serial/line_settings.h"
#include "serial/mapped_port.h"
#include "ui/view/modem_list_dialog.h"

namespace ov::config::ui {

namespace {

// The id of the "1.5" button: ids count up from 0 in list order, so "1" is 0, "1.5" is 1 and "2"
// is 2.
constexpr int kStopOneAndHalf = 1;
constexpr uint8_t kDataBitsWithOneAndHalf = 5;

}  // namespace

PortSetupDialog::PortSetupDialog(ParameterRecord& record, PortSetupOptions options, QWidget* parent)
    : QDialog(parent), m_record(record), m_options(std::move(options)) {
    setObjectName(QStringLiteral("PRM_PORT_EDIT_DIALOG"));
    setWindowTitle(QStringLiteral("Port Setup"));
    // By default the file the serial channel reads at every open.
    if (m_options.portMapPath.empty()) m_options.portMapPath = serial::PortMapFile();

    platform::PortMap map;
    // A missing map is written with the defaults; one that exists but cannot be read
    // is never written over (see BuildPortRow).
    m_mapReadable = map.Load(m_options.portMapPath, &m_mapError);
    // Both arrays start equal, so an entry counts as edited only when different text is put into
    // m_entries. This has to come before BuildPortRow, which shows an entry at once.
    for (int i = 0; i < kPortChoices; ++i) m_loaded[i] = m_entries[i] = map.Entry(i);

    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    BuildPortRow(grid);
    BuildFlowAndOptions(grid);
    // The order of the choices decides what is stored: the first gets the last argument, here 0,
    // and each later one gets one more. Reordering the list would change the meaning of saved
    // records.
    BuildRadioGroup(grid, 3, "Parity", fld::kParity,
                    {{"&None", "parityNone"},
                     {"&Odd", "parityOdd"},
                     {"&Even", "parityEven"},
                     {"&Mark", "parityMark"},
                     {"&Space", "paritySpace"}},
                    0);
    BuildRadioGroup(grid, 4, "Stop Bits", fld::kStopBits,
                    {{"&1", "stopBitsOne"}, {"1.&5", "stopBitsOneAndHalf"}, {"&2", "stopBitsTwo"}},
                    0);
    // Counting starts at 5, so the stored byte is the number of data bits itself, 5 to 8.
    BuildRadioGroup(
        grid, 5, "Data Bits", fld::kDataBits,
        {{"&5", "dataBits5"}, {"&6", "dataBits6"}, {"&7", "dataBits7"}, {"&8", "dataBits8"}}, 5);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("help"));
    help->setVisible(static_cast<bool>(m_options.showHelp));
    connect(buttons, &QDialogButtonBox::accepted, this, &PortSetupDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PortSetupDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
        // The F1 shortcut clicks this button from code whether or not it is visible, so the
        // function is checked here as well.
        if (m_options.showHelp) m_options.showHelp(kHelpTopic);
    });
    // F1 is the Help button's key.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, help, &QPushButton::click);
    outer->addWidget(buttons);
}

void PortSetupDialog::BuildPortRow(QGridLayout* grid) {
    m_port = new QComboBox(this);
    m_port->setObjectName(QStringLiteral("port"));
    for (int i = 1; i <= kPortChoices; ++i)
        m_port->addItem(QStringLiteral("%1 %2").arg("COMM").arg(i));
    int port = m_record.Word(fld::kPortNumber);
    // The stored number counts from 0, so 0 shows "COMM 1" and 3 shows "COMM 4". Anything outside
    // 0 to 3 shows "COMM 1", and OK then stores that choice.
    m_port->setCurrentIndex(port >= 0 && port < kPortChoices ? port : 0);
    auto* portLabel = new QLabel(QStringLiteral("Comm &Port"), this);
    portLabel->setBuddy(m_port);
    grid->addWidget(portLabel, 0, 0);
    grid->addWidget(m_port, 0, 1);

    // Opening the modem box picks a modem from the database into the port's profile.
    auto* modem = new ov::ui::PickerComboBox(this);
    modem->setObjectName(QStringLiteral("modem"));
    modem->addItem(FromRecordText(m_record.Text(fld::kModemName)));
    modem->onOpen = [this, modem] {
        // The port comes from the combo, not the record, since the record gets the new port only
        // on OK. The name is read back afterwards because the choice is made in the record.
        ov::ui::ChooseModemForPort(this, m_record, m_port->currentIndex());
        modem->setItemText(0, FromRecordText(m_record.Text(fld::kModemName)));
    };
    grid->addWidget(new QLabel(QStringLiteral("Modem"), this), 0, 2);
    grid->addWidget(modem, 0, 3);

    m_baud = new QComboBox(this);
    m_baud->setObjectName(QStringLiteral("baudRate"));
    // The items follow the table's order, so a combo index is also the baud index the record
    // stores.
    for (const serial::RateEntry& rate : serial::kRateTable)
        m_baud->addItem(QString::number(rate.bitsPerSecond));
    int baud = m_record.Byte(fld::kBaudIndex);
    // An index past the table selects the last rate, and OK then stores that rate's index.
    m_baud->setCurrentIndex(baud < serial::kRateCount ? baud : serial::kRateCount - 1);
    auto* baudLabel = new QLabel(QStringLiteral("&Baud Rate"), this);
    baudLabel->setBuddy(m_baud);
    grid->addWidget(baudLabel, 1, 0);
    grid->addWidget(m_baud, 1, 1);

    m_entry = new QLineEdit(this);
    m_entry->setObjectName(QStringLiteral("portEntry"));
    m_entry->setPlaceholderText(QStringLiteral("/dev/ttyS0, modem or exec:COMMAND"));
    auto* entryLabel = new QLabel(QStringLiteral("Port &device"), this);
    entryLabel->setBuddy(m_entry);
    grid->addWidget(entryLabel, 1, 2);
    grid->addWidget(m_entry, 1, 3);
    // The user cannot type an entry in this state, but OK can still confirm the other settings.
    if (!m_mapReadable) {
        m_entry->setEnabled(false);
        m_entry->setToolTip(QString::fromStdString("The port map " + m_options.portMapPath +
                                                   " could not be read: " + m_mapError));
    }
    // The port was selected before the signal was connected, so the first entry has to be shown by
    // hand. m_entry must exist by now.
    ShowPortEntry(m_port->currentIndex());
    connect(m_port, &QComboBox::currentIndexChanged, this, &PortSetupDialog::ShowPortEntry);
}

void PortSetupDialog::ShowPortEntry(int port) {
    // The entry typed for the port shown before is kept until OK writes the map.
    if (m_shownPort >= 0) m_entries[m_shownPort] = m_entry->text().trimmed().toStdString();
    m_shownPort = port;
    if (port >= 0 && port < kPortChoices) m_entry->setText(QString::fromStdString(m_entries[port]));
}

QCheckBox* PortSetupDialog::AddFlagBox(const char* name, const char* text, Field field) {
    auto* box = new QCheckBox(QString::fromUtf8(text), this);
    box->setObjectName(QString::fromUtf8(name));
    // Only the lowest bit counts: a stored 3 shows as checked, a 2 as unchecked.
    box->setChecked(m_record.Byte(field) & 1);
    // Connected after setChecked, so opening the dialog does not rewrite the byte. A toggle
    // replaces the whole byte with 0 or 1.
    connect(box, &QCheckBox::toggled, this,
            [this, field](bool on) { m_record.SetByte(field, on ? 1 : 0); });
    return box;
}

void PortSetupDialog::BuildFlowAndOptions(QGridLayout* grid) {
    auto* flow = new QGroupBox(QStringLiteral("Flow Control"), this);
    auto* flowLayout = new QHBoxLayout(flow);
    flowLayout->addWidget(AddFlagBox("rtsCts", "&Rts/Cts", fld::kRtsCts));
    flowLayout->addWidget(AddFlagBox("dsrDtr", "&Dsr/Dtr", fld::kDsrDtr));
    flowLayout->addWidget(AddFlagBox("xonXoff", "&Xon/Xoff", fld::kXonXoff));
    grid->addWidget(flow, 2, 0, 1, 2);

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* optionLayout = new QHBoxLayout(options);
    optionLayout->addWidget(AddFlagBox("lockBaud", "&Lock Baud", fld::kLockBaud));
    optionLayout->addWidget(AddFlagBox("carrierDetect", "&Carrier Detect", fld::kCarrierDetect));
    optionLayout->addWidget(AddFlagBox("parityCheck", "&Parity Check", fld::kParityCheck));
    grid->addWidget(options, 2, 2, 1, 2);
}

void PortSetupDialog::BuildRadioGroup(QGridLayout* grid, int row, const char* title, Field field,
                                      std::initializer_list<RadioChoice> choices, int firstValue) {
    auto* box = new QGroupBox(QString::fromUtf8(title), this);
    auto* layout = new QHBoxLayout(box);
    auto* group = new QButtonGroup(box);
    int value = firstValue;
    for (const RadioChoice& choice : choices) {
        auto* radio = new QRadioButton(QString::fromUtf8(choice.label), box);
        radio->setObjectName(QString::fromUtf8(choice.name));
        // A stored value that matches no choice leaves the whole group unselected, and the record
        // keeps that value until a button is clicked.
        radio->setChecked(m_record.Byte(field) == value);
        group->addButton(radio, value++);
        layout->addWidget(radio);
    }
    // idClicked reports clicks but not setChecked. Selecting the "5" button below therefore does
    // not run the Data Bits handler, and the record has to be set here as well.
    connect(group, &QButtonGroup::idClicked, this, [this, field](int chosen) {
        m_record.SetByte(field, static_cast<uint8_t>(chosen));
        if (field.offset == fld::kStopBits.offset && chosen == kStopOneAndHalf) {
            // One and a half stop bits exist only with 5 data bits.
            m_record.SetByte(fld::kDataBits, kDataBitsWithOneAndHalf);
            // Looked up at the time of the click, because the Data Bits row is built after this
            // one.
            if (auto* five = findChild<QRadioButton*>(QStringLiteral("dataBits5")))
                five->setChecked(true);
        }
    });
    grid->addWidget(box, row, 0, 1, 4);
}

bool PortSetupDialog::WriteEditedEntries() {
    std::vector<int> edited;
    // An emptied field is not taken as an edit: the file keeps that port's entry.
    for (int i = 0; i < kPortChoices; ++i)
        if (m_entries[i] != m_loaded[i] && !m_entries[i].empty()) edited.push_back(i);
    if (edited.empty()) return true;

    // Read again, so that only the entries edited here change and the rest of the file
    // (other ports, comments, changes made meanwhile) stays as it is now. A map that
    // cannot be read is never replaced by the defaults plus the edit.
    platform::PortMap map;
    std::string error;
    if (!map.Load(m_options.portMapPath, &error)) {
        platform::ShowMessageBox(
            {}, "The port map " + m_options.portMapPath + " could not be read: " + error,
            platform::BoxIcon::Stop);
        return false;
    }
    // Save runs only after every edited entry was accepted, so one refused entry means that none
    // is written.
    for (int i : edited) {
        if (!map.SetEntry(i, m_entries[i])) {
            // Ports count from 0 inside and from 1 for the user, so index 0 is reported as COM1.
            platform::ShowMessageBox({},
                                     "COM" + std::to_string(i + 1) + ": \"" + m_entries[i] +
                                         "\" is not a usable port entry.",
                                     platform::BoxIcon::Stop);
            return false;
        }
    }
    if (!map.Save(m_options.portMapPath, &error)) {
        platform::ShowMessageBox(
            {}, "The port map " + m_options.portMapPath + " could not be written: " + error,
            platform::BoxIcon::Stop);
        return false;
    }
    return true;
}

void PortSetupDialog::accept() {
    ShowPortEntry(m_port->currentIndex());  // takes the text being edited
    if (!WriteEditedEntries()) return;      // the box said why; the dialog stays open

    // Reached only once the map is dealt with, so a failure there leaves the record's port and
    // baud as they were.
    m_record.SetWord(fld::kPortNumber, m_port->currentIndex());
    m_record.SetByte(fld::kBaudIndex, static_cast<uint8_t>(m_baud->currentIndex()));
    QDialog::accept();
    // Called last because it works from the record, which now holds the new port and baud. exec()
    // returns only after this slot ends, so the call is over before RunPortSetupDialog returns.
    if (m_options.reopen) m_options.reopen();
}

bool RunPortSetupDialog(QWidget* parent, PortSetupOptions options) {
    PortSetupDialog dialog(Prm(), std::move(options), parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace ov::config::ui
