// Scan Again Every…: the scanner window's scan repeated at an interval the user
// chooses (off by default, kept in the data folder's scanner.conf), with a desktop
// notice for each new device that a repeated scan's comparison with the history
// finds, sent as the monitor's notices are (DesktopNotice).
#pragma once

#include "hardware_vendors/vendor_files.hpp"
#include "ui_kit/message_boxes.hpp"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;
class QWidget;

namespace vorlan {

class ScanHistory;

// Asks for the interval, offering ScanRepeatChoices with `current` chosen; the
// seconds chosen (0: off), or nothing when the user cancels.
using AskScanRepeat = std::function<std::optional<int>(QWidget* parent, int current)>;
std::optional<int> AskScanRepeatInDialog(QWidget* parent, int current);
// Sends one desktop notice (summary, body).
using SendNotice = std::function<void(const QString& summary, const QString& body)>;

// The interval kept in the data folder (0 when none is, or there is no folder).
int ReadScanRepeat();

class ScanRepeat : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> startScan; // the window's Start, over the range in its fields
        std::function<bool()> idle;      // no scan runs and no modal box is open
        AskScanRepeat ask;               // empty: AskScanRepeatInDialog
        SendNotice send;                 // empty: DesktopNotice::send
    };
    // Reads the kept interval; a repeat that is on waits one interval for its first scan.
    // The notices' vendors come from `vendors`, the table's list, once it is loaded.
    ScanRepeat(QWidget* window, ScanHistory& history, VendorLookup& vendors, Hooks hooks, MessageBoxes prompts);

    int interval() const { return seconds_; }
    // Scan Again Every…: asks, keeps the choice and starts or stops the repeat.
    void chooseCommand();
    // A scan finished: the next is due one interval later.
    void scanFinished();
    // The scan that runs or ran last was started by the repeat (its finish shows no box).
    bool repeatedScan() const { return repeated_; }
    QTimer* timer() const { return timer_; }

private:
    void due();
    void tellNewDevices();

    QWidget* window_;
    ScanHistory& history_;
    Hooks hooks_;
    MessageBoxes prompts_;
    QTimer* timer_;
    VendorLookup& vendors_;
    int seconds_ = 0;
    bool repeated_ = false;
};

} // namespace vorlan
