#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "control/controller_watch.h"
#include "control/module_port.h"
#include "control/panel_port.h"
#include "panel/behaviour/channel_cells.h"
#include "panel/behaviour/panel_events.h"
#include "panel/form/form_description.h"

class QLabel;
class QSlider;
class QTimer;

namespace kestrane::panel {

class PictureClip;
class TrackbarStyle;

// The panel's one window on Qt Widgets. It owns the controller, and so the
// one state record, carries every control the form describes and hands each
// of its events to the controller through one runner. The controller reaches
// the window only through PanelPort. Given a watch, the runner tells it what
// each event does at the ports (the station log); the window itself does
// nothing else with it.
class Form1 : public QWidget, public PanelPort {
    Q_OBJECT

public:
    explicit Form1(ModulePort& module, QWidget* parent = nullptr) : Form1(module, nullptr, parent) {}
    // watch: null, or one that outlives the window.
    Form1(ModulePort& module, ControllerWatch* watch, QWidget* parent = nullptr);
    ~Form1() override;

    // Window load: the start-up sequence. Call once, before the first show().
    void Load();

    // Label1 names the module library loaded (UTF-8) in its tooltip, and
    // says so in its text when it is our emulator, which must never pass for
    // the transmitter's module.
    void ShowModuleLibrary(const std::string& path, bool isEmulator);

    // True once an operation has failed; from then on no event reaches the
    // controller.
    bool HasFailed() const { return events_.HasFailed(); }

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
    // An operation raised an error (a module library that cannot be bound,
    // where the program did not bind it first). The timer is stopped and the
    // window disabled before this is emitted; the program is expected to
    // report the message and end.
    void failed(const QString& message);

private:
    QWidget* NewControl(const form::Control& control);
    void CreatePictureHolders();
    void SetTabOrder();
    QWidget* Of(const form::Control& control) const { return controls_[form::IndexOf(control)]; }
    QLabel* NewClockElement(int index);
    void SetCell(QLabel* view, behaviour::Cell cell);
    void OnTunerMoved();
    void Fail(const QString& message);

    std::array<QWidget*, form::kControls.size()> controls_{};

    // The controls the controller's answers reach, by the form's names.
    QTimer* Timer1 = nullptr;
    QSlider* tuner = nullptr;
    PictureClip* clpPunctuation = nullptr;
    PictureClip* clpDigits = nullptr;
    QLabel* imgPunctuation = nullptr;
    QLabel* imgDigits = nullptr;
    std::vector<QLabel*> imgClock;
    QLabel* Label1 = nullptr;
    QLabel* status = nullptr;

    int tunerPositionTaken_ = 0;  // the slider's position the controller last took
    behaviour::EventRunner events_;
};

}  // namespace kestrane::panel
