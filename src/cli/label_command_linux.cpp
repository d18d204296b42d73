#include "cli/label_command_linux.hpp"

#include "cli/exit_status.hpp"
#include "history/history_store.hpp"

namespace vorlan::cli {

int RunLabel(const Options& options, Session& session) {
    const std::optional<HardwareAddress> hardware = HardwareAddress::FromText(options.labelHardware);
    HistoryStore store;
    std::string error;
    if (hardware && store.open(HistoryPath(), error) && store.setLabel(*hardware, options.label, error))
        return ExitStatus::AllReachable;
    const std::string path = HistoryPath();
    session.tell(path.empty() ? error : "the device's name cannot be kept in " + path + ": " + error);
    return ExitStatus::SystemFailure;
}

} // namespace vorlan::cli
