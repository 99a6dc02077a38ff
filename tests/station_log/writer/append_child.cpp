// Appends notes to a station log, as another program (kestrane-log note)
// beside the panel would: station_log_append_child FOLDER NAME COUNT.
#include <cstdio>
#include <string>

#include "station_log/record/entry.h"
#include "station_log/writer/station_log.h"

int main(int argc, char** argv) {
    namespace writer = kestrane::station_log::writer;
    if (argc != 4) {
        std::fputs("usage: station_log_append_child FOLDER NAME COUNT\n", stderr);
        return 2;
    }
    writer::StationLogOptions options;
    options.folder = argv[1];
    options.who = writer::ThisOperator();
    options.warn = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    options.durableWait = std::chrono::seconds(60);
    writer::StationLog log(std::move(options));
    const int count = std::stoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        log.Append(kestrane::station_log::record::kEventOperatorNote, std::string(argv[2]) + " " + std::to_string(i),
                   {});
    }
    return 0;
}
