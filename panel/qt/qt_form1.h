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
#include "panel/qt/qt_remote.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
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

    // Remote operation, on the window's thread. While remote control is
    // configured, Label1 says what it is, and the context menu's checked
    // "Accept remote commands" lets the local operator stop and resume it.
    void ShowRemote(const RemoteView& view);
    bool RemoteStopped() const { return remoteStopped_; }
    // Runs a remote operator's request between ticks, as the click it stands
    // for, and repaints as that click would: status, digits, the TEST BAR
    // mark and the slider. Refused while the local operator has stopped
    // remote commands, and once the window is closing. The answer's
    // sequence is left to the caller, which knows the log.
    RemoteAnswer RunRemote(const RemoteRequest& request);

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
    // The local operator stopped (true) or resumed (false) remote commands
    // at the window's context menu; the window refuses them from now on.
    void remoteStopped(bool stopped);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* NewControl(const form::Control& control);
    void CreatePictureHolders();
    void SetTabOrder();
    QWidget* Of(const form::Control& control) const { return controls_[form::IndexOf(control)]; }
    QLabel* NewClockElement(int index);
    void SetCell(QLabel* view, behaviour::Cell cell);
    void OnTunerMoved();
    void Fail(const QString& message);
    void CreateRemoteMenu();
    void TakeRemoteSwitch(bool accepted);
    void ShowLabel1();
    void ShowRemoteEffect(const RemoteRequest& request);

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
    QCheckBox* TestSw = nullptr;
    QMenu* remoteMenu_ = nullptr;
    QAction* acceptRemote_ = nullptr;

    std::string libraryPath_;  // the module library Label1 names
    bool emulator_ = false;
    RemoteView remote_;
    bool remoteStopped_ = false;
    bool closing_ = false;

    int tunerPositionTaken_ = 0;  // the slider's position the controller last took
    behaviour::EventRunner events_;
};

}  // namespace kestrane::panel
