#include "scanner/ui/scan_export_commands.hpp"

#include "scanner/scan_export.hpp"
#include "scanner/scan_workbook.hpp"
#include "ui_kit/qt_text.hpp"
#include "window_commands/ui/desktop_open.hpp"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>

#include <ctime>

namespace vorlan {

namespace {

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// The busy pointer for as long as it lives.
class BusyPointer {
public:
    BusyPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { restore(); }
    void restore() {
        if (shown_) QGuiApplication::restoreOverrideCursor();
        shown_ = false;
    }

private:
    bool shown_ = true;
};

} // namespace

ScanExport::ScanExport(QWidget* window, MessageBoxes prompts) : window_(window), prompts_(std::move(prompts)) {}

QString ScanExport::exportFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists()) return documents;
    return QDir::homePath();
}

QString ScanExport::newExportFile(const char* extension) {
    const QDir folder(exportFolder());
    const std::tm made = LocalNow();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString path = folder.filePath(ToQString(ExportFileName(made, attempt, extension)));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return path;
        if (!file.exists()) break; // not taken, but it cannot be made: the folder refuses
    }
    return {};
}

void ScanExport::exportText(const ScanResults* snapshot, ShownDetails details) {
    lastFile_.clear();
    if (!snapshot) return prompts_.error(window_, ExportFailText);
    if (snapshot->empty()) return prompts_.warning(window_, NothingToExportText);
    const QString path = newExportFile("txt");
    if (path.isEmpty()) return prompts_.error(window_, ExportFailText);
    QFile file(path);
    const std::string text = ExportText(*snapshot, details);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(text.data(), qint64(text.size())) == qint64(text.size()) && file.flush();
    file.close();
    if (!written || !DesktopHasApplicationFor(path)) {
        QFile::remove(path);
        return prompts_.error(window_, ExportFailText);
    }
    lastFile_ = path;
    if (!OpenInDesktopApplication(path)) prompts_.error(window_, ExportFailText);
}

void ScanExport::exportWorkbook(const ScanResults* snapshot, ShownDetails details) {
    lastFile_.clear();
    BusyPointer busy;
    auto fail = [&] {
        busy.restore();
        prompts_.error(window_, ExportFailText);
    };
    if (!snapshot) return fail();
    const QString path = newExportFile("xlsx");
    if (path.isEmpty()) return fail();
    if (!WriteScanWorkbook(ToStdString(path), *snapshot, LocalNow(), details).written) return fail();
    if (!DesktopHasApplicationFor(path)) {
        QFile::remove(path);
        return fail();
    }
    lastFile_ = path;
    busy.restore();
    if (!OpenInDesktopApplication(path)) prompts_.error(window_, ExportFailText);
}

} // namespace vorlan
