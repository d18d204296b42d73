// Ping log menu and run hand-offs.
#include "monitor/ui/ping_log_menu.hpp"
#include "text/fields.hpp"

#include "probe/address.hpp"
#include "ui_kit/qt_text.hpp"
#include "ui_kit/yield_counts.hpp"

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

LogDialogs LogDialogs::standard() {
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

LogDialogs LogDialogs::complete() const {
    LogDialogs fallback = standard();
    LogDialogs d = *this;
    if (!d.save) d.save = fallback.save;
    if (!d.open) d.open = fallback.open;
    if (!d.openInEditor) d.openInEditor = fallback.openInEditor;
    return d;
}

PingLog::PingLog(QMenu* logMenu, QWidget* window, QLineEdit* addressField, QObject* parent)
    : QObject(parent), logMenu_(logMenu), window_(window), addressField_(addressField),
      dialogs_(LogDialogs::standard()) {
    if (logMenu_->objectName().isEmpty()) logMenu_->setObjectName("mnuExportPing");
    logMenu_->setTitle("&Auto.Save.ping.Log");
    logMenu_->addSeparator();
    startLogMenu_ = logMenu_->addMenu("Start Ping Log Auto Saving");
    startLogMenu_->setObjectName("mnuStartLog");
    startLogMenu_->setSeparatorsCollapsible(false);
    startLogMenu_->menuAction()->setObjectName("mnuStartLog");
    saveAllAction_ = Item(startLogMenu_, "mnuExpAll", "Auto Save All Ping Records to Text File");
    saveTimeoutsAction_ = Item(startLogMenu_, "mnuExpTimeout", "Auto Save Only Ping Time Out Records to Text File");
    saveSuccessesAction_ = Item(startLogMenu_, "mnuExpSucceed", "Auto Save Only Ping Succeed Records to Text File");
    logMenu_->addSeparator();
    stopLogAction_ = Item(logMenu_, "mnuStopLog", "Stop Ping Log's Auto Saving");
    logMenu_->addSeparator();
    openLogAction_ = Item(logMenu_, "mnuOpenPingLog", "Open Ping Log File");
    logMenu_->addSeparator();
    stopLogAction_->setEnabled(false);

    for (QAction* item : {saveAllAction_, saveTimeoutsAction_, saveSuccessesAction_}) {
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { startLogSaving(item); });
    }
    connect(stopLogAction_, &QAction::triggered, this, &PingLog::stopLog);
    connect(openLogAction_, &QAction::triggered, this, &PingLog::openPingLogFile);
}

LogMode PingLog::mode() const {
    if (saveAllAction_->isChecked()) return LogMode::All;
    if (saveSuccessesAction_->isChecked()) return LogMode::SuccessesOnly;
    if (saveTimeoutsAction_->isChecked()) return LogMode::TimeoutsOnly;
    return LogMode::None;
}

void PingLog::showChecks() {
    for (QAction* item : {saveAllAction_, saveTimeoutsAction_, saveSuccessesAction_})
        item->setChecked(item == checked_);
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
        pauses_.yield(FileCreatedYields);
        return true;
    }
    if (!prompts_.question(window_, "Information", "The same filename exist, overwrite it?"))
        return true; // new records follow the old content
    if (int code = DeleteLogFile(path)) return failed(code, "Cannot delete the ping log");
    pauses_.yield(FileDeletedYields);
    if (int code = CreateLogFile(path)) return failed(code, "Cannot create the ping log");
    pauses_.yield(FileCreatedYields);
    return true;
}

void PingLog::startLogSaving(QAction* modeItem) {
    showChecks(); // undo the toggle Qt made on the clicked item
    if (active()) {
        checked_ = modeItem;
        showChecks();
        stopLogAction_->setEnabled(true);
        return;
    }
    QString proposed = ToQString(ProposedLogName(ToStdString(addressField_ ? addressField_->text() : QString())));
    QString path = dialogs_.save(window_, proposed);
    if (path.isEmpty()) return;
    if (!prepareFile(path)) return;
    logFileName_ = path;
    checked_ = modeItem;
    showChecks();
    stopLogAction_->setEnabled(true);
    logMenu_->setTitle("Auto.Saving.ping.Log...");
}

void PingLog::stopLog() {
    checked_ = nullptr;
    showChecks();
    logFileName_.clear();
    // The run's stream goes at once: nothing more may reach the stopped log.
    stream_.close();
    stopLogAction_->setEnabled(false);
    logMenu_->setTitle("Auto.Save.ping.Log");
}

void PingLog::openPingLogFile() {
    QString path = active() ? logFileName_ : dialogs_.open(window_);
    if (path.isEmpty()) return;
    if (!dialogs_.openInEditor(path)) prompts_.plain(window_, "Cannot open " + path + " in the text editor.");
}

} // namespace vorlan
