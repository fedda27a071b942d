#pragma once
// The mail set-up dialog: our FidoNet-style identity and the nodes we exchange mail with.

#include <memory>

#include "config/parameter_record.h"
#include "ui/dialogs/settings_dialogs.h"

class QWidget;

namespace ov::ui {

// Controls: 220..227 our texts (mail address, two AKAs, location, phone, flags, baud,
// outbound folder); the node table's edits are 400 + 10 * entry + column (address,
// name, phone, password).
inline constexpr int kMailNodeControlBase = 400;
int MailNodeControl(int entry, int column);

std::unique_ptr<FieldsDialog> MakeMailSetupDialog(QWidget* parent, config::ParameterRecord& record);

}  // namespace ov::ui
