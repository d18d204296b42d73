#include "cli/wake_command_linux.hpp"

#include "cli/exit_status.hpp"
#include "history/history_store.hpp"
#include "platform/data_folder.hpp"
#include "wake/wake_sender.hpp"

#include <cstdio>

namespace vorlan::cli {

int RunWake(const std::vector<WakeTarget>& targets) {
    bool unknown = false, failed = false;
    for (const WakeTarget& target : targets) {
        std::optional<HardwareAddress> hardware = target.hardware;
        if (!hardware && HistoryPath().empty()) {
            std::fprintf(stderr, "vorlan-scan: no scan history to look %s up in: %s\n", target.operand.c_str(),
                         DataFolder().problem.c_str());
            unknown = true;
            continue;
        }
        if (!hardware) {
            std::string error;
            hardware = KnownHardwareIn(HistoryPath(), *target.address, error);
            if (!error.empty()) {
                std::fprintf(stderr, "vorlan-scan: the scan history in %s cannot be read: %s\n", HistoryPath().c_str(),
                             error.c_str());
                failed = true;
                continue;
            }
            if (!hardware) {
                std::fprintf(stderr, "vorlan-scan: the scan history knows no hardware address of %s\n",
                             target.operand.c_str());
                unknown = true;
                continue;
            }
        }
        const WakeOutcome outcome = SendWakePacket(*hardware, target.address);
        if (!outcome.error.empty()) {
            std::fprintf(stderr, "vorlan-scan: %s: %s\n", target.operand.c_str(), outcome.error.c_str());
            failed = true;
            continue;
        }
        const std::string who =
            target.address ? hardware->text() + " (" + target.address->text() + ")" : hardware->text();
        std::printf("wake-up packet for %s sent on %s\n", who.c_str(), SentOnText(outcome.sentOn).c_str());
    }
    std::fflush(stdout);
    if (failed) return ExitStatus::SystemFailure;
    return unknown ? ExitStatus::NameNotFound : ExitStatus::AllReachable;
}

} // namespace vorlan::cli
