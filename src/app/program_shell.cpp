#include "app/program_shell.hpp"

#include "platform/data_folder.hpp"
#include "scanner/ui/form_ip_scan.hpp"
#include "scanner/ui/result_watch.hpp"
#include "scanner/ui/worker_deploy.hpp"
#include "ui_kit/qt_text.hpp"

namespace vorlan {

ProgramShell::ProgramShell(FormMain::Options monitor) : prompts_(monitor.prompts) {
    // A worker file that no folder takes is told once, at start-up; the scanner then
    // refuses to start scans instead of failing at its first worker. So is a missing
    // data folder: the address book and the history then keep nothing, and say no more.
    if (const DataFolderPlace data = DataFolder(); data.path.empty()) monitor.startUpNotices << ToQString(data.problem);
    DeployEmbeddedWorker(state_.scanner);
    if (!state_.scanner.workerProblem.empty()) monitor.startUpNotices << ToQString(state_.scanner.workerProblem);
    monitor.route = &state_.route;
    monitor.scanner = this;
    monitor.workerPath = &state_.scanner.workerPath;
    monitor_ = std::make_unique<FormMain>(std::move(monitor));
}

ProgramShell::~ProgramShell() = default;

void ProgramShell::loadScanner() {
    if (scanner_) return;
    FormIPScan::Options options{.starter = {},
                                .prompts = prompts_,
                                .route = &state_.route,
                                .state = &state_.scanner,
                                .echoHelperPath = monitor_->echoHelperPath()};
    options.rowMenu.pingInMonitor = [this](const std::string& address) {
        scanner_->switchToMonitor();
        monitor_->pingAddress(ToQString(address));
    };
    scanner_ = std::make_unique<FormIPScan>(monitor_.get(), std::move(options));
}

void ProgramShell::placeAt(QPoint topLeft) {
    loadScanner();
    scanner_->placeAt(topLeft);
}

void ProgramShell::showScanner() {
    if (!scanner_) placeAt(monitor_->pos());
    scanner_->show();
    scanner_->raise();
    scanner_->activateWindow();
}

// A scan report goes to the scanner window's run once that window is loaded;
// before, the route alone takes the message.
void ProgramShell::receiveMessage(const ReceivedMessage& message) {
    if (scanner_)
        scanner_->receiveMessage(message);
    else
        RouteResultMessage(message.kind, message.payload, message.byteCount, state_.route);
}

} // namespace vorlan
