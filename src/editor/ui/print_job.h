#pragma once
// Printing a document line by line, with the "ABORTBOX" dialog that can cancel it.

#include <QDialog>
#include <QFont>
#include <QStringList>

class QPrinter;

namespace ov::editor::ui {

// The modeless "Printing <document> on the <device> on <port>" box with Cancel.
class AbortDialog : public QDialog {
    Q_OBJECT
public:
    AbortDialog(QWidget* parent, const QString& document, const QString& device,
                const QString& port);
    bool Cancelled() const { return m_cancelled; }

private:
    bool m_cancelled = false;
};

enum class PrintOutcome { Printed, Cancelled, Failed };

// Prints lines on printer in font: one line-height ("CC") step per line from the top
// of each page, a new page when the next line would not fit. While it runs the abort
// dialog is up and events are dispatched, so Cancel stops the job.
PrintOutcome PrintLines(QWidget* frame, QPrinter& printer, const QString& document,
                        const QStringList& lines, const QFont& font);

// Tabs expanded to the next multiple of eight columns, as the edit control shows them.
QString ExpandTabs(const QString& line);

}  // namespace ov::editor::ui
