/*
 * Turns a BoxRequest into a modal QMessageBox and its answer into one of the kId values. Show
 * converts the strings with TextOf and the icon with IconOf, picks the buttons along with the one
 * that closing stands for, runs the box and maps the pressed button back. Nothing is kept between
 * calls except the parent.
 */
#include "platform/qt/qt_message_boxes.h"

#include <QMessageBox>
#include <QPushButton>

namespace ov::platform {

namespace {

QMessageBox::Icon IconOf(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::Warning:
            return QMessageBox::Warning;
        case BoxIcon::Question:
            return QMessageBox::Question;
        case BoxIcon::Stop:
            return QMessageBox::Critical;
        case BoxIcon::None:
            // Leaves the switch for the NoIcon below, which also serves a value outside the enum.
            break;
    }
    return QMessageBox::NoIcon;
}

// Texts are the program's own strings, often with a file name in them: UTF-8 on this
// system, but an old 8-bit name must still show, so it falls back to Latin-1.
// "\r\n" line ends show as one break.
QString TextOf(const std::string& s) {
    QString t = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    // fromUtf8 puts U+FFFD in place of bytes it cannot decode, and that mark triggers the
    // fallback. The whole string is then decoded again: a lone byte 0xE9 shows as "é", but valid
    // UTF-8 in the same string shows as separate Latin-1 characters.
    if (t.contains(QChar::ReplacementCharacter))
        t = QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t;
}

}  // namespace

int QtMessageBoxes::Show(const BoxRequest& request) {
    QMessageBox box(m_parent);
    box.setIcon(IconOf(request.icon));
    box.setWindowTitle(request.caption.empty() ? QStringLiteral("Error") : TextOf(request.caption));
    box.setText(TextOf(request.text));
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton escape = QMessageBox::Ok;
    switch (request.buttons) {
        case BoxButtons::Ok:
            buttons = QMessageBox::Ok;
            escape = QMessageBox::Ok;
            break;
        case BoxButtons::OkCancel:
            buttons = QMessageBox::Ok | QMessageBox::Cancel;
            escape = QMessageBox::Cancel;
            break;
        case BoxButtons::YesNo:
            buttons = QMessageBox::Yes | QMessageBox::No;
            escape = QMessageBox::No;
            break;
        case BoxButtons::YesNoCancel:
            buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            escape = QMessageBox::Cancel;
            break;
    }
    box.setStandardButtons(buttons);
    // button() gives null when the box has no such button, so yesText and noText matter only for
    // the Yes/No kinds. A new label does not change which standard button it is, so the mapping
    // below still holds.
    if (QAbstractButton* yes = box.button(QMessageBox::Yes); yes && !request.yesText.empty())
        yes->setText(TextOf(request.yesText));
    if (QAbstractButton* no = box.button(QMessageBox::No); no && !request.noText.empty())
        no->setText(TextOf(request.noText));
    // The escape and default buttons are looked up among those in the box, so both calls must
    // follow setStandardButtons.
    box.setEscapeButton(escape);
    box.setDefaultButton(request.buttons == BoxButtons::Ok ||
                                 request.buttons == BoxButtons::OkCancel
                             ? QMessageBox::Ok
                             : QMessageBox::Yes);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // With no clicked button, the answer is that of the escape button.
    QMessageBox::StandardButton pressed = clicked ? box.standardButton(clicked) : escape;
    switch (pressed) {
        case QMessageBox::Ok:
            return kIdOk;
        case QMessageBox::Yes:
            return kIdYes;
        case QMessageBox::No:
            return kIdNo;
        case QMessageBox::Cancel:
            return kIdCancel;
        default:
            break;
    }
    // Reached only when pressed is none of the four buttons above; it gives OK for a box with OK
    // alone and Cancel for the rest.
    return request.buttons == BoxButtons::Ok ? kIdOk : kIdCancel;
}

}  // namespace ov::platform
