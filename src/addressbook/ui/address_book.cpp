// Address book commands and operations of both windows.
#include "addressbook/ui/address_book.hpp"
#include "text/fields.hpp"

#include "addressbook/list_file.hpp"
#include "addressbook/ui/form_add_ip.hpp"
#include "platform/data_folder.hpp"
#include "probe/address.hpp"
#include "ui_kit/qt_text.hpp"
#include "ui_kit/yield_counts.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QWidget>

namespace vorlan {
namespace {

// The scanner's changes also sleep; each operation pauses in its own order.
constexpr int RangePauseMs = 100;

// While another program holds the list's lock, the lock is tried again at this
// pace, the window's events running in between; after the patience the user is
// told why the change has not shown yet.
constexpr int LockRetryMs = 50;
constexpr int LockPatienceMs = 3000;

// Runs the window's events for one retry pause; false when the application quits
// meanwhile (its quit ends every event loop of the thread).
bool PauseForLock() {
    QEventLoop pause;
    bool paused = false;
    QTimer::singleShot(LockRetryMs, &pause, [&] {
        paused = true;
        pause.quit();
    });
    pause.exec();
    return paused;
}

} // namespace

AddressBookBase::AddressBookBase(QWidget* window, QListWidget* list, AddDialog dialog, QObject* parent)
    : QObject(parent), window_(window), list_(list), addDialog_(std::move(dialog)) {}

QString AddressBookBase::folder() const { return folder_.isEmpty() ? ToQString(DataFolder().path) : folder_; }

std::vector<std::string> AddressBookBase::shownEntries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < list_->count(); ++i) entries.push_back(ToStdString(list_->item(i)->text()));
    return entries;
}

void AddressBookBase::showEntries(const std::vector<std::string>& entries) {
    reloading_ = true;
    list_->clear();
    // One insertion for the whole list rather than one per entry.
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(entries.size()));
    for (const auto& entry : entries) texts << ToQString(entry);
    list_->addItems(texts);
    reloading_ = false;
}

void AddressBookBase::failed(const std::string& description) {
    prompts_.warning(window_, ToQString(description) + " ()");
}

bool AddressBookBase::readFile(ListFileLines& lines) {
    ListFileError error;
    lines = ReadAddressList(ToStdString(folder()), error);
    if (error) {
        failed(error.description);
        return false;
    }
    return true;
}

bool AddressBookBase::changeFile(const ListChange& change) {
    const std::string folderPath = ToStdString(folder());
    QElapsedTimer waited;
    bool told = false, quitting = false;
    // The window thread never blocks on the lock: it waits between tries, with the
    // change kept, for as long as the holder keeps the lock.
    const LockWait wait = [&] {
        if (!waited.isValid()) waited.start();
        if (!told && waited.elapsed() >= LockPatienceMs) {
            told = true;
            prompts_.notice(window_, ToQString("Another program holds the lock of the address list, " +
                                               AddressListLockPath(folderPath) +
                                               ", so your change is not saved yet. Vorlan saves it as soon as "
                                               "the lock is released (quitting Vorlan before then drops it)."));
        }
        quitting = !PauseForLock();
        return !quitting;
    };
    ListFileError error = ChangeAddressList(folderPath, change, nullptr, wait);
    if (quitting) return false; // the program ends; nothing to show
    if (error) {
        failed(error.description);
        return false;
    }
    return true;
}

std::string AddressBookBase::runAddDialog() { return addDialog_(window_, prompts_); }

bool AddressBookBase::deleteSelected(const std::function<bool(const QString&)>& remove) {
    int position = list_->currentRow();
    QListWidgetItem* item = list_->currentItem();
    if (position < 0 || !item || !item->isSelected()) return false;
    if (!remove(item->text())) return false;
    reloading_ = true;
    if (list_->count() > 0)
        list_->setCurrentRow(std::min(position, list_->count() - 1));
    else
        list_->setCurrentRow(-1);
    reloading_ = false;
    return true;
}

// ---------------------------------------------------------------- monitor

MonitorAddressBook::MonitorAddressBook(QWidget* window, QListWidget* list, QLineEdit* addressField, QObject* parent)
    : AddressBookBase(window, list, RunFormAddIP, parent), addressField_(addressField) {}

void MonitorAddressBook::connectCommands(QAbstractButton* addButton, QAbstractButton* deleteButton, QAction* addAction,
                                         QAction* deleteAction) {
    if (addButton) connect(addButton, &QAbstractButton::clicked, this, &MonitorAddressBook::addAddressCommand);
    if (deleteButton) connect(deleteButton, &QAbstractButton::clicked, this, &MonitorAddressBook::deleteAddressCommand);
    if (addAction) connect(addAction, &QAction::triggered, this, &MonitorAddressBook::addAddressCommand);
    if (deleteAction) connect(deleteAction, &QAction::triggered, this, &MonitorAddressBook::deleteAddressCommand);
    connect(list_, &QListWidget::itemClicked, this, &MonitorAddressBook::listClicked);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!reloading_ && row >= 0) listClicked();
    });
}

bool MonitorAddressBook::loadMonitorList() {
    ListFileLines file;
    if (!readFile(file)) return false;
    std::vector<std::string> entries = MonitorEntries(file);
    showEntries(entries);
    if (picker_) {
        QStringList list;
        for (const auto& entry : entries) list << ToQString(entry);
        picker_(list);
    }
    return true;
}

bool MonitorAddressBook::addMonitorAddress(const QString& entry) {
    std::string e = ToStdString(entry);
    if (!IsStorableEntry(e) || ListHoldsIgnoringCase(shownEntries(), e)) return true;
    pauses_.yield(ListChangeYields);
    if (!changeFile([&](const ListFileLines& file) { return LinesAfterAddMonitor(file, e); })) return false;
    pauses_.yield(FileDeletedYields);
    pauses_.yield(FileCreatedYields);
    pauses_.yield(ListChangeYields);
    return loadMonitorList();
}

bool MonitorAddressBook::deleteMonitorAddress(const QString& entry) {
    std::string e = ToStdString(entry);
    pauses_.yield(ListChangeYields);
    if (!changeFile([&](const ListFileLines& file) { return LinesAfterDeleteMonitor(file, e); })) return false;
    pauses_.yield(FileDeletedYields);
    pauses_.yield(FileCreatedYields);
    return loadMonitorList();
}

bool MonitorAddressBook::appendPingedTarget(const QString& typedText) {
    std::string e = ToStdString(typedText);
    if (e.empty() || !IsStorableEntry(e) || ListHoldsExactly(shownEntries(), e)) return true;
    // The single entries come from the file as it reads under the lock, not from
    // the shown list, so that entries another copy of the program added since the
    // list was loaded are kept.
    if (!changeFile([&](const ListFileLines& file) { return LinesAfterAppendPinged(file, e); })) return false;
    pauses_.yield(FileDeletedYields);
    pauses_.yield(FileCreatedYields);
    return loadMonitorList();
}

void MonitorAddressBook::addAddressCommand() {
    std::string entry = runAddDialog();
    if (entry.empty()) return;
    addMonitorAddress(ToQString(entry));
}

void MonitorAddressBook::deleteAddressCommand() {
    if (deleteSelected([this](const QString& text) { return deleteMonitorAddress(text); })) listClicked();
}

void MonitorAddressBook::listClicked() {
    QListWidgetItem* item = list_->currentItem();
    addressField_->setText(item && item->isSelected() ? item->text() : QString());
}

// ---------------------------------------------------------------- scanner

ScannerAddressBook::ScannerAddressBook(QWidget* window, QListWidget* list, QLineEdit* firstField, QLineEdit* lastField,
                                       QObject* parent)
    : AddressBookBase(window, list, RunFormAddIPG, parent), firstField_(firstField), lastField_(lastField) {}

void ScannerAddressBook::connectCommands(QAbstractButton* addButton, QAbstractButton* deleteButton, QAction* addAction,
                                         QAction* deleteAction, QAbstractButton* copyButton) {
    if (addButton) connect(addButton, &QAbstractButton::clicked, this, &ScannerAddressBook::addRangeCommand);
    if (deleteButton) connect(deleteButton, &QAbstractButton::clicked, this, &ScannerAddressBook::deleteRangeCommand);
    if (addAction) connect(addAction, &QAction::triggered, this, &ScannerAddressBook::addRangeCommand);
    if (deleteAction) connect(deleteAction, &QAction::triggered, this, &ScannerAddressBook::deleteRangeCommand);
    if (copyButton) connect(copyButton, &QAbstractButton::clicked, this, &ScannerAddressBook::copyFirstFieldCommand);
    connect(list_, &QListWidget::itemClicked, this, &ScannerAddressBook::listClicked);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!reloading_ && row >= 0) listClicked();
    });
}

bool ScannerAddressBook::loadScannerList() {
    ListFileLines file;
    if (!readFile(file)) return false;
    showEntries(ScannerRanges(file));
    return true;
}

bool ScannerAddressBook::addScannerRange(const QString& rangeText) {
    std::string range = ToStdString(rangeText);
    if (range.empty() || !IsStorableEntry(range) || ListHoldsIgnoringCase(shownEntries(), range)) return true;
    pauses_.yield(ListChangeYields);
    pauses_.sleep(RangePauseMs);
    if (!changeFile([&](const ListFileLines& file) { return LinesAfterAddRange(file, range); })) return false;
    pauses_.yield(FileDeletedYields);
    pauses_.yield(FileCreatedYields);
    pauses_.yield(ListChangeYields);
    pauses_.sleep(RangePauseMs);
    return loadScannerList();
}

bool ScannerAddressBook::deleteScannerRange(const QString& rangeText) {
    std::string range = ToStdString(rangeText);
    pauses_.yield(ListChangeYields);
    if (!changeFile([&](const ListFileLines& file) { return LinesAfterDeleteRange(file, range); })) return false;
    pauses_.yield(FileDeletedYields);
    pauses_.yield(FileCreatedYields);
    return loadScannerList();
}

void ScannerAddressBook::addRangeCommand() { addScannerRange(ToQString(runAddDialog())); }

void ScannerAddressBook::deleteRangeCommand() {
    if (deleteSelected([this](const QString& text) { return deleteScannerRange(text); })) listClicked();
}

void ScannerAddressBook::listClicked() {
    QListWidgetItem* item = list_->currentItem();
    if (!item || !item->isSelected()) return;
    std::string text = TrimBlanks(ToStdString(item->text()));
    if (text.empty()) return;
    firstField_->setText(ToQString(TrimBlanks(text.substr(0, 40))));
    lastField_->setText(ToQString(text.size() > 39 ? TrimBlanks(text.substr(39, 99)) : std::string()));
}

void ScannerAddressBook::copyFirstFieldCommand() {
    lastField_->setText(ToQString(TrimBlanks(ToStdString(firstField_->text()))));
    lastField_->setFocus();
    lastField_->end(false);
}

} // namespace vorlan
