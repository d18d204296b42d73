// The workers' ICMP check of worker_icmp.hpp; its once-per-run state is this file's.
#include "scanner/ui/worker_icmp.hpp"

#include "platform/icmp_access.hpp"
#include "probe/status.hpp"
#include "ui_kit/qt_text.hpp"

#include <QCoreApplication>

namespace vorlan {

std::string WorkerIcmpNoticeOnce(const std::string& workerPath) {
    static bool told = false;
    if (told || workerPath.empty()) return {};
    const StartedIcmpFacts facts = StartedProgramIcmpFacts(workerPath);
    if (StartedProgramCanPing(facts)) return {};
    told = true;
    return WorkerIcmpHint(facts.pingErrno, ToStdString(QCoreApplication::applicationFilePath()), workerPath);
}

} // namespace vorlan
