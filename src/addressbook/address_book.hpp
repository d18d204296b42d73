// The address book seen from the windows: loading the monitor's and the scanner's
// List1 from the address list file, the changes that add and delete entries, and
// the Add, Delete and list-click commands with their dialogs.
//
// Wiring in FormMain (the controller does not own the widgets):
//   book_ = new MonitorAddressBook(this, List1, TextIP, this);
//   book_->connectCommands(Command3, Command4, mnuAddIP, mnuDelIP); // also List1 clicks
//   start-up:               book_->loadMonitorList();
//   end of the Ping command: book_->appendPingedTarget(TextIP->text());
// and, once the console panel exists, book_->setConsolePicker(...) to fill its List2.
// The scanner window does the same with ScannerAddressBook.
//
// Every change reads, changes and writes the file in one locked step (list_file.hpp),
// so what other copies of the program or a re-entered command wrote meanwhile is
// kept. The yields and pauses of each operation run outside that step.
#pragma once

#include "addressbook/address_list.hpp"
#include "addressbook/list_file.hpp"
#include "addressbook/prompts.hpp"

#include <QObject>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QAction;
class QLineEdit;
class QListWidget;
class QWidget;

namespace vorlan {

// What the two window controllers share: the list, the prompts, the locked change.
class AddressBookBase : public QObject {
    Q_OBJECT
public:
    // Shows the window's add dialog modally; the result is in Program().pendingAddress.
    using AddDialog = std::function<void(QWidget* window, const Prompts& prompts)>;

    void setPrompts(const Prompts& prompts) { prompts_ = prompts.Complete(); }
    const Prompts& prompts() const { return prompts_; }
    void setAddDialog(AddDialog dialog) { addDialog_ = std::move(dialog); }
    // The folder of the list file; by default AddressBookFolder() at each use.
    void setFolder(const QString& folder) { folder_ = folder; }
    QString folder() const;

protected:
    AddressBookBase(QWidget* window, QListWidget* list1, AddDialog dialog, QObject* parent);

    std::vector<std::string> shownEntries() const;
    void showEntries(const std::vector<std::string>& entries);
    // Reads the file; on failure shows the warning box and returns false.
    bool readFile(ListFileLines& lines);
    // One locked read-modify-write; on failure shows the warning box and returns
    // false, and the file keeps its old content.
    bool changeFile(const ListChange& change);
    // The Add command's dialog: clears the pending entry, shows the dialog and
    // returns the entry to add, or empty.
    std::string runAddDialog();
    // The Delete command around its change: remove the selected entry through
    // `remove`, then select the entry at the same place, or the new last one.
    // Returns false when nothing was selected.
    bool deleteSelected(const std::function<bool(const QString&)>& remove);
    void failed(const std::string& description);

    QWidget* window_;
    QListWidget* list1_;
    Prompts prompts_;
    AddDialog addDialog_;
    QString folder_;
    bool reloading_ = false;
};

// The operations return false when they failed and showed the warning box, true
// otherwise (also when a duplicate test ended them silently).
class MonitorAddressBook : public AddressBookBase {
    Q_OBJECT
public:
    MonitorAddressBook(QWidget* window, QListWidget* list1, QLineEdit* textIP, QObject* parent = nullptr);

    // Command3 and mnuAddIP add, Command4 and mnuDelIP delete (the window gives the
    // items their F2 and F3 keys); clicks and key moves in List1 fill TextIP.
    void connectCommands(QAbstractButton* command3, QAbstractButton* command4, QAction* mnuAddIP, QAction* mnuDelIP);
    // Receives the single entries in list order after every load (the console
    // panel's address picker).
    void setConsolePicker(std::function<void(const QStringList&)> picker) { picker_ = std::move(picker); }

    bool loadMonitorList();
    bool addMonitorAddress(const QString& entry);
    bool deleteMonitorAddress(const QString& entry);
    // `typedText` is the address field as typed, blanks included.
    bool appendPingedTarget(const QString& typedText);

    void addAddressCommand();
    void deleteAddressCommand();
    void listClicked();

private:
    QLineEdit* textIP_;
    std::function<void(const QStringList&)> picker_;
};

class ScannerAddressBook : public AddressBookBase {
    Q_OBJECT
public:
    ScannerAddressBook(QWidget* window, QListWidget* list1, QLineEdit* textIP, QLineEdit* textIP2,
                       QObject* parent = nullptr);

    void connectCommands(QAbstractButton* command3, QAbstractButton* command4, QAction* mnuAddIP, QAction* mnuDelIP,
                         QAbstractButton* command8);

    bool loadScannerList();
    // `rangeText` is first address + forty blanks + last address.
    bool addScannerRange(const QString& rangeText);
    bool deleteScannerRange(const QString& rangeText);

    void addRangeCommand();
    void deleteRangeCommand();
    void listClicked();
    // "=": the second range field takes the first one's trimmed text.
    void copyFirstFieldCommand();

private:
    QLineEdit* textIP_;
    QLineEdit* textIP2_;
};

} // namespace vorlan
