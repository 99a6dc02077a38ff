// The desk remote operation crosses on the Qt window: monitoring posts each
// checked request from its own thread; the window's thread runs it between
// ticks through Form1, as the click it stands for, and answers there. What
// monitoring shows of remote control reaches Label1 and the context menu.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "app/panel_station.h"
#include "monitoring/remote_desk.h"
#include "panel/qt/qt_form1.h"
#include "station_log/recorder/station_recorder.h"

namespace kestrane::app {

// Monitoring's view in the window's own terms.
panel::RemoteView WindowViewOf(const monitoring::RemoteControlView& view);

class QtRemoteDesk final : public monitoring::RemoteDesk, public std::enable_shared_from_this<QtRemoteDesk> {
public:
    using Answer = std::function<void(const RemoteAnswer& answer)>;

    // form and recorder outlive Close; the desk may outlive both (monitoring
    // keeps it until it stops).
    static std::shared_ptr<QtRemoteDesk> Make(panel::Form1& form, station_log::recorder::StationRecorder& recorder);

    // Any thread. Once closed, refused at once on the caller's thread: the
    // window's thread no longer runs anything.
    void Post(RemoteRequest request, Answer answer) override;
    void Show(const monitoring::RemoteControlView& view) override;

    // The window's thread, once its event loop has ended: what is still
    // queued is refused ("the panel is closing"), and so is all that follows.
    void Close();

private:
    struct Pending {
        RemoteRequest request;
        Answer answer;
    };

    QtRemoteDesk(panel::Form1& form, station_log::recorder::StationRecorder& recorder)
        : form_(&form), recorder_(recorder) {}
    void RunNext();

    std::mutex mutex_;
    panel::Form1* form_;  // null once closed
    station_log::recorder::StationRecorder& recorder_;
    std::deque<Pending> queued_;
};

// The window's stop and resume reach the station: its log's entry, then its
// monitor. The station outlives the window.
void ConnectRemoteStops(panel::Form1& form, PanelStation& station);

}  // namespace kestrane::app
