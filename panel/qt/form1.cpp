/*
 * Builds the panel's window from the control descriptions in the form namespace and links it both
 * ways with the controller. The constructor creates the controls, chains their tab order, connects
 * their signals and starts the timer; Load then runs the controller's start-up. Timer ticks,
 * clicks and slider moves go through Run into a controller operation, and the controller answers
 * through the PanelPort overrides, which change the labels and the slider. BuildChannelDisplay has
 * to come before ShowChannel, since it fills imgClock and the clippers that ShowChannel reads. The
 * first exception makes Run call Fail, which sets failed_ and shuts out later events.
 */
#include "panel/qt/form1.h"

#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QRect>
#include <QSlider>
#include <QTimer>
#include <QVariant>
#include <QtGlobal>
#include <algorithm>
#include <exception>

#include "panel/form/form_description.h"
#include "panel/qt/picture_clip.h"
#include "panel/pictures/pictures.h"
#include "panel/qt/trackbar_style.h"

namespace kestrane {
namespace {

using form::Px;

QRect PixelRect(const form::Twips& place) {
    return QRect(Px(place.left), Px(place.top), Px(place.width), Px(place.height));
}

// The length is passed along because a string_view need not end in a null character.
QString Text(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<int>(text.size())); }

QFont FontOf(const form::Control& control) {
    QFont font;
    if (control.font.IsWindowDefault()) return font;
    font.setFamily(Text(control.font.family));
    font.setPointSizeF(control.font.pointSize);
    font.setBold(control.font.bold);
    font.setItalic(control.font.italic);
    return font;
}

// Name, tooltip, font and place as the form gives them.
template <typename Widget>
Widget* Placed(Widget* widget, const form::Control& control) {
    widget->setObjectName(Text(control.name));
    if (!control.tooltip.empty()) widget->setToolTip(Text(control.tooltip));
    // Without a font of its own the widget is left alone and goes on inheriting the window's.
    if (!control.font.IsWindowDefault()) widget->setFont(FontOf(control));
    widget->setGeometry(PixelRect(control.place));
    widget->setFocusPolicy(form::TakesFocus(control) ? Qt::StrongFocus : Qt::NoFocus);
    return widget;
}

// Gives a copy under either Qt: plain pixmap() returns a pointer in Qt 5, so the tag selects the
// overload that returns a value.
QPixmap PictureOf(const QLabel* view) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return view->pixmap();
#else
    return view->pixmap(Qt::ReturnByValue);
#endif
}

// An image view takes the size of its picture and never stretches it.
void SetPicture(QLabel* view, const QPixmap& picture) {
    view->setPixmap(picture);
    // A pixmap counts device pixels, a widget device-independent ones: a picture 25 pixels wide at
    // ratio 1.5 gives 16.67, so the view becomes 17 wide.
    const qreal ratio = picture.devicePixelRatio();
    view->resize(qRound(picture.width() / ratio), qRound(picture.height() / ratio));
}

QPushButton* NewButton(QWidget* parent, const form::Control& control) {
    auto* button = Placed(new QPushButton(Text(control.caption), parent), control);
    button->setAutoDefault(false);
    return button;
}

QLabel* NewLabel(QWidget* parent, const form::Control& control) {
    return Placed(new QLabel(Text(control.caption), parent), control);
}

QLabel* NewHiddenStrip(QWidget* parent, const char* name, const char* path, qreal ratio) {
    auto* view = new QLabel(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setFocusPolicy(Qt::NoFocus);
    SetPicture(view, LoadStrip(QString::fromLatin1(path), ratio));
    view->hide();
    return view;
}

}  // namespace

Form1::Form1(ModulePort& module, QWidget* parent) : QWidget(parent), controller_(module, *this) {
    // The window icon and the strips are asked for by path further on, so this call comes before
    // both.
    LoadPictureResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Text(form::kCaption));
    setWindowIcon(QIcon(QString::fromLatin1(kWindowIconPath)));
    setFixedSize(Px(form::kCreatedClientWidth), Px(form::kCreatedClientHeight));
    CreateSwitches();
    CreatePictureHolders();
    CreateLabels();
    // The tab order looks controls up by object name, so every control in it must exist by now.
    SetTabOrder();
    WireEvents();
    Test_SW->setFocus();
    // Timeouts are delivered by the event loop, so no tick can reach the controller before this
    // constructor has returned.
    Timer1->start();
}

Form1::~Form1() = default;

// Controls are created in the panel's long-standing order.
void Form1::CreateSwitches() {
    UP = NewButton(this, form::kUp);
    down = NewButton(this, form::kDown);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Qt's default coarse timer may drift by some percent of the interval; a precise one aims at
    // the millisecond.
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(kTimerIntervalMs);

    Power_sw = NewButton(this, form::kPowerSw);

    tuner = Placed(new QSlider(Qt::Horizontal, this), form::kTuner);
    tunerStyle_ = new TrackbarStyle;
    // QWidget::setStyle does not take ownership, so the window becomes the style's parent and
    // deletes it.
    tunerStyle_->setParent(this);
    tuner->setStyle(tunerStyle_);
    tuner->setTickPosition(QSlider::TicksBelow);
    tuner->setTickInterval(form::kTunerTickInterval);

    Test_SW = Placed(new QCheckBox(Text(form::kTestSw.caption), this), form::kTestSw);
}

void Form1::CreatePictureHolders() {
    // The clippers get their source pictures in BuildChannelDisplay.
    clpPunctuation = new PictureClip(this);
    clpPunctuation->setObjectName(QStringLiteral("clpPunctuation"));
    clpDigits = new PictureClip(this);
    clpDigits->setObjectName(QStringLiteral("clpDigits"));

    // Strips at the resolution of the screen, so the cells cut from them
    // stay sharp on scaled screens.
    const qreal ratio = devicePixelRatioF();
    imgPunctuation = NewHiddenStrip(this, "imgPunctuation", kPunctuationStripPath, ratio);
    imgDigits = NewHiddenStrip(this, "imgDigits", kDigitStripPath, ratio);
}

void Form1::CreateLabels() {
    Label2 = NewLabel(this, form::kLabel2);

    // Element 0 of the display; BuildChannelDisplay adds the others.
    QLabel* first = NewLabel(this, form::kImgClock);
    first->setProperty("index", 0);
    imgClock.push_back(first);

    Label1 = NewLabel(this, form::kLabel1);

    status = NewLabel(this, form::kStatus);
    QPalette red = status->palette();
    // QLabel draws its text in the WindowText role; the other colours of the copied palette stay
    // as they were.
    red.setColor(QPalette::WindowText,
                 QColor(form::kStatusColour.red, form::kStatusColour.green, form::kStatusColour.blue));
    status->setPalette(red);
}

void Form1::SetTabOrder() {
    // Links neighbours in pairs, so three entries give 0-1 and 1-2. Writing i + 1 < size rather
    // than i < size - 1 keeps an empty list from wrapping round.
    for (std::size_t i = 0; i + 1 < form::kTabOrder.size(); ++i) {
        setTabOrder(ControlNamed(form::kTabOrder[i]->name), ControlNamed(form::kTabOrder[i + 1]->name));
    }
}

// Relies on the object names set by Placed; the result is null when no direct child has the name.
QWidget* Form1::ControlNamed(std::string_view name) const {
    return findChild<QWidget*>(Text(name), Qt::FindDirectChildrenOnly);
}

void Form1::WireEvents() {
    connect(Timer1, &QTimer::timeout, this, [this] { Run(&Controller::TimerTick); });
    connect(UP, &QPushButton::clicked, this, [this] { Run(&Controller::StepChannelUp); });
    connect(down, &QPushButton::clicked, this, [this] { Run(&Controller::StepChannelDown); });
    connect(Power_sw, &QPushButton::clicked, this, [this] { Run(&Controller::TogglePower); });
    connect(Test_SW, &QCheckBox::clicked, this, [this] { Run(&Controller::ToggleTestBar); });
    // Unlike clicked, valueChanged also fires when code changes the value, so SetTunerPosition or
    // SetTunerRange can run ApplyTuning inside the operation that called them.
    connect(tuner, &QSlider::valueChanged, this, [this] { Run(&Controller::ApplyTuning); });
}

// Going through Run means an error during start-up ends in Fail like that of any later event.
void Form1::Load() { Run(&Controller::StartUp); }

void Form1::ShowModuleLibrary(const QString& path, bool isEmulator) {
    Label1->setToolTip(path);
    Label1->setText(isEmulator ? Text(form::kEmulatorNotice) : Text(form::kLabel1.caption));
}

QLabel* Form1::ClockElement(int index) const {
    return index >= 0 && index < ClockElementCount() ? imgClock[static_cast<std::size_t>(index)] : nullptr;
}

// Every event reaches the controller through here. Errors must not cross
// Qt's event loop, and after the first one nothing more may reach the module.
void Form1::Run(void (Controller::*operation)()) {
    if (failed_) return;
    try {
        (controller_.*operation)();
    } catch (const std::exception& error) {
        Fail(QString::fromUtf8(error.what()));
    }
}

void Form1::Fail(const QString& message) {
    // The flag is set first, so an event set off by the steps below is already turned away by Run;
    // the signal goes last, when the window is disabled and the timer stopped.
    failed_ = true;
    Timer1->stop();
    setEnabled(false);
    emit failed(message);
}

void Form1::SetStatusText(std::string_view text) {
    status->setText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

void Form1::ShowChannel(const std::string& channelText) {
    // Text beyond the display is dropped, and with shorter text the remaining elements keep their
    // pictures. The bound is kDisplayElements, not the size of imgClock, so all elements must have
    // been created.
    const std::size_t drawn = std::min<std::size_t>(channelText.size(), form::kDisplayElements);
    for (std::size_t position = 0; position < drawn; ++position) {
        SetPicture(imgClock[position], clpDigits->Cell(form::DigitCell(channelText[position])));
    }
}

int Form1::TunerPosition() { return tuner->value(); }

// A new element copies element 0: its Top, picture, size and tooltip; it
// starts hidden.
QLabel* Form1::CreateClockElement(int index) {
    QLabel* first = imgClock.front();
    auto* element = NewLabel(this, form::kImgClock);
    element->setProperty("index", index);
    element->setToolTip(first->toolTip());
    element->setGeometry(first->geometry());
    element->setPixmap(PictureOf(first));
    element->hide();
    // The element lands at the end of the array, so indexes must be passed in rising order from 1
    // for the index property to match the position.
    imgClock.push_back(element);
    return element;
}

// Meant to run once, as each run appends elements 1 and up to imgClock. Both clippers need their
// columns and picture before the first Cell call.
void Form1::BuildChannelDisplay() {
    clpDigits->SetColumns(form::kDigitColumns);
    clpPunctuation->SetColumns(form::kPunctuationColumns);
    clpDigits->SetPicture(PictureOf(imgDigits));
    clpPunctuation->SetPicture(PictureOf(imgPunctuation));
    SetPicture(imgClock.front(), clpDigits->Cell(0));
    for (int i = 1; i < form::kDisplayElements; ++i) {
        QLabel* element = CreateClockElement(i);
        SetPicture(element, i == form::kDecimalPointElement ? clpPunctuation->Cell(form::kDecimalPointCell)
                                                            : clpDigits->Cell(0));
        const QLabel* previous = imgClock[static_cast<std::size_t>(i - 1)];
        // Each element starts where the one before it ends: after one at x 100 that is 20 wide,
        // the next goes to 120. The widths come from the pictures, so SetPicture has to run on an
        // element before its successor is placed.
        element->move(previous->x() + previous->width(), element->y());
        element->setVisible(true);
    }
}

// Sizes the client area to hold every control with the same margin right and
// below. The window is hidden here, so this one resize is all the window
// system sees; resizing keeps the window's place.
void Form1::FitWindowToDisplay() {
    int right = 0;
    int bottom = 0;
    for (const QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // isVisibleTo asks whether the child would show if the window did, so it works while the
        // window is hidden. It leaves out the picture strips, which were hidden explicitly.
        if (!child->isVisibleTo(this)) continue;
        right = std::max(right, child->x() + child->width());
        bottom = std::max(bottom, child->y() + child->height());
    }
    setFixedSize(right + Px(form::kFitMargin), bottom + Px(form::kFitMargin));
}

// A current value outside the new range is moved to the nearer end, which counts as a change and
// emits valueChanged.
void Form1::SetTunerRange(int lowest, int highest) { tuner->setRange(lowest, highest); }

void Form1::SetTunerPosition(int position) { tuner->setValue(position); }

void Form1::SetTunerStepSizes(int smallStep, int largeStep) {
    // The single step serves the arrow keys, the page step Page Up and Page Down.
    tuner->setSingleStep(smallStep);
    tuner->setPageStep(largeStep);
}

}  // namespace kestrane
