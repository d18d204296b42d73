#include "scanner/ui/scan_repeat.hpp"

#include "history/device_notices.hpp"
#include "monitor/ui/desktop_notice.hpp"
#include "platform/data_folder.hpp"
#include "platform/file_io.hpp"
#include "scanner/scan_repeat.hpp"
#include "scanner/ui/scan_history.hpp"
#include "ui_kit/layout.hpp"
#include "ui_kit/qt_text.hpp"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace vorlan {
namespace {

std::string SettingPath(const std::string& folder) { return folder + "/scanner.conf"; }

// A wait that does not fit the timer's milliseconds is never offered.
int Milliseconds(int seconds) { return seconds * 1000; }

// While another box or dialog is open, a due scan waits this long and looks again.
constexpr int BusyRetryMs = 10000;

} // namespace

std::optional<int> AskScanRepeatInDialog(QWidget* parent, int current) {
    QDialog dialog(parent);
    dialog.setObjectName("ScanRepeatDialog");
    dialog.setWindowTitle("Scan Again Every");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("Scan the range again every:", &dialog));
    auto* choices = new QComboBox(&dialog);
    choices->setObjectName("ScanRepeatInterval");
    for (int seconds : ScanRepeatChoices) {
        choices->addItem(ToQString(ScanRepeatText(seconds)), seconds);
        if (seconds == current) choices->setCurrentIndex(choices->count() - 1);
    }
    layout->addWidget(choices);
    if (!RunWithOkCancel(dialog, layout)) return std::nullopt;
    return choices->currentData().toInt();
}

int ReadScanRepeat() {
    const std::string folder = DataFolder().path;
    if (folder.empty() || !ForeignFolderCause(folder).empty()) return 0;
    const std::optional<std::string> text = ReadRegularFile(SettingPath(folder), MaxScanRepeatSettingBytes);
    return text ? ScanRepeatOf(*text) : 0;
}

ScanRepeat::ScanRepeat(QWidget* window, ScanHistory& history, VendorLookup& vendors, Hooks hooks, MessageBoxes prompts)
    : QObject(window), window_(window), history_(history), hooks_(std::move(hooks)), prompts_(std::move(prompts)),
      timer_(new QTimer(this)), vendors_(vendors) {
    if (!hooks_.ask) hooks_.ask = AskScanRepeatInDialog;
    if (!hooks_.send)
        hooks_.send = [](const QString& summary, const QString& body) { DesktopNotice::send(summary, body); };
    timer_->setObjectName("ScanRepeatTimer");
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &ScanRepeat::due);
    connect(&history_, &ScanHistory::marksArrived, this, &ScanRepeat::tellNewDevices);
    seconds_ = ReadScanRepeat();
    if (seconds_ > 0) timer_->start(Milliseconds(seconds_));
}

void ScanRepeat::chooseCommand() {
    const std::optional<int> chosen = hooks_.ask(window_, seconds_);
    if (!chosen) return;
    seconds_ = *chosen;
    const std::string folder = DataFolder().path;
    const FolderError made = MakeFolder(folder);
    if (made || !ForeignFolderCause(folder).empty() ||
        !WriteRegularFile(SettingPath(folder), ScanRepeatSetting(seconds_)))
        prompts_.warning(window_, ToQString("The scan's interval cannot be saved in " + SettingPath(folder) +
                                            "; it holds until the program ends."));
    timer_->stop();
    if (seconds_ > 0) timer_->start(Milliseconds(seconds_));
}

void ScanRepeat::scanFinished() {
    repeated_ = false;
    if (seconds_ > 0) timer_->start(Milliseconds(seconds_));
}

void ScanRepeat::due() {
    if (seconds_ <= 0) return;
    if (!hooks_.idle()) {
        timer_->start(BusyRetryMs);
        return;
    }
    repeated_ = true;
    hooks_.startScan();
    // No scan started (the fields hold no range, a box told why): the next is due
    // one interval later.
    if (hooks_.idle()) scanFinished();
}

void ScanRepeat::tellNewDevices() {
    if (seconds_ <= 0) return;
    const auto vendorOf = [this](const HardwareAddress& hardware) {
        return vendors_.readyLabelOf(hardware.text()).value_or(std::string());
    };
    const auto labelOf = [this](const HardwareAddress& hardware) { return history_.labelOf(hardware); };
    for (const DeviceNotice& notice : DeviceNotices(history_.newDevices(), {true, false, false}, labelOf, vendorOf))
        hooks_.send(ToQString(notice.summary), ToQString(notice.body));
}

} // namespace vorlan
