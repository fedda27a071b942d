/*
 * Builds the window that shows a running transfer and updates it from the transfer's status
 * record. The constructor lays out one coloured label per value and a bar, Refresh fills them
 * group by group, and the bar draws itself from a count in fiftieths. The dialog does not end a
 * transfer by itself: its buttons and reject only call back to the owner.
 */
#include "transfer/ui/transfer_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ov::transfer::ui {

namespace {

// The black background shows only with auto-fill on. The label gets its parent when the form joins
// the dialog's layout.
QLabel* Field(QFormLayout* form, const QString& label, const QColor& colour) {
    auto* field = new QLabel;
    field->setAutoFillBackground(true);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, colour);
    field->setPalette(palette);
    field->setMinimumWidth(240);
    form->addRow(label, field);
    return field;
}

}  // namespace

void PercentBar::SetProgress(int fiftieths) {
    if (fiftieths == m_progress) return;
    m_progress = fiftieths;
    update();
}

void PercentBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Outside 0 to 50, and so at the initial -1, the bar stays black without text.
    if (m_progress < 0 || m_progress > 50) return;
    // At 25 of 50 the text is "50%", and in a bar 200 pixels wide split is 100. The same text is
    // drawn twice, clipped to one part each time, so a digit across the edge changes colour there.
    QString text = QString("%1%").arg(m_progress * 100 / 50);
    int split = width() * m_progress / 50;
    QRect done(0, 0, split, height());
    QRect rest(split, 0, width() - split, height());
    painter.fillRect(done, QColor(255, 255, 0));
    painter.setClipRect(done);
    painter.setPen(Qt::black);
    painter.drawText(rect(), Qt::AlignCenter, text);
    painter.setClipRect(rest);
    painter.setPen(QColor(255, 255, 0));
    painter.drawText(rect(), Qt::AlignCenter, text);
}

TransferDialog::TransferDialog(int protocol, Direction direction, QWidget* parent)
    : QDialog(parent) {
    setObjectName("XFR_RECV_DIALOG");
    setModal(false);
    const ProtocolInfo* info = ProtocolByNumber(protocol);
    if (info) {
        setWindowTitle(direction == Direction::kSend ? info->sendCaption : info->receiveCaption);
    }
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_path = Field(form, "Path", QColor(0, 0, 255));
    m_name =
        Field(form, direction == Direction::kSend ? "Outgoing" : "Incoming", QColor(192, 192, 192));
    m_info = Field(form, "File info", QColor(192, 192, 192));
    m_status = Field(form, "Status", QColor(255, 0, 0));
    m_offset = Field(form, "Offset", QColor(0, 255, 255));
    m_cps = Field(form, "CPS", QColor(0, 255, 0));
    m_elapsed = Field(form, "Elapsed", QColor(192, 192, 192));
    layout->addLayout(form);
    m_bar = new PercentBar(this);
    layout->addWidget(m_bar);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton("Cancel", this);
    auto* background = new QPushButton("&Background", this);
    buttons->addWidget(cancel);
    buttons->addWidget(background);
    layout->addLayout(buttons);
    // The callbacks are looked up at the click, so the owner may set them after construction.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (onCancel) onCancel();
    });
    connect(background, &QPushButton::clicked, this, [this] {
        if (onBackground) onBackground();
    });
}

// QDialog::reject is not called, as it would hide the dialog while the transfer still runs.
void TransferDialog::reject() {
    if (onCancel) onCancel();
}

void TransferDialog::Refresh(TransferStatus& status) {
    if (status.TakeFileChanged()) {
        m_path->setText(QString::fromStdString(status.File().path));
        m_name->setText(QString::fromStdString(status.File().name));
        m_info->setText(QString::fromStdString(status.File().infoText));
    }
    if (status.TakeStatusChanged()) m_status->setText(QString::fromStdString(status.StatusText()));
    if (status.TakeStatsChanged()) {
        m_offset->setText(QString::fromStdString(status.Stats().offset));
        m_cps->setText(QString::fromStdString(status.Stats().cps));
        m_elapsed->setText(QString::fromStdString(status.Stats().elapsed));
        m_bar->SetProgress(status.Progress50());
    }
}

}  // namespace ov::transfer::ui
