#pragma once
// The phone directory window (PHONE_LIST_DIALOG): the entries of the current
// directory file in a list ("list"), the selected entry's statistics ("lastConnect",
// "timeOnLine", "monthTotal", "yearTotal", "captureFile", "captureOnConnect",
// "autoLogin", "controlFlags"), the title ("title") and the tool buttons "dial",
// "file", "edit", "add", "remove", "manual", "import", "close". Modal; it ends with
// what the user chose to do next.

#include <QDialog>
#include <QString>
#include <functional>
#include <map>
#include <string>

class QLabel;
class QListWidget;
class QToolButton;

namespace ov::phone::ui {

// Where the window asks for another directory file: the file lister's place, for now
// the platform's open dialog in the PHONE folder. "" when nothing was picked.
std::string ChooseDirectoryFile(QWidget* parent);
// A tool button with an icon caption, in the toolkit's own look (the 3-D button
// drawing's place).
QToolButton* MakeToolButton(QWidget* parent, const char* name, const char* text,
                            const char* caption);

class PhoneDirectoryWindow : public QDialog {
    Q_OBJECT
public:
    enum class Outcome { Closed, Dial, ManualDial };

    explicit PhoneDirectoryWindow(QWidget* parent = nullptr);

    Outcome Result() const { return m_outcome; }
    QListWidget* List() const { return m_list; }
    QString FieldText(const char* name) const;

    // The button actions (also reachable by their buttons).
    void DialSelected();
    void EditSelected();
    void AddEntry();
    void RemoveSelected();
    void ChooseFile();
    void ImportFon();
    void ManualDial();

protected:
    void reject() override;

private:
    void Fill();
    // The directory could not be opened: says why and offers the program folder's own
    // ORV.PHO instead; true when the user took it (the record then names it).
    bool OfferOwnDirectory();
    // Says why the directory cannot be changed (read-only, or the last change failed);
    // false when nothing stands in the way.
    bool RefuseChange();
    // True when the open directory may be changed; otherwise says why.
    bool Changeable();
    void ShowSelected();
    int Selected() const;  // block slot of the selection, -1 for none
    bool NeedSelection();
    QLabel* AddField(const char* name);

    QLabel* m_title = nullptr;
    QListWidget* m_list = nullptr;
    std::map<std::string, QLabel*> m_fields;
    std::string m_notOpen;  // why the directory shown could not be opened
    Outcome m_outcome = Outcome::Closed;
};

}  // namespace ov::phone::ui
