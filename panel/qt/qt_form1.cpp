#include "panel/qt/qt_form1.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QContextMenuEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QRect>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVariant>
#include <QtGlobal>
#include <functional>
#include <utility>

#include "panel/qt/qt_picture_clip.h"
#include "panel/qt/qt_pictures.h"
#include "panel/qt/trackbar_style.h"

namespace kestrane::panel {
namespace {

using form::Px;

// A check box that hands its click to the controller before it changes its
// mark, and changes it only when the controller took the click. Qt paints a
// clicked button's new look before it emits clicked, so with clicked the
// tick would show a test bar the transmitter had not yet been told of, nor
// the station log recorded.
class CheckBoxRunningFirst final : public QCheckBox {
public:
    CheckBoxRunningFirst(const QString& caption, QWidget* parent, std::function<bool()> operation)
        : QCheckBox(caption, parent), operation_(std::move(operation)) {}

protected:
    void nextCheckState() override {
        if (operation_()) QCheckBox::nextCheckState();
    }

private:
    std::function<bool()> operation_;
};

QString Text(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<int>(text.size())); }
QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// The smallest step by which Label1's font gives way to a text wider than
// its place: the text is never cut, and the label never grows.
constexpr qreal kLabelFontStep = 0.25;
constexpr qreal kSmallestLabelFont = 4.0;

QFont FontOf(const form::Control& control) {
    QFont font;
    font.setFamily(Text(control.font.family));
    font.setPointSizeF(control.font.pointSize);
    font.setBold(control.font.bold);
    font.setItalic(control.font.italic);
    return font;
}

// Name, tooltip, font, colour, place and focus as the form gives them.
void Place(QWidget* widget, const form::Control& control) {
    widget->setObjectName(Text(control.name));
    if (!control.tooltip.empty()) widget->setToolTip(Text(control.tooltip));
    if (!control.font.IsWindowDefault()) widget->setFont(FontOf(control));
    if (control.textColour != nullptr) {
        QPalette palette = widget->palette();
        const form::Rgb& colour = *control.textColour;
        palette.setColor(QPalette::WindowText, QColor(colour.red, colour.green, colour.blue));
        widget->setPalette(palette);
    }
    const form::Rect place = form::Scaled(control.place, Px);
    widget->setGeometry(QRect(place.left, place.top, place.width, place.height));
    widget->setFocusPolicy(form::TakesFocus(control) ? Qt::StrongFocus : Qt::NoFocus);
}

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
    const qreal ratio = picture.devicePixelRatio();
    view->resize(qRound(picture.width() / ratio), qRound(picture.height() / ratio));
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

Form1::Form1(ModulePort& module, ControllerWatch* watch, QWidget* parent)
    : QWidget(parent),
      events_(
          module, *this, [this](const std::string& message) { Fail(QString::fromUtf8(message.c_str())); }, watch) {
    LoadPictureResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Text(form::kCaption));
    setWindowIcon(WindowIcon());
    setFixedSize(Px(form::kCreatedClientWidth), Px(form::kCreatedClientHeight));

    for (std::size_t i = 0; i < form::kControls.size(); ++i) controls_[i] = NewControl(*form::kControls[i]);
    tuner = static_cast<QSlider*>(Of(form::kTuner));
    imgClock.push_back(static_cast<QLabel*>(Of(form::kImgClock)));
    imgClock.front()->setProperty("index", 0);
    Label1 = static_cast<QLabel*>(Of(form::kLabel1));
    status = static_cast<QLabel*>(Of(form::kStatus));
    TestSw = static_cast<QCheckBox*>(Of(form::kTestSw));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(kTimerIntervalMs);
    connect(Timer1, &QTimer::timeout, this, [this] { events_.Run(behaviour::kTimer1Operation); });

    CreatePictureHolders();
    CreateRemoteMenu();
    SetTabOrder();
    Of(*form::kInitialFocus)->setFocus();
    Timer1->start();
}

Form1::~Form1() = default;

// A control of the form's kind, with the event of its kind handed on.
QWidget* Form1::NewControl(const form::Control& control) {
    QWidget* widget = nullptr;
    switch (control.kind) {
        case form::ControlKind::kCommandButton: {
            auto* button = new QPushButton(Text(control.caption), this);
            button->setAutoDefault(false);
            widget = button;
            break;
        }
        case form::ControlKind::kCheckBox:
            widget = new CheckBoxRunningFirst(Text(control.caption), this,
                                              [this, &control] { return events_.RunFor(control); });
            break;
        case form::ControlKind::kSlider: {
            auto* slider = new QSlider(Qt::Horizontal, this);
            auto* style = new TrackbarStyle;
            style->setParent(this);  // outlives the slider, which only borrows it
            slider->setStyle(style);
            slider->setTickPosition(QSlider::TicksBelow);
            slider->setTickInterval(form::kTunerTickInterval);
            connect(slider, &QSlider::valueChanged, this, &Form1::OnTunerMoved);
            widget = slider;
            break;
        }
        case form::ControlKind::kLabel:
        case form::ControlKind::kImageView: widget = new QLabel(Text(control.caption), this); break;
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        connect(button, &QAbstractButton::clicked, this, [this, &control] { events_.RunFor(control); });
    }
    Place(widget, control);
    return widget;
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

void Form1::SetTabOrder() {
    for (std::size_t i = 0; i + 1 < form::kTabOrder.size(); ++i) {
        setTabOrder(Of(*form::kTabOrder[i]), Of(*form::kTabOrder[i + 1]));
    }
}

void Form1::Load() { events_.Run(behaviour::kLoadOperation); }

void Form1::ShowModuleLibrary(const std::string& path, bool isEmulator) {
    libraryPath_ = path;
    emulator_ = isEmulator;
    ShowLabel1();
}

// The menu holds one item and nothing else; it is offered only while remote
// control is configured.
void Form1::CreateRemoteMenu() {
    remoteMenu_ = new QMenu(this);
    remoteMenu_->setObjectName(QStringLiteral("remoteMenu"));
    remoteMenu_->setToolTipsVisible(true);
    acceptRemote_ = remoteMenu_->addAction(Text(kAcceptRemoteItem));
    acceptRemote_->setObjectName(QStringLiteral("acceptRemote"));
    acceptRemote_->setCheckable(true);
    acceptRemote_->setChecked(true);
    // triggered, not toggled: only the operator's choice stops or resumes.
    connect(acceptRemote_, &QAction::triggered, this, &Form1::TakeRemoteSwitch);
}

void Form1::ShowRemote(const RemoteView& view) {
    remote_ = view;
    ShowLabel1();
}

void Form1::TakeRemoteSwitch(bool accepted) {
    if (remoteStopped_ == !accepted) return;
    remoteStopped_ = !accepted;
    ShowLabel1();
    emit remoteStopped(remoteStopped_);
}

// Label1, its tooltip and the menu's item from the library, the emulator's
// mark, monitoring's view and the local operator's choice.
void Form1::ShowLabel1() {
    RemoteView shown = remote_;
    const bool configured = shown.shown != RemoteShown::kOff && shown.shown != RemoteShown::kRefused;
    if (configured) shown.shown = remoteStopped_ ? RemoteShown::kStopped : RemoteShown::kAccepted;
    const QString text = Utf8(Label1Text(emulator_, shown.shown));
    // Measured as the label resolves its font (Qt 5 and 6 resolve it differently
    // from a bare QFont), so what is checked is what is drawn.
    QFont font = FontOf(form::kLabel1);
    Label1->setFont(font);
    while (QFontMetricsF(Label1->font()).horizontalAdvance(text) > Label1->width() &&
           font.pointSizeF() > kSmallestLabelFont) {
        font.setPointSizeF(font.pointSizeF() - kLabelFontStep);
        Label1->setFont(font);
    }
    Label1->setText(text);
    Label1->setToolTip(Utf8(Label1ToolTip(libraryPath_, shown)));
    const bool refused = shown.shown == RemoteShown::kRefused;
    acceptRemote_->setChecked(!remoteStopped_);
    acceptRemote_->setEnabled(!refused);
    acceptRemote_->setToolTip(refused ? Utf8(RemoteRefusalText(shown)) : QString());
}

void Form1::contextMenuEvent(QContextMenuEvent* event) {
    if (remote_.shown == RemoteShown::kOff) {
        event->ignore();
        return;
    }
    remoteMenu_->popup(event->globalPos());
    event->accept();
}

void Form1::closeEvent(QCloseEvent* event) {
    closing_ = true;
    QWidget::closeEvent(event);
}

RemoteAnswer Form1::RunRemote(const RemoteRequest& request) {
    if (closing_) return {RemoteResult::kRefused, std::string(kPanelClosingReason), std::nullopt};
    if (remoteStopped_) return {RemoteResult::kRefused, std::string(kStoppedByLocalOperator), std::nullopt};
    const RemoteAnswer answer = events_.RunRemote(request);
    if (answer.result == RemoteResult::kRefused) return answer;
    ShowRemoteEffect(request);
    // On the screen before the operator's reply goes, not at the loop's
    // next paint: the reply says what the window shows.
    if (answer.result == RemoteResult::kDone) repaint();
    return answer;
}

// The controller repainted the status, the digits and the slider through
// the panel's port; the TEST BAR mark is the check box's own, set here from
// the state record, as the click leaves it.
void Form1::ShowRemoteEffect(const RemoteRequest& request) {
    if (request.setting == RemoteSetting::kTestBar) TestSw->setChecked(IsSet(events_.State().testBar));
}

void Form1::Fail(const QString& message) {
    Timer1->stop();
    setEnabled(false);
    emit failed(message);
}

void Form1::SetStatusText(std::string_view text) {
    status->setText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

void Form1::SetCell(QLabel* view, behaviour::Cell cell) {
    const PictureClip* clip = cell.strip == behaviour::Strip::kDigits ? clpDigits : clpPunctuation;
    SetPicture(view, clip->Cell(cell.index));
}

void Form1::ShowChannel(const std::string& channelText) {
    const std::vector<behaviour::Cell> cells = behaviour::ChannelCells(channelText, static_cast<int>(imgClock.size()));
    for (std::size_t position = 0; position < cells.size(); ++position) SetCell(imgClock[position], cells[position]);
}

int Form1::TunerPosition() { return tuner->value(); }

// A move the controller refused goes back, unheard, to the position it had.
void Form1::OnTunerMoved() {
    if (events_.RunFor(form::kTuner)) {
        tunerPositionTaken_ = tuner->value();
        return;
    }
    const QSignalBlocker unheard(tuner);
    tuner->setValue(tunerPositionTaken_);
}

// Element i is a copy of element 0 but for its index.
QLabel* Form1::NewClockElement(int index) {
    auto* element = static_cast<QLabel*>(NewControl(form::kImgClock));
    element->setProperty("index", index);
    imgClock.push_back(element);
    return element;
}

void Form1::BuildChannelDisplay() {
    clpDigits->SetColumns(form::kDigitColumns);
    clpPunctuation->SetColumns(form::kPunctuationColumns);
    clpDigits->SetPicture(PictureOf(imgDigits));
    clpPunctuation->SetPicture(PictureOf(imgPunctuation));
    for (int i = 0; i < form::kDisplayElements; ++i) {
        QLabel* element = i == 0 ? imgClock.front() : NewClockElement(i);
        SetCell(element, behaviour::BuiltCell(i));
        const form::Rect place = form::DisplayElementPlace(i, Px);
        element->move(place.left, place.top);
        element->setVisible(true);
    }
}

// The window is hidden here, so this one resize is all the window system
// sees; resizing keeps the window's place.
void Form1::FitWindowToDisplay() {
    const form::Size fitted = form::FittedClientArea(Px);
    setFixedSize(fitted.width, fitted.height);
}

void Form1::SetTunerRange(int lowest, int highest) {
    tuner->setRange(lowest, highest);
    tunerPositionTaken_ = tuner->value();
}

void Form1::SetTunerPosition(int position) {
    tuner->setValue(position);
    tunerPositionTaken_ = tuner->value();
}

void Form1::SetTunerStepSizes(int smallStep, int largeStep) {
    tuner->setSingleStep(smallStep);
    tuner->setPageStep(largeStep);
}

}  // namespace kestrane::panel
