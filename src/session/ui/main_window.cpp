#include "session/ui/main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace ov::session {

namespace {
constexpr int kTopPanelHeight = 56;
constexpr int kBottomPanelHeight = 60;

QWidget* Panel(QWidget* parent, int height, const char* name) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setFixedHeight(height);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    w->setPalette(pal);
    return w;
}
}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("Orvane");
    setWindowTitle("Orvane");
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_top = Panel(central, kTopPanelHeight, "topPanel");
    m_area = new QWidget(central);
    m_area->setObjectName("terminalArea");
    m_area->setAutoFillBackground(true);
    QPalette pal = m_area->palette();
    pal.setColor(QPalette::Window, Qt::black);
    m_area->setPalette(pal);
    m_areaLayout = new QVBoxLayout(m_area);
    m_areaLayout->setContentsMargins(0, 0, 0, 0);
    m_bottom = Panel(central, kBottomPanelHeight, "bottomPanel");
    layout->addWidget(m_top);
    layout->addWidget(m_area, 1);
    layout->addWidget(m_bottom);
    setCentralWidget(central);

    // The window fills the screen, as a terminal of the period did.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = screen->availableGeometry();
        resize(r.width(), r.height());
        move(r.topLeft());
    } else {
        resize(660, 520);
    }
}

void MainWindow::SetTerminalWidget(QWidget* widget) {
    while (QLayoutItem* item = m_areaLayout->takeAt(0)) {
        if (item->widget()) item->widget()->hide();
        delete item;
    }
    m_areaLayout->addWidget(widget);
    widget->show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (onDestroy) onDestroy();
    event->accept();
}

}  // namespace ov::session
