#include "editor/ui/print_job.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ov::editor::ui {

AbortDialog::AbortDialog(QWidget* parent, const QString& document, const QString& device,
                         const QString& port)
    : QDialog(parent) {
    setObjectName("ABORTBOX");
    setWindowTitle("Scrivel");
    // The frame takes no input while the job runs; only Cancel does.
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    for (const QString& text :
         {QString("Printing"), document, QString("on the"), device, QString("on"), port}) {
        auto* label = new QLabel(text);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("cancel");
    layout->addWidget(cancel, 0, Qt::AlignCenter);
    connect(cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
}

QString ExpandTabs(const QString& line) {
    if (!line.contains(u'\t')) return line;
    QString out;
    for (QChar c : line) {
        if (c == u'\t') {
            do out += u' ';
            while (out.size() % 8);
        } else {
            out += c;
        }
    }
    return out;
}

PrintOutcome PrintLines(QWidget* frame, QPrinter& printer, const QString& document,
                        const QStringList& lines, const QFont& font) {
    const bool toFile = !printer.outputFileName().isEmpty();
    AbortDialog abort(frame, document, toFile ? QString("PDF") : printer.printerName(),
                      toFile ? printer.outputFileName() : QString());
    abort.show();
    QApplication::processEvents();

    QPainter painter;
    if (!painter.begin(&printer)) return PrintOutcome::Failed;
    // A face sized in screen pixels would come out a few device pixels high on a
    // 1200 dpi printer: print it at the point size it has on the screen.
    QFont printFont(font);
    if (font.pixelSize() > 0) printFont.setPointSizeF(font.pixelSize() * 72.0 / 96.0);
    printFont.setStyleStrategy(QFont::PreferDefault);
    painter.setFont(QFont(printFont, &printer));
    QFontMetrics fm(painter.font(), &printer);
    const int lineHeight = fm.height();  // the height of "CC"
    const int pageHeight = printer.height();
    PrintOutcome outcome = PrintOutcome::Printed;
    int y = 0;
    for (const QString& line : lines) {
        if (y + lineHeight > pageHeight && y > 0) {
            if (abort.Cancelled()) break;
            if (!printer.newPage()) {
                outcome = PrintOutcome::Failed;
                break;
            }
            y = 0;
        }
        painter.drawText(0, y + fm.ascent(), ExpandTabs(line));
        y += lineHeight;
        QApplication::processEvents();
        if (abort.Cancelled()) break;
    }
    if (abort.Cancelled()) {
        outcome = PrintOutcome::Cancelled;
        printer.abort();
    }
    painter.end();
    abort.hide();
    return outcome;
}

}  // namespace ov::editor::ui
