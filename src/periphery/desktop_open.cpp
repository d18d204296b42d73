#include "periphery/desktop_open.hpp"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include <optional>

namespace vorlan {

namespace {

// The trimmed output of `xdg-mime args...`; nullopt when it could not be run.
std::optional<QByteArray> AskXdgMime(const QStringList& arguments) {
    QProcess query;
    query.setProcessChannelMode(QProcess::SeparateChannels);
    query.setStandardInputFile(QProcess::nullDevice());
    query.start("xdg-mime", arguments);
    if (!query.waitForStarted(5000)) return std::nullopt;
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return std::nullopt;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return std::nullopt;
    return query.readAllStandardOutput().trimmed();
}

} // namespace

bool DesktopHasApplicationFor(const QString& path) {
    const auto type = AskXdgMime({"query", "filetype", path});
    if (!type || type->isEmpty()) return true;
    const QByteArray bare = type->split(';').first().trimmed(); // "text/plain; charset=us-ascii"
    const auto application = AskXdgMime({"query", "default", QString::fromUtf8(bare)});
    return !application || !application->isEmpty();
}

bool OpenInDesktopApplication(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

} // namespace vorlan
