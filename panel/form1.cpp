/*
 * Builds a fixed-size Qt window of buttons, a slider, a check box and a row of picture labels, and
 * joins it to a Controller that is handed the window itself. Signals and Load go in through Run,
 * which calls a Controller method and turns the first std::exception into a shutdown by Fail.
 * Methods such as SetStatusText, ShowChannel and SetTunerRange change the controls in return.
 * BuildChannelDisplay must run before ShowChannel, which indexes the elements it adds, and before
 * FitWindowToDisplay, so that the final size takes in the finished display.
 */
#include "form1.h"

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

#include "picture_clip.h"
#include "pictures.h"

namespace kestrane {
namespace {

// The window's layout is kept in twips, 1/1440 inch, 15 to a pixel.
constexpr int kTwipsPerPixel = 15;

// Integer division drops a remainder, so 100 twips would give 6 pixels. The positions and sizes
// used here are multiples of 15 and convert exactly, as 375 to 25.
constexpr int Px(int twips) { return twips / kTwipsPerPixel; }

QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

// Client area as created; FitWindowToDisplay changes it once at load.
constexpr int kCreatedClientWidth = 5325;
constexpr int kCreatedClientHeight = 1560;
// Kept free right of and below the rightmost and lowest controls.
constexpr int kFitMargin = 120;

// The column counts must match the cells drawn in the strips, kDigitCellCount and
// kPunctuationCellCount in segment_geometry.h. Cells count from 0, so the blank digit is the last
// of the 11, and punctuation cell 0 is the lit dot at the bottom.
constexpr int kDigitColumns = 11;
constexpr int kPunctuationColumns = 8;
constexpr int kBlankDigitCell = 10;
constexpr int kDecimalPointCell = 0;
constexpr int kDisplayElements = 3;
constexpr int kDecimalPointElement = 2;

QFont NamedFont(const char* family, qreal pointSize, bool bold = false, bool italic = false) {
    QFont font;
    font.setFamily(QString::fromLatin1(family));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// Plain pixmap() returns a pointer in Qt 5 and a value in Qt 6; the ByValue overload gives callers
// the same type in both builds.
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
    // A pixmap measures itself in device pixels but a widget in logical ones: a 72 x 108 picture
    // with ratio 2 makes the view 36 x 54.
    const qreal ratio = picture.devicePixelRatio();
    view->resize(qRound(picture.width() / ratio), qRound(picture.height() / ratio));
}

// The digit cell for one character: "0".."9" and ":" (the code after "9", the
// blank digit) have cells; anything else is drawn blank too.
int DigitCell(char c) {
    // ':' minus '0' is 10, the blank cell itself, while a space gives -16 and falls outside the
    // range to the same cell.
    const int index = c - '0';
    return index >= 0 && index <= kBlankDigitCell ? index : kBlankDigitCell;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* caption, const char* tip) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(QString::fromLatin1(tip));
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoDefault(false);
    return button;
}

QLabel* NewLabel(QWidget* parent, const char* name, const char* text) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

QLabel* NewHiddenStrip(QWidget* parent, const char* name, const char* path, qreal ratio) {
    QLabel* view = NewLabel(parent, name, "");
    SetPicture(view, LoadStrip(QString::fromLatin1(path), ratio));
    view->hide();
    return view;
}

}  // namespace

// controller_ receives this window before any control exists, so its constructor must not call
// back into the panel. In the body, the controls have to be created before SetTabOrder and
// WireEvents use their pointers.
Form1::Form1(ModulePort& module, QWidget* parent) : QWidget(parent), controller_(module, *this) {
    LoadPictureResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kestrane"));
    setWindowIcon(QIcon(QString::fromLatin1(kWindowIconPath)));
    setFixedSize(Px(kCreatedClientWidth), Px(kCreatedClientHeight));
    CreateSwitches();
    CreatePictureHolders();
    CreateLabels();
    SetTabOrder();
    WireEvents();
    Test_SW->setFocus();
    Timer1->start();
}

// The controls are children of this window, so QWidget's destructor deletes them, after the
// controller_ member is already gone.
Form1::~Form1() = default;

// Controls are created in the panel's long-standing order.
void Form1::CreateSwitches() {
    const QFont arial = NamedFont("Arial", 8.25);

    UP = NewButton(this, "UP", "+", "Up");
    UP->setFont(arial);
    UP->setGeometry(TwipsRect(1800, 360, 375, 375));

    down = NewButton(this, "down", "-", "Down");
    down->setFont(arial);
    down->setGeometry(TwipsRect(1800, 840, 375, 375));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Qt's default coarse timer may stray by about 5 percent of the interval; a precise one aims
    // at the millisecond.
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(kTimerIntervalMs);

    Power_sw = NewButton(this, "Power_sw", "POWER", "ON/OFF :)");
    Power_sw->setGeometry(TwipsRect(3960, 120, 1095, 495));

    tuner = new QSlider(Qt::Horizontal, this);
    tuner->setObjectName(QStringLiteral("tuner"));
    tuner->setToolTip(QStringLiteral("Fine Tuning"));
    tuner->setFocusPolicy(Qt::StrongFocus);
    tuner->setTickPosition(QSlider::TicksBelow);
    tuner->setTickInterval(1);
    // Ends at 88 + 33 = 121 pixels, below the 104 of the client area as created, until
    // FitWindowToDisplay makes room.
    tuner->setGeometry(TwipsRect(240, 1320, 2295, 495));

    Test_SW = new QCheckBox(QStringLiteral("TEST BAR"), this);
    Test_SW->setObjectName(QStringLiteral("Test_SW"));
    Test_SW->setToolTip(QStringLiteral("Test Bar Switch"));
    Test_SW->setFocusPolicy(Qt::StrongFocus);
    Test_SW->setGeometry(TwipsRect(3960, 840, 1215, 375));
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
    // The hidden labels only store the strips: BuildChannelDisplay reads them back with PictureOf,
    // and being hidden keeps them out of FitWindowToDisplay's measurement.
    imgPunctuation = NewHiddenStrip(this, "imgPunctuation", kPunctuationStripPath, ratio);
    imgDigits = NewHiddenStrip(this, "imgDigits", kDigitStripPath, ratio);
}

void Form1::CreateLabels() {
    Label2 = NewLabel(this, "Label2", "CHANNEL");
    Label2->setFont(NamedFont("Verdana", 8.25));
    Label2->setGeometry(TwipsRect(720, 0, 975, 255));

    // Element 0 of the display; BuildChannelDisplay adds the others.
    QLabel* first = NewLabel(this, "imgClock", "");
    first->setProperty("index", 0);
    first->setToolTip(QStringLiteral("CH"));
    first->setGeometry(TwipsRect(480, 360, 975, 855));
    imgClock.push_back(first);

    Label1 = NewLabel(this, "Label1", "Kestrane team");
    Label1->setFont(NamedFont("Verdana Ref", 9.75, true, true));
    Label1->setGeometry(TwipsRect(3240, 1320, 1680, 255));

    status = NewLabel(this, "status", "WAIT");
    status->setToolTip(QStringLiteral("TX's Status "));
    status->setFont(NamedFont("Verdana Ref", 9, true));
    QPalette red = status->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    status->setPalette(red);
    status->setGeometry(TwipsRect(3000, 240, 855, 255));
}

void Form1::SetTabOrder() {
    // Each call places its second widget right after its first, so the pairs must be chained in
    // this order to give one run from Test_SW to UP.
    setTabOrder(Test_SW, tuner);
    setTabOrder(tuner, Power_sw);
    setTabOrder(Power_sw, down);
    setTabOrder(down, UP);
}

void Form1::WireEvents() {
    connect(Timer1, &QTimer::timeout, this, [this] { Run(&Controller::TimerTick); });
    connect(UP, &QPushButton::clicked, this, [this] { Run(&Controller::StepChannelUp); });
    connect(down, &QPushButton::clicked, this, [this] { Run(&Controller::StepChannelDown); });
    connect(Power_sw, &QPushButton::clicked, this, [this] { Run(&Controller::TogglePower); });
    // clicked comes from the user's action and not from setChecked. The slider's valueChanged
    // below also fires when code changes the value.
    connect(Test_SW, &QCheckBox::clicked, this, [this] { Run(&Controller::ToggleTestBar); });
    connect(tuner, &QSlider::valueChanged, this, [this] { Run(&Controller::ApplyTuning); });
}

// Start-up is separate from the constructor, so the owner can connect to failed first and hear of
// an error raised here.
void Form1::Load() { Run(&Controller::StartUp); }

void Form1::SetModuleLibraryPath(const QString& path) { Label1->setToolTip(path); }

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
    // Set before anything else, so that an event set off by the steps below, or by a slot of
    // failed, is already turned away in Run. The signal goes out last, when the timer is stopped
    // and the controls are disabled.
    failed_ = true;
    Timer1->stop();
    setEnabled(false);
    emit failed(message);
}

void Form1::SetStatusText(std::string_view text) {
    status->setText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

void Form1::ShowChannel(const std::string& channelText) {
    // Characters beyond the third are ignored, and a shorter text leaves the remaining elements as
    // they were: "27" redraws elements 0 and 1 only.
    const std::size_t drawn = std::min<std::size_t>(channelText.size(), kDisplayElements);
    for (std::size_t position = 0; position < drawn; ++position) {
        SetPicture(imgClock[position], clpDigits->Cell(DigitCell(channelText[position])));
    }
}

int Form1::TunerPosition() { return tuner->value(); }

// A new element copies element 0: its Top, picture, size and tooltip; it
// starts hidden.
QLabel* Form1::CreateClockElement(int index) {
    QLabel* first = imgClock.front();
    auto* element = NewLabel(this, "imgClock", "");
    element->setProperty("index", index);
    element->setToolTip(first->toolTip());
    element->setGeometry(first->geometry());
    element->setPixmap(PictureOf(first));
    element->hide();
    // The element lands at the end of the vector, so index must equal the current count for
    // ClockElement to find it under the same number.
    imgClock.push_back(element);
    return element;
}

// Call this once: each run appends two more elements to imgClock. Element 0 gets its picture first
// because the others copy its geometry.
void Form1::BuildChannelDisplay() {
    clpDigits->SetColumns(kDigitColumns);
    clpPunctuation->SetColumns(kPunctuationColumns);
    clpDigits->SetPicture(PictureOf(imgDigits));
    clpPunctuation->SetPicture(PictureOf(imgPunctuation));
    SetPicture(imgClock.front(), clpDigits->Cell(0));
    for (int i = 1; i < kDisplayElements; ++i) {
        QLabel* element = CreateClockElement(i);
        SetPicture(element, i == kDecimalPointElement ? clpPunctuation->Cell(kDecimalPointCell) : clpDigits->Cell(0));
        const QLabel* previous = imgClock[static_cast<std::size_t>(i - 1)];
        // Placed by the previous element's width after its picture has resized it. With cells 36
        // wide, the elements start at 32, 68 and 104.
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
        // isVisibleTo asks whether the child would show if this window did; plain isVisible would
        // be false for every child while the window is hidden.
        if (!child->isVisibleTo(this)) continue;
        right = std::max(right, child->x() + child->width());
        bottom = std::max(bottom, child->y() + child->height());
    }
    // With the controls as created, Test_SW reaches 264 + 81 = 345 and tuner 88 + 33 = 121, which
    // with 8 of margin gives 353 x 129.
    setFixedSize(right + Px(kFitMargin), bottom + Px(kFitMargin));
}

// setRange pulls a value outside the new limits back inside. Such a change, like one made by
// SetTunerPosition, emits valueChanged at once, so ApplyTuning runs before the call returns.
void Form1::SetTunerRange(int lowest, int highest) { tuner->setRange(lowest, highest); }

void Form1::SetTunerPosition(int position) { tuner->setValue(position); }

void Form1::SetTunerStepSizes(int smallStep, int largeStep) {
    tuner->setSingleStep(smallStep);
    tuner->setPageStep(largeStep);
}

}  // namespace kestrane
