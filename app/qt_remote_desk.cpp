/*
 * Carries remote requests from the posting thread to the window's thread. Post queues a request
 * together with a call to RunNext, which takes the oldest, runs it on the form and answers it
 * there. Close clears form_ and empties the queue under the same mutex; requests left over are
 * refused by Close, later ones by Post.
 */
#include "app/qt_remote_desk.h"

#include <QMetaObject>
#include <QObject>
#include <optional>
#include <string>
#include <utility>

namespace kestrane::app {
namespace {

panel::RemoteShown ShownOf(monitoring::RemoteControl control) {
    switch (control) {
        case monitoring::RemoteControl::kOff: return panel::RemoteShown::kOff;
        case monitoring::RemoteControl::kAccepted: return panel::RemoteShown::kAccepted;
        case monitoring::RemoteControl::kStopped: return panel::RemoteShown::kStopped;
        case monitoring::RemoteControl::kRefused: return panel::RemoteShown::kRefused;
    }
    // Reached only by a value outside the four cases, which shows as off.
    return panel::RemoteShown::kOff;
}

RemoteAnswer Closing() { return {RemoteResult::kRefused, std::string(panel::kPanelClosingReason), std::nullopt}; }

}  // namespace

panel::RemoteView WindowViewOf(const monitoring::RemoteControlView& view) {
    return {ShownOf(view.control), view.broker, view.operators};
}

std::shared_ptr<QtRemoteDesk> QtRemoteDesk::Make(panel::Form1& form, station_log::recorder::StationRecorder& recorder) {
    return std::shared_ptr<QtRemoteDesk>(new QtRemoteDesk(form, recorder));
}

// One queued call per request, each run on its own between the window's
// other events, so a tick is never held behind a burst.
void QtRemoteDesk::Post(RemoteRequest request, Answer answer) {
    {
        const std::lock_guard lock(mutex_);
        if (form_ != nullptr) {
            queued_.push_back({std::move(request), std::move(answer)});
            // Posted with the mutex held, so Close cannot clear form_ between the check and this
            // call. The weak pointer lets a call outlive the desk harmlessly.
            QMetaObject::invokeMethod(
                form_,
                [desk = weak_from_this()] {
                    if (const auto kept = desk.lock()) kept->RunNext();
                },
                Qt::QueuedConnection);
            return;
        }
    }
    answer(Closing());
}

void QtRemoteDesk::Show(const monitoring::RemoteControlView& view) {
    const std::lock_guard lock(mutex_);
    if (form_ == nullptr) return;
    // On the window's thread this runs ShowRemote at once, with the mutex still held, so
    // ShowRemote must not call back into the desk.
    QMetaObject::invokeMethod(
        form_, [form = form_, shown = WindowViewOf(view)] { form->ShowRemote(shown); }, Qt::AutoConnection);
}

void QtRemoteDesk::RunNext() {
    std::optional<Pending> next;
    panel::Form1* form = nullptr;
    {
        const std::lock_guard lock(mutex_);
        if (queued_.empty()) return;  // answered by Close
        next.emplace(std::move(queued_.front()));
        queued_.pop_front();
        form = form_;
    }
    // Run unlocked, so Post need not wait for it. form is not null: a request still queued means
    // Close has not run.
    RemoteAnswer answer = form->RunRemote(next->request);
    if (answer.result == RemoteResult::kDone) answer.sequence = recorder_.LastEventSequence();
    next->answer(answer);
}

void QtRemoteDesk::Close() {
    std::deque<Pending> left;
    {
        const std::lock_guard lock(mutex_);
        form_ = nullptr;
        left.swap(queued_);
    }
    // Answered outside the lock, so an answer may post again. A second Close finds nothing left.
    for (Pending& pending : left) pending.answer(Closing());
}

void ConnectRemoteStops(panel::Form1& form, PanelStation& station) {
    QObject::connect(&form, &panel::Form1::remoteStopped, &form,
                     [&station](bool stopped) { station.StopRemote(stopped); });
}

}  // namespace kestrane::app
