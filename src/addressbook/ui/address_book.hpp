// The address book seen from the windows: loading the monitor's and the scanner's
// address lists from the address list file, the changes that add and delete entries,
// and the Add, Delete and list-click commands with their dialogs.
//
// Wiring in FormMain (the controller does not own the widgets):
//   book_ = new MonitorAddressBook(this, addressList_, addressField_, this);
//   book_->connectCommands(addAddressButton_, deleteAddressButton_, addAddressAction_,
//                          deleteAddressAction_); // also the list's clicks
//   start-up:               book_->loadMonitorList();
//   end of the Ping command: book_->appendPingedTarget(addressField_->text());
// and, once the console panel exists, book_->setConsolePicker(...) to fill its
// address picker. The scanner window does the same with ScannerAddressBook.
//
// Every change reads, changes and writes the file in one locked step (list_file.hpp),
// so what other copies of the program or a re-entered command wrote meanwhile is
// kept. The yields and pauses of each operation run outside that step.
#pragma once

#include "addressbook/address_list.hpp"
#include "addressbook/list_file.hpp"
#include "ui_kit/message_boxes.hpp"
#include "ui_kit/yield.hpp"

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

// What the two window controllers share: the list, the message boxes and pauses, the
// locked change.
class AddressBookBase : public QObject {
    Q_OBJECT
public:
    // Shows the window's add dialog modally and returns its entry, empty when cancelled.
    using AddDialog = std::function<std::string(QWidget* window, const MessageBoxes& prompts)>;

    // The window's message boxes, also the add dialog's; the standard ones by default.
    void setPrompts(const MessageBoxes& prompts) { prompts_ = prompts; }
    void setPauses(const Pauses& pauses) { pauses_ = pauses; }
    void setAddDialog(AddDialog dialog) { addDialog_ = std::move(dialog); }
    // The folder of the list file; by default DataFolder().path at each use.
    void setFolder(const QString& folder) { folder_ = folder; }
    QString folder() const;

protected:
    AddressBookBase(QWidget* window, QListWidget* list, AddDialog dialog, QObject* parent);

    std::vector<std::string> shownEntries() const;
    void showEntries(const std::vector<std::string>& entries);
    // Reads the file; on failure shows the warning box and returns false.
    bool readFile(ListFileLines& lines);
    // One locked read-modify-write; on failure shows the warning box and returns
    // false, and the file keeps its old content. A lock held elsewhere is waited
    // for with the window's events running (the notice tells the user after a
    // while); when the application quits meanwhile, returns false with no box.
    bool changeFile(const ListChange& change);
    // The Add command's dialog: shows it and returns the entry to add, or empty.
    std::string runAddDialog();
    // The Delete command around its change: remove the selected entry through
    // `remove`, then select the entry at the same place, or the new last one.
    // Returns false when nothing was selected.
    bool deleteSelected(const std::function<bool(const QString&)>& remove);
    void failed(const std::string& description);

    QWidget* window_;
    QListWidget* list_; // the window's address list
    MessageBoxes prompts_;
    Pauses pauses_;
    AddDialog addDialog_;
    QString folder_;
    bool reloading_ = false;
};

// The operations return false when they failed and showed the warning box, true
// otherwise (also when a duplicate test ended them silently).
class MonitorAddressBook : public AddressBookBase {
    Q_OBJECT
public:
    MonitorAddressBook(QWidget* window, QListWidget* list, QLineEdit* addressField, QObject* parent = nullptr);

    // The add button and action add, the delete button and action delete (the window
    // gives the actions their F2 and F3 keys); clicks and key moves in the list fill
    // the address field. A null button or action is left out.
    void connectCommands(QAbstractButton* addButton, QAbstractButton* deleteButton, QAction* addAction,
                         QAction* deleteAction);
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
    QLineEdit* addressField_;
    std::function<void(const QStringList&)> picker_;
};

class ScannerAddressBook : public AddressBookBase {
    Q_OBJECT
public:
    // firstField and lastField: the range's two address fields.
    ScannerAddressBook(QWidget* window, QListWidget* list, QLineEdit* firstField, QLineEdit* lastField,
                       QObject* parent = nullptr);

    // As the monitor's, for ranges; the copy button runs copyFirstFieldCommand.
    void connectCommands(QAbstractButton* addButton, QAbstractButton* deleteButton, QAction* addAction,
                         QAction* deleteAction, QAbstractButton* copyButton);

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
    QLineEdit* firstField_;
    QLineEdit* lastField_;
};

} // namespace vorlan
