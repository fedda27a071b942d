#pragma once
// The modeless transfer dialog (XFR_RECV_DIALOG): the file, the protocol's status,
// offset, CPS and elapsed time, and a per-cent bar, refreshed from the transfer's
// display record; Cancel stops the transfer, Background minimises the main window.

#include <QDialog>
#include <QWidget>
#include <functional>

#include "transfer/protocols.h"
#include "transfer/transfer_status.h"

class QLabel;

namespace ov::transfer::ui {

// The per-cent bar: "NN%" centred, black on yellow over the done part, yellow on
// black over the rest. Hidden while there is no bar (a file under 50 bytes).
class PercentBar : public QWidget {
public:
    explicit PercentBar(QWidget* parent = nullptr) : QWidget(parent) { setMinimumHeight(20); }
    void SetProgress(int fiftieths);
    int Progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_progress = -1;
};

class TransferDialog : public QDialog {
    Q_OBJECT
public:
    TransferDialog(int protocol, Direction direction, QWidget* parent = nullptr);

    // Shows every group of the record that changed since the last refresh.
    void Refresh(TransferStatus& status);

    // Escape and the window's close button cancel the transfer as Cancel does; the
    // dialog stays until the transfer has ended (its owner closes it then).
    void reject() override;

    std::function<void()> onCancel;
    std::function<void()> onBackground;

    QLabel* PathField() const { return m_path; }
    QLabel* NameField() const { return m_name; }
    QLabel* InfoField() const { return m_info; }
    QLabel* StatusField() const { return m_status; }
    QLabel* OffsetField() const { return m_offset; }
    QLabel* CpsField() const { return m_cps; }
    QLabel* ElapsedField() const { return m_elapsed; }
    PercentBar* Bar() const { return m_bar; }

private:
    QLabel* m_path;
    QLabel* m_name;
    QLabel* m_info;
    QLabel* m_status;
    QLabel* m_offset;
    QLabel* m_cps;
    QLabel* m_elapsed;
    PercentBar* m_bar;
};

}  // namespace ov::transfer::ui
