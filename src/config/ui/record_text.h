#pragma once
// Record texts are PC character set (code page 437) bytes; the dialogs show and edit
// them as Unicode.

#include <QList>
#include <QString>
#include <string>

namespace ov::config::ui {

QString FromRecordText(const std::string& bytes);
// Characters the PC set cannot show become '?'.
std::string ToRecordText(const QString& text);

}  // namespace ov::config::ui
