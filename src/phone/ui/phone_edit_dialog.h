#pragma once
// The entry editor (PHONE_EDIT_DIALOG, "Add/Edit Dialing Entry"), its flags dialog
// (FONFLAGS_EDIT_DIALOG) and the entry's own port dialog. Controls carry object names
// for what they are: "systemName", "phoneNumber", "dialPrefix", "logonScript",
// "captureFile", "password", "alias", "id"; the texts "lineText", "flagsText",
// "videoText"; the buttons "lineControl", "flagsControl", "videoType", "ok", "cancel".

#include <QDialog>
#include <array>

#include "phone/phone_entry.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace ov::phone::ui {

// Edits an entry in place: OK copies the eight texts back; the flags and the line
// settings change at once when their dialogs are confirmed (Cancel keeps those).
class PhoneEditDialog : public QDialog {
    Q_OBJECT
public:
    explicit PhoneEditDialog(PhoneEntry& entry, QWidget* parent = nullptr);

public slots:
    void accept() override;

private:
    void ShowSettings();
    QLineEdit* AddText(const char* name, const char* label, int width, const std::string& text);

    PhoneEntry& m_entry;
    std::array<QLineEdit*, 8> m_texts{};
    QLabel* m_line = nullptr;
    QLabel* m_flags = nullptr;
    QLabel* m_video = nullptr;
};

// "&Capture", "&IEMSI", "Auto&Logon", "L&D Filter": the check boxes "capture",
// "iemsi", "autoLogon", "ldFilter" toggle the flags when OK is pressed.
class FlagsDialog : public QDialog {
    Q_OBJECT
public:
    explicit FlagsDialog(uint16_t& flags, QWidget* parent = nullptr);

public slots:
    void accept() override;

private:
    uint16_t& m_flags;
    std::array<QCheckBox*, 4> m_boxes{};
};

// The entry's own line: "ownPort" (the entry's port, rate and format replace the
// program's), "port" (COM1..COM4), "baudRate", "dataBits", "parity", "stopBits".
class EntryPortDialog : public QDialog {
    Q_OBJECT
public:
    explicit EntryPortDialog(PhoneEntry& entry, QWidget* parent = nullptr);

public slots:
    void accept() override;

private:
    PhoneEntry& m_entry;
    QCheckBox* m_own = nullptr;
    QComboBox* m_port = nullptr;
    QComboBox* m_baud = nullptr;
    QComboBox* m_dataBits = nullptr;
    QComboBox* m_parity = nullptr;
    QComboBox* m_stopBits = nullptr;
};

}  // namespace ov::phone::ui
