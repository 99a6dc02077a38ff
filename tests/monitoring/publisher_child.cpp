// A process that publishes as the panel does, for the tests that kill or
// freeze it: the monitoring configuration it is given, the station log
// folder's entries as the outbox, one state. Prints "started" and runs
// until a signal ends it.
//
// usage: monitoring_publisher_child CONFIGURATION LOG_FOLDER

#include <unistd.h>

#include <cstdio>
#include <string>

#include "monitoring/monitoring_start.h"
#include "monitoring/station_monitoring.h"

int main(int argc, char* argv[]) {
    using namespace kestrane::monitoring;
    if (argc != 3) {
        std::fputs("usage: monitoring_publisher_child CONFIGURATION LOG_FOLDER\n", stderr);
        return 2;
    }
    auto publisher = StartMonitoring(std::filesystem::path(argv[1]), argv[2], StationLogEntries(argv[2]),
                                     [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    if (!publisher) return 1;
    PanelState state;
    state.status = "OFF";
    state.channel = 45;
    state.version = "test";
    publisher->StateChanged(state);
    std::puts("started");
    std::fflush(stdout);
    for (;;) pause();
}
