#include "scanner/ui/worker_icmp.hpp"

#include "platform/echo_helper.hpp"
#include "platform/icmp_access.hpp"
#include "probe/status.hpp"
#include "ui_kit/qt_text.hpp"

#include <QCoreApplication>

namespace vorlan {

std::string WorkerIcmpNoticeOnce(ScannerState& state, const std::string& echoHelperPath) {
    if (state.workerIcmpTold || state.workerPath.empty()) return {};
    const StartedIcmpFacts facts = StartedProgramIcmpFacts(state.workerPath);
    if (StartedProgramCanPing(facts)) return {};
    state.workerIcmpTold = true;
    const std::string helper = echoHelperPath.empty()
                                   ? EchoHelperPathFor(ToStdString(QCoreApplication::applicationDirPath()))
                                   : echoHelperPath;
    return WorkerIcmpHint(facts.pingErrno, helper, state.workerPath);
}

} // namespace vorlan
