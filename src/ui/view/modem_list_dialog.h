#pragma once
// The modem picker (MDM_LIST_DIALOG): the records of ORV.MDM by name; OK stores the
// chosen one as a port's modem profile. Controls carry their numbers as object names:
// 10 the list, 1 "&OK", 2 "&Cancel".

#include <QComboBox>
#include <QDialog>
#include <functional>
#include <string>

#include "config/parameter_record.h"
#include "serial/modem_database.h"

class QListWidget;

namespace ov::ui {

inline constexpr const char* kSelectARecordText = "You need to select a record.";
inline constexpr const char* kModemListCaption = "Select Your Modem or choose Generic";

class ModemListDialog : public QDialog {
    Q_OBJECT
public:
    ModemListDialog(config::ParameterRecord& record, int port,
                    const serial::ModemDatabase& database, QWidget* parent = nullptr);

public slots:
    void accept() override;

private:
    config::ParameterRecord& m_record;
    int m_port;
    const serial::ModemDatabase& m_database;
    QListWidget* m_list = nullptr;
};

// Runs the picker modally for port index port; true when a modem was stored.
bool PickModem(QWidget* parent, config::ParameterRecord& record, int port,
               const serial::ModemDatabase& database);

// What the Port Setup dialog does when its modem box is opened: loads the database
// (path empty: FindModemDatabase), tells the user when the file was longer than what is
// read, runs the picker when it loaded, then applies the port's profile to the live
// modem strings. A missing file skips the picker silently.
void ChooseModemForPort(QWidget* parent, config::ParameterRecord& record, int port,
                        const std::string& path = {});

// The box shown for a database longer than the part that is read.
std::string CutDatabaseText(size_t fileSize);

// A combo box whose list, when the user opens it, is replaced by a callback (the
// modem picker, for the Port Setup dialog's modem box).
class PickerComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> onOpen;
    void showPopup() override;
};

}  // namespace ov::ui
