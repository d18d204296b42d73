#include "scanner/ui/worker_resource.hpp"

#include "protocol/result_protocol.hpp"

#include <QFile>

// The resource lives in a static library: register it explicitly, or the linker
// may leave its initialiser out.
static void InitWorkerResource() { Q_INIT_RESOURCE(worker); }

namespace vorlan {

QByteArray WorkerProgramBytes() {
    static const bool registered = (InitWorkerResource(), true);
    (void)registered;
    const auto& name = protocol::WorkerProgramName;
    QFile file(QStringLiteral(":/worker/") + QString::fromLatin1(name.data(), qsizetype(name.size())));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

} // namespace vorlan
