// The workers' ICMP check of worker_icmp.hpp; its once-per-run state is this file's.
#include "scanner/ui/worker_icmp.hpp"

#include "platform/echo_helper.hpp"
#include "platform/icmp_access.hpp"
#include "probe/status.hpp"
#include "ui_kit/qt_text.hpp"

#include <QCoreApplication>

namespace vorlan {

std::string WorkerIcmpNoticeOnce(const std::string& workerPath, const std::string& echoHelperPath) {
    static bool told = false;
    if (told || workerPath.empty()) return {};
    const StartedIcmpFacts facts = StartedProgramIcmpFacts(workerPath);
    if (StartedProgramCanPing(facts)) return {};
    told = true;
    const std::string helper = echoHelperPath.empty()
                                   ? EchoHelperPathFor(ToStdString(QCoreApplication::applicationDirPath()))
                                   : echoHelperPath;
    return WorkerIcmpHint(facts.pingErrno, helper, workerPath);
}

} // namespace vorlan
