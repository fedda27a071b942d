#pragma once
// Message boxes shown with QMessageBox.

#include "platform/message_box.h"

class QWidget;

namespace ov::platform {

class QtMessageBoxes : public MessageBoxService {
public:
    // Boxes are modal over parent (none: application-modal, no owner).
    explicit QtMessageBoxes(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }
    // Shows the box and returns the pressed button (kIdOk, kIdCancel, kIdYes, kIdNo);
    // closing the box answers Cancel, or No for Yes/No, or OK for OK alone. An empty
    // caption shows as "Error".
    int Show(const BoxRequest& request) override;

private:
    QWidget* m_parent;
};

}  // namespace ov::platform
