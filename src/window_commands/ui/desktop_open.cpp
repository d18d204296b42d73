#include "window_commands/ui/desktop_open.hpp"

#include <QDesktopServices>
#include <QMimeDatabase>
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

// The types whose application opens a file of `type`, nearest first, as the
// desktops' openers behind xdg-open look them up: the type, then what it is a
// subclass of in the shared MIME database (text/csv is a text/plain), and
// text/plain for every text/* type, as the database's rules have it even where
// no database is installed. Never application/octet-stream, which every type
// falls back to: an application for any bytes is no viewer of the file.
QStringList TypeAndParents(const QString& type) {
    QStringList types{type};
    const QMimeType known = QMimeDatabase().mimeTypeForName(type);
    if (known.isValid()) types << known.name() << known.allAncestors(); // name: an alias's own
    if (type.startsWith("text/")) types << "text/plain";
    types.removeAll("application/octet-stream");
    types.removeDuplicates();
    return types;
}

} // namespace

bool DesktopHasApplicationFor(const QString& path) {
    const auto type = AskXdgMime({"query", "filetype", path});
    if (!type || type->isEmpty()) return true;
    const QByteArray bare = type->split(';').first().trimmed(); // "text/plain; charset=us-ascii"
    for (const QString& candidate : TypeAndParents(QString::fromUtf8(bare))) {
        const auto application = AskXdgMime({"query", "default", candidate});
        if (!application || !application->isEmpty()) return true;
    }
    return false;
}

bool OpenInDesktopApplication(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

} // namespace vorlan
