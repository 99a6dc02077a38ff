// The program's start on Qt: QApplication, which takes Qt's own options
// first, QCommandLineParser reading the option table, text on the standard
// streams, QMessageBox, and the Qt window.
#pragma once

#include <QApplication>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/panel_toolkit.h"

namespace kestrane::app {

class QtStart final : public PanelToolkit {
public:
    // Asks for the display before QApplication, which aborts on one it
    // cannot open; without one, Qt still takes its options on the offscreen
    // platform, so help, the version and usage errors need no display.
    QtStart(int argc, char* argv[]);
    ~QtStart() override;

    std::string Name() const override;
    ParsedArguments ReadArguments(const std::vector<PanelOption>& options) override;
    void ShowHelp(const std::vector<PanelOption>& options) override;
    void Tell(Stream stream, const std::string& text) override;
    void WriteError(const std::string& text) override;
    void ShowErrorBox(const std::string& message) override;
    void RaiseRunningPanel(const std::string& lockName) override;
    std::optional<std::string> WhyNoWindow() const override { return noDisplay_; }
    std::unique_ptr<PanelWindow> MakeWindow(usb::binding::Avr309Library& module,
                                            station_log::recorder::StationRecorder& recorder,
                                            std::function<void(const std::string& message)> failed) override;

private:
    std::optional<std::string> noDisplay_;
    std::vector<char*> offscreenArguments_;
    int argc_;
    char** argv_;
    std::unique_ptr<QApplication> application_;
    QString helpText_;  // the parser's, once it has read the arguments
};

}  // namespace kestrane::app
