// The least a Qt 6 window like the panel's costs: the same kinds of controls
// (buttons, a label, a slider, a checkbox-like toggle, pictures) at the
// panel's size, and a 127 ms timer that sets the label as the panel's does.
// scripts/measure-cost runs it beside the panel; its first tick is marked as
// the panel's is (bench/tick_mark.h).
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include "bench/tick_mark.h"

namespace {

// A digit cell: a dark picture with a lit bar, drawn once as the panel's
// pictures are loaded once.
QPixmap DigitPicture(int digit) {
    QPixmap picture(24, 40);
    picture.fill(QColor(16, 16, 16));
    QPainter painter(&picture);
    painter.fillRect(4, 4 + 3 * digit, 16, 3, QColor(255, 64, 32));
    return picture;
}

QLabel* PictureLabel(QWidget* parent, int digit, int left) {
    auto* label = new QLabel(parent);
    label->setPixmap(DigitPicture(digit));
    label->setGeometry(left, 24, 24, 40);
    return label;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Bare window");
    window.setFixedSize(353, 129);

    PictureLabel(&window, 4, 16);
    PictureLabel(&window, 5, 44);
    PictureLabel(&window, 0, 72);
    (new QPushButton("+", &window))->setGeometry(120, 24, 25, 25);
    (new QPushButton("-", &window))->setGeometry(120, 56, 25, 25);
    (new QPushButton("POWER", &window))->setGeometry(264, 8, 73, 33);
    auto* status = new QLabel("OFF", &window);
    status->setGeometry(176, 16, 72, 20);
    auto* tuner = new QSlider(Qt::Horizontal, &window);
    tuner->setGeometry(16, 88, 153, 33);
    tuner->setRange(-7, 7);
    (new QCheckBox("TEST BAR", &window))->setGeometry(264, 56, 80, 25);

    QTimer timer;
    timer.setInterval(127);
    QObject::connect(&timer, &QTimer::timeout, status, [status] {
        kestrane::bench::MarkFirstTick();
        status->setText("OFF");
    });
    window.show();
    timer.start();
    return application.exec();
}
