// The fixture of remote operation's tests against the real broker: the
// panel's monitoring on a real station log, a recording desk, and the
// operators' clients.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitoring/messages.h"
#include "monitoring/remote_messages.h"
#include "monitoring/station_monitoring.h"
#include "station_log/record/entry.h"
#include "station_log/record/log_reader.h"
#include "station_log/writer/station_log.h"
#include "tests/monitoring/broker_support.h"
#include "tests/monitoring/remote_support.h"

namespace kestrane::monitoring::testing {

// The desk's answers: a channel of 30 is refused as the window refuses one
// off the air, fine tuning 0 is already so, the rest done with entry 40 + value.
inline RemoteAnswer Scripted(const RemoteRequest& request) {
    // The reason is fixed text, so a test can expect it word for word in what the operator is
    // told.
    if (request.setting == RemoteSetting::kChannel && request.value == 30)
        return {RemoteResult::kRefused, "off the air: a channel would not be sent", std::nullopt};
    if (request.setting == RemoteSetting::kFineTuning && request.value == 0)
        return {RemoteResult::kAlready, "", std::nullopt};
    // Channel 46 gives entry 86 and fine tuning 3 gives 43. The setting plays no part, so on air 1
    // and test bar 1 both give 41, and a test that tells answers apart by entry needs different
    // values.
    return {RemoteResult::kDone, "", static_cast<std::uint64_t>(40 + request.value)};
}

// Whole milliseconds since the epoch, the unit of a command's "sent"; the cast drops a finer
// fraction.
inline std::int64_t Milliseconds(SystemTime moment) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
}

// A test calls StartPanel itself, so it can first choose the broker's access and then the remote
// lines and the desk's script.
class RemoteTest : public BrokerTest {
protected:
    using Entry = station_log::record::Entry;

    // Set in the constructor, which GoogleTest runs before SetUp. A derived fixture can still
    // replace it in its own constructor, which runs after this one.
    RemoteTest() { access_ = BrokerAccess::kOwnNames; }

    // The order matters. The noting ties the monitoring to the log, so it goes first. The
    // monitoring goes while the desk it was given by reference still stands. The log's written
    // callback goes through monitoring_, so no entry may be written once that is reset. The base's
    // own teardown comes last.
    void TearDown() override {
        noting_.reset();
        monitoring_.reset();
        stationLog_.reset();
        desk_.reset();
        BrokerTest::TearDown();
    }

    std::filesystem::path Configure(const std::string& remoteLines) {
        Write("password", std::string(kPanelPassword) + "\n");
        return Write("monitoring.conf", "broker mqtts://127.0.0.1:" + std::to_string(broker_->TlsPort()) + "\nsite " +
                                            kSite + "\nusername " + kPanelUser + "\npassword-file " +
                                            (folder_ / "password").string() + "\nca-file " +
                                            broker_->CaFile().string() + "\nkeepalive 5\n" + remoteLines);
    }

    // The panel as the program starts it: its log, the monitoring noting in
    // it, a state told, and the desk given once the window has loaded.
    void StartPanel(const std::string& remoteLines = "remote-control yes\noperators alice bob\n",
                    RecordingDesk::Script script = Scripted) {
        desk_ = std::make_unique<RecordingDesk>(std::move(script));
        // Problem lines are collected under the mutex that guards problems_, so the list must be
        // read under the same lock.
        monitoring_ = std::make_unique<StationMonitoring>(Configure(remoteLines), logFolder_, [this](const auto& line) {
            const std::lock_guard lock(problemsMutex_);
            problems_.push_back(line);
        });
        station_log::writer::StationLogOptions options;
        options.folder = logFolder_;
        options.who = {"mast-hut", "operator one"};
        options.warn = [](const std::string& line) { ADD_FAILURE() << line; };
        // Reaches through monitoring_ for each entry written, so the monitoring has to exist
        // before the log is created.
        options.written = [this](const Entry& entry) { monitoring_->Written(entry); };
        stationLog_ = std::make_unique<station_log::writer::StationLog>(std::move(options));
        // Needs both the monitoring and the log. The returned object is kept in a member so that
        // noting lasts until TearDown.
        noting_.emplace(monitoring_->NoteProblemsIn(*stationLog_));
        station_log::recorder::StationState told;
        told.onAir = true;
        told.channel = 46;
        told.testBar = false;
        told.fineTuning = 3;
        monitoring_->Told(told, "ON AIR");
        monitoring_->ServeRemote(*desk_);
    }

    // Goes back from the newest message and judges just the latest one on the state topic, so an
    // earlier state with the wanted value does not count. The member must also close the payload:
    // "remote_control" has to stay the last member of the state, or this waits in vain.
    bool WaitForRemoteControl(const std::string& name) {
        const std::string member = "\"remote_control\":\"" + name + "\"";
        return watcher_->WaitFor([&](const std::vector<Message>& messages) {
            for (auto m = messages.rbegin(); m != messages.rend(); ++m) {
                if (m->topic == state_) return m->payload.ends_with(member + "}");
            }
            return false;
        });
    }

    // Operators connect to the plain port, while the panel's configuration uses the TLS port of
    // the same broker.
    std::unique_ptr<RemoteOperator> Operator(const std::string& user, const std::string& password) {
        return std::make_unique<RemoteOperator>(broker_->PlainPort(), user, password, ReplyTopic(kSite, user));
    }

    // The command topic and the reply topic are both made from the same user. The correlation is
    // the same for each command built here, so it cannot tell two of them apart.
    static Publication Command(const std::string& user, const std::string& payload) {
        return {CommandTopic(kSite, user), payload, false, 10, ReplyTopic(kSite, user), "correlation-1"};
    }

    // Reads the log folder from its beginning at each call, so refusals from earlier in the same
    // test are included.
    std::vector<Entry> Refusals() {
        std::vector<Entry> refusals;
        for (auto& placed : station_log::record::EntriesAfter(logFolder_, 0)) {
            if (placed.entry.event == station_log::record::kEventRemoteCommandRefused) refusals.push_back(placed.entry);
        }
        return refusals;
    }

    // Null until StartPanel has run. The desk is declared first so that, were TearDown not
    // reached, reverse destruction would still remove it after the monitoring that refers to it.
    std::unique_ptr<RecordingDesk> desk_;
    std::unique_ptr<StationMonitoring> monitoring_;
    std::unique_ptr<station_log::writer::StationLog> stationLog_;
    std::optional<StationMonitoring::Noting> noting_;
};

}  // namespace kestrane::monitoring::testing
