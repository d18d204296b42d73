// Ping log menu and run hand-offs.
#include "monitor/ping_log_menu.hpp"
#include "text/fields.hpp"

#include "periphery/qt_text.hpp"
#include "periphery/yield_counts.hpp"
#include "probe/address.hpp"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QUrl>

namespace vorlan {
namespace {

constexpr const char* FileType = "Text Files (*.txt)";

QAction* Item(QMenu* menu, const char* name, const char* caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

} // namespace

LogDialogs LogDialogs::Standard() {
    LogDialogs d;
    d.save = [](QWidget* parent, const QString& proposedName) {
        QFileDialog dialog(parent, "From now on, Ping result will be export to this File", QDir::homePath(), FileType);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix("txt");
        // The program asks about an existing file itself.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.selectFile(proposedName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return ToQString(TrimBlanks(ToStdString(dialog.selectedFiles().first())));
    };
    d.open = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, "Open Ping Log File", QDir::homePath(), FileType);
    };
    d.openInEditor = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    return d;
}

LogDialogs LogDialogs::Complete() const {
    LogDialogs standard = Standard();
    LogDialogs d = *this;
    if (!d.save) d.save = standard.save;
    if (!d.open) d.open = standard.open;
    if (!d.openInEditor) d.openInEditor = standard.openInEditor;
    return d;
}

PingLog::PingLog(QMenu* mnuExportPing, QWidget* window, QLineEdit* textIP, QObject* parent)
    : QObject(parent), mnuExportPing_(mnuExportPing), window_(window), textIP_(textIP), prompts_(Prompts::Standard()),
      dialogs_(LogDialogs::Standard()) {
    if (mnuExportPing_->objectName().isEmpty()) mnuExportPing_->setObjectName("mnuExportPing");
    mnuExportPing_->setTitle("&Auto.Save.Ping.Log");
    // The window may have laid out the items already; take those, else make them.
    mnuStartLog_ = mnuExportPing_->findChild<QMenu*>("mnuStartLog", Qt::FindDirectChildrenOnly);
    const bool build = mnuStartLog_ == nullptr;
    if (build) {
        mnuExportPing_->addSeparator();
        mnuStartLog_ = mnuExportPing_->addMenu("Start Ping Log Auto Saving");
        mnuStartLog_->setObjectName("mnuStartLog");
        mnuStartLog_->setSeparatorsCollapsible(false);
        mnuStartLog_->menuAction()->setObjectName("mnuStartLog");
    }
    auto item = [build](QMenu* menu, const char* name, const char* caption) {
        QAction* action = build ? nullptr : menu->findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
        return action ? action : Item(menu, name, caption);
    };
    mnuExpAll_ = item(mnuStartLog_, "mnuExpAll", "Auto Save All Ping Records to Text File");
    mnuExpTimeout_ = item(mnuStartLog_, "mnuExpTimeout", "Auto Save Only Ping Time Out Records to Text File");
    mnuExpSucceed_ = item(mnuStartLog_, "mnuExpSucceed", "Auto Save Only Ping Succeed Records to Text File");
    if (build) mnuExportPing_->addSeparator();
    mnuStopLog_ = item(mnuExportPing_, "mnuStopLog", "Stop Ping Log's Auto Saving");
    if (build) mnuExportPing_->addSeparator();
    mnuOpenPingLog_ = item(mnuExportPing_, "mnuOpenPingLog", "Open Ping Log File");
    if (build) mnuExportPing_->addSeparator();
    for (QAction* mode : {mnuExpAll_, mnuExpTimeout_, mnuExpSucceed_}) {
        mode->setCheckable(true);
        mode->setChecked(false);
    }
    mnuStopLog_->setEnabled(false);
    mnuOpenPingLog_->setEnabled(true);

    for (QAction* item : {mnuExpAll_, mnuExpTimeout_, mnuExpSucceed_})
        connect(item, &QAction::triggered, this, [this, item] { startLogSaving(item); });
    connect(mnuStopLog_, &QAction::triggered, this, &PingLog::stopLog);
    connect(mnuOpenPingLog_, &QAction::triggered, this, &PingLog::openPingLogFile);
}

LogMode PingLog::mode() const {
    if (mnuExpAll_->isChecked()) return LogMode::All;
    if (mnuExpSucceed_->isChecked()) return LogMode::SuccessesOnly;
    if (mnuExpTimeout_->isChecked()) return LogMode::TimeoutsOnly;
    return LogMode::None;
}

void PingLog::showChecks() {
    for (QAction* item : {mnuExpAll_, mnuExpTimeout_, mnuExpSucceed_}) item->setChecked(item == checked_);
}

bool PingLog::openLogForRun() {
    if (!active()) return true;
    if (int code = stream_.open(ToStdString(logFileName_))) {
        prompts_.warning(
            window_, ToQString(LogFileErrorText(code, "Cannot open the ping log", ToStdString(logFileName_))) + " ()");
        return false;
    }
    return true;
}

void PingLog::writeLogRecord(const QString& replyLine) {
    if (!active()) return;
    std::string record = LogRecordText(ToStdString(replyLine));
    if (LogAccepts(mode(), record)) stream_.writeLine(record); // a failed write loses the record; the run goes on
}

void PingLog::writeLogStopBlock(const QStringList& summaryLines) {
    if (!active()) return;
    std::vector<std::string> summary;
    for (const QString& line : summaryLines) summary.push_back(ToStdString(line));
    for (const std::string& line : LogStopBlock(summary)) stream_.writeLine(line);
    stream_.close();
}

bool PingLog::prepareFile(const QString& qpath) {
    std::string path = ToStdString(qpath);
    auto failed = [&](int code, const char* what) {
        prompts_.plain(window_, ToQString(LogFileErrorText(code, what, path)));
        return false;
    };
    if (!LogFileExists(path)) {
        if (int code = CreateLogFile(path)) return failed(code, "Cannot create the ping log");
        prompts_.yield(FileCreatedYields);
        return true;
    }
    if (!prompts_.askYesNo(window_, "Information", "The same filename exist, overwrite it?"))
        return true; // new records follow the old content
    if (int code = DeleteLogFile(path)) return failed(code, "Cannot delete the ping log");
    prompts_.yield(FileDeletedYields);
    if (int code = CreateLogFile(path)) return failed(code, "Cannot create the ping log");
    prompts_.yield(FileCreatedYields);
    return true;
}

void PingLog::startLogSaving(QAction* modeItem) {
    showChecks(); // undo the toggle Qt made on the clicked item
    if (active()) {
        checked_ = modeItem;
        showChecks();
        mnuStopLog_->setEnabled(true);
        return;
    }
    QString proposed = ToQString(ProposedLogName(ToStdString(textIP_ ? textIP_->text() : QString())));
    QString path = dialogs_.save(window_, proposed);
    if (path.isEmpty()) return;
    if (!prepareFile(path)) return;
    logFileName_ = path;
    checked_ = modeItem;
    showChecks();
    mnuStopLog_->setEnabled(true);
    mnuExportPing_->setTitle("Auto.Saving.Ping.Log...");
}

void PingLog::stopLog() {
    checked_ = nullptr;
    showChecks();
    logFileName_.clear();
    // The run's stream goes at once: nothing more may reach the stopped log.
    stream_.close();
    mnuStopLog_->setEnabled(false);
    mnuExportPing_->setTitle("Auto.Save.Ping.Log");
}

void PingLog::openPingLogFile() {
    QString path = active() ? logFileName_ : dialogs_.open(window_);
    if (path.isEmpty()) return;
    if (!dialogs_.openInEditor(path)) prompts_.plain(window_, "Cannot open " + path + " in the text editor.");
}

} // namespace vorlan
