// The row menu of the scanner's result table (right click on a row, or the menu
// key on the row clicked last): what can be done with that host, each entry shown
// only where it applies. Openers run through the desktop's own handlers
// (xdg-open, the user's terminal) with the address as one argument, never through
// a shell; a handler that is missing is told. Other files add entries of their own
// (addEntry): a text, a test of where it applies and what it does.
#pragma once

#include "host/host_record.hpp"
#include "platform/spawn.hpp"
#include "scanner/row_actions.hpp"
#include "ui_kit/message_boxes.hpp"
#include "wake/magic_packet.hpp"

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace vorlan {

struct WakeOutcome;

// The host a row's menu acts on, as it stood when the menu was asked for.
struct RowTarget {
    HostRecord record;
    IpAddress address;
    std::optional<HardwareAddress> hardware; // this scan's (KnownHardware), else the scan history's
    std::vector<WebPort> webPorts;           // open web ports a services probe found; empty: none known
};

// The menu's parts, each shown as a block of its own, in this order.
enum class RowMenuSection { Open, Copy, Host };

struct RowMenuEntry {
    QString text;
    QString objectName; // by which tests and Qt's tooling find its action
    RowMenuSection section = RowMenuSection::Open;
    std::function<bool(const RowTarget&)> applies{};
    std::function<void(const RowTarget&)> run{};
    // When set, the text for the target in text's stead (an entry that names its address).
    std::function<QString(const RowTarget&)> textOf{};
};

struct RowMenuOptions {
    MessageBoxes prompts{};
    // Starts a desktop handler without waiting for it. Empty: StartProgramInSession.
    // The menu reaps each handler when it ends (through its pidfd; without one,
    // ReapWhenEnded), and tells an xdg-open that ended with a failure.
    ProcessStarter starter{};
    // Puts the address into the monitor's host box and starts its run. Empty: the
    // menu has no Ping in Monitor (a scanner window without the program's shell).
    std::function<void(const std::string& address)> pingInMonitor{};
    // The open web ports known of a row's host. Empty: none known.
    std::function<std::vector<WebPort>(const HostRecord& record)> webPorts{};
    // The hardware address the scan history knows of an address. Empty: the
    // user's history (KnownHardwareIn, never waiting for another copy's lock).
    std::function<std::optional<HardwareAddress>(const IpAddress& address)> historyHardware{};
    // Broadcasts the wake-up packet. Empty: SendWakePacket.
    std::function<WakeOutcome(const HardwareAddress& hardware, const std::optional<IpAddress>& host)> wake{};
};

class RowMenu : public QObject {
    Q_OBJECT
public:
    // `window` parents the menus and the boxes.
    RowMenu(QWidget* window, RowMenuOptions options = {});
    ~RowMenu() override;

    // An entry after the built-in ones of its section.
    void addEntry(RowMenuEntry entry);

    // The target of a record; none when the record has no IPv4 address.
    std::optional<RowTarget> targetOf(const HostRecord& record) const;
    // The entries that apply to `target`, in the menu's order.
    std::vector<const RowMenuEntry*> entriesFor(const RowTarget& target) const;
    // Shows the menu of the record at `globalPos`, without waiting; it deletes
    // itself once it closes. Null when no entry applies.
    QMenu* popup(const HostRecord& record, QPoint globalPos);

private:
    void addBuiltInEntries();
    // Starts `program` (a name looked up on PATH) with `arguments` after it; a
    // missing program or a failed start is told as `what` failing, with `hint`.
    // `ended`, when given, gets the handler's exit status once it has ended.
    void startHandler(const QString& what, const std::string& program, const std::vector<std::string>& arguments,
                      const QString& hint, std::function<void(int exitStatus)> ended = {});
    void watchHandler(StartedChild child, std::function<void(int exitStatus)> ended);
    void openAddress(const std::string& address);
    void connectWithSsh(const RowTarget& target);
    void wakeUp(const RowTarget& target);

    QWidget* window_;
    RowMenuOptions options_;
    std::vector<RowMenuEntry> entries_;
};

} // namespace vorlan
