#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

#include "control/controller.h"
#include "control/module_port.h"
#include "control/panel_port.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace kestrane {

class PictureClip;
class TrackbarStyle;

// The panel's one window. It owns the controller, and so the one state record,
// carries every control and turns each of its seven events into exactly one
// controller operation. The controller reaches the window only through
// PanelPort.
class Form1 : public QWidget, public PanelPort {
    Q_OBJECT

public:
    explicit Form1(ModulePort& module, QWidget* parent = nullptr);
    ~Form1() override;

    // Window load: the start-up sequence. Call once, before the first show().
    void Load();

    // Label1 names the module library loaded in its tooltip, and says so in
    // its text when it is our emulator, which must never pass for the
    // transmitter's module.
    void ShowModuleLibrary(const QString& path, bool isEmulator);

    // True once an operation has failed; from then on no event reaches the
    // controller.
    bool HasFailed() const { return failed_; }

    Controller& controller() { return controller_; }

    // Element i of the display array imgClock; null when it does not exist.
    QLabel* ClockElement(int index) const;
    int ClockElementCount() const { return static_cast<int>(imgClock.size()); }

    // PanelPort.
    void SetStatusText(std::string_view text) override;
    void ShowChannel(const std::string& channelText) override;
    int TunerPosition() override;
    void BuildChannelDisplay() override;
    void FitWindowToDisplay() override;
    void SetTunerRange(int lowest, int highest) override;
    void SetTunerPosition(int position) override;
    void SetTunerStepSizes(int smallStep, int largeStep) override;

signals:
    // An operation raised an error (a module library or entry that cannot be
    // found). The timer is stopped and the window disabled before this is
    // emitted; the program is expected to report the message and end.
    void failed(const QString& message);

private:
    void CreateSwitches();
    void CreatePictureHolders();
    void CreateLabels();
    void SetTabOrder();
    void WireEvents();
    QLabel* CreateClockElement(int index);
    void Run(void (Controller::*operation)());
    void Fail(const QString& message);
    QWidget* ControlNamed(std::string_view name) const;

    // Controls, named as the operator panel has always named them.
    QPushButton* UP = nullptr;
    QPushButton* down = nullptr;
    QTimer* Timer1 = nullptr;
    QPushButton* Power_sw = nullptr;
    QSlider* tuner = nullptr;
    QCheckBox* Test_SW = nullptr;
    PictureClip* clpPunctuation = nullptr;
    PictureClip* clpDigits = nullptr;
    QLabel* imgPunctuation = nullptr;
    QLabel* imgDigits = nullptr;
    QLabel* Label2 = nullptr;
    std::vector<QLabel*> imgClock;
    QLabel* Label1 = nullptr;
    QLabel* status = nullptr;

    TrackbarStyle* tunerStyle_ = nullptr;
    Controller controller_;
    bool failed_ = false;
};

}  // namespace kestrane
