// Address book commands and operations of both windows.
#include "addressbook/address_book.hpp"
#include "text/fields.hpp"

#include "addressbook/form_add_ip.hpp"
#include "addressbook/list_file.hpp"
#include "periphery/program_state.hpp"
#include "probe/address.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QWidget>

namespace vorlan {
namespace {

// The pauses of the changes; each operation uses them in its own order.
constexpr int LongYield = 20001;
constexpr int DeleteYield = 3001;
constexpr int CreateYield = 301;
constexpr int RangePauseMs = 100;

std::string Std(const QString& text) { return text.toStdString(); }
QString Qt(const std::string& text) { return QString::fromStdString(text); }

} // namespace

AddressBookBase::AddressBookBase(QWidget* window, QListWidget* list1, AddDialog dialog, QObject* parent)
    : QObject(parent), window_(window), list1_(list1), prompts_(Prompts::Standard()), addDialog_(std::move(dialog)) {}

QString AddressBookBase::folder() const { return folder_.isEmpty() ? Qt(AddressBookFolder()) : folder_; }

std::vector<std::string> AddressBookBase::shownEntries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < list1_->count(); ++i) entries.push_back(Std(list1_->item(i)->text()));
    return entries;
}

void AddressBookBase::showEntries(const std::vector<std::string>& entries) {
    reloading_ = true;
    list1_->clear();
    // One insertion for the whole list rather than one per entry.
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(entries.size()));
    for (const auto& entry : entries) texts << Qt(entry);
    list1_->addItems(texts);
    reloading_ = false;
}

void AddressBookBase::failed(const std::string& description) { prompts_.warning(window_, Qt(description) + " ()"); }

bool AddressBookBase::readFile(ListFileLines& lines) {
    ListFileError error;
    lines = ReadAddressList(Std(folder()), error);
    if (error) {
        failed(error.description);
        return false;
    }
    return true;
}

bool AddressBookBase::changeFile(const ListChange& change) {
    ListFileError error = ChangeAddressList(Std(folder()), change);
    if (error) {
        failed(error.description);
        return false;
    }
    return true;
}

std::string AddressBookBase::runAddDialog() {
    Program().pendingAddress.clear();
    addDialog_(window_, prompts_);
    return Program().pendingAddress;
}

bool AddressBookBase::deleteSelected(const std::function<bool(const QString&)>& remove) {
    int position = list1_->currentRow();
    QListWidgetItem* item = list1_->currentItem();
    if (position < 0 || !item || !item->isSelected()) return false;
    if (!remove(item->text())) return false;
    reloading_ = true;
    if (list1_->count() > 0)
        list1_->setCurrentRow(std::min(position, list1_->count() - 1));
    else
        list1_->setCurrentRow(-1);
    reloading_ = false;
    return true;
}

// ---------------------------------------------------------------- monitor

MonitorAddressBook::MonitorAddressBook(QWidget* window, QListWidget* list1, QLineEdit* textIP, QObject* parent)
    : AddressBookBase(window, list1, RunFormAddIP, parent), textIP_(textIP) {}

void MonitorAddressBook::connectCommands(QAbstractButton* command3, QAbstractButton* command4, QAction* mnuAddIP,
                                         QAction* mnuDelIP) {
    if (command3) connect(command3, &QAbstractButton::clicked, this, &MonitorAddressBook::addAddressCommand);
    if (command4) connect(command4, &QAbstractButton::clicked, this, &MonitorAddressBook::deleteAddressCommand);
    if (mnuAddIP) connect(mnuAddIP, &QAction::triggered, this, &MonitorAddressBook::addAddressCommand);
    if (mnuDelIP) connect(mnuDelIP, &QAction::triggered, this, &MonitorAddressBook::deleteAddressCommand);
    connect(list1_, &QListWidget::itemClicked, this, &MonitorAddressBook::listClicked);
    connect(list1_, &QListWidget::currentRowChanged, this, [this](int row) {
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
        for (const auto& entry : entries) list << Qt(entry);
        picker_(list);
    }
    return true;
}

bool MonitorAddressBook::addMonitorAddress(const QString& entry) {
    std::string e = Std(entry);
    if (!IsStorableEntry(e) || ListHoldsIgnoringCase(shownEntries(), e)) return true;
    prompts_.yield(LongYield);
    if (!changeFile([&](const ListFileLines& file) { return LinesAfterAddMonitor(file, e); })) return false;
    prompts_.yield(DeleteYield);
    prompts_.yield(CreateYield);
    prompts_.yield(LongYield);
    return loadMonitorList();
}

bool MonitorAddressBook::deleteMonitorAddress(const QString& entry) {
    std::string e = Std(entry);
    prompts_.yield(LongYield);
    if (!changeFile([&](const ListFileLines& file) { return LinesAfterDeleteMonitor(file, e); })) return false;
    prompts_.yield(DeleteYield);
    prompts_.yield(CreateYield);
    return loadMonitorList();
}

bool MonitorAddressBook::appendPingedTarget(const QString& typedText) {
    std::string e = Std(typedText);
    if (e.empty() || !IsStorableEntry(e) || ListHoldsExactly(shownEntries(), e)) return true;
    // The single entries come from the file as it reads under the lock, not from
    // List1, so that entries another copy of the program added since List1 was
    // loaded are kept.
    if (!changeFile([&](const ListFileLines& file) { return LinesAfterAppendPinged(file, e); })) return false;
    prompts_.yield(DeleteYield);
    prompts_.yield(CreateYield);
    return loadMonitorList();
}

void MonitorAddressBook::addAddressCommand() {
    std::string entry = runAddDialog();
    if (entry.empty()) return;
    addMonitorAddress(Qt(entry));
}

void MonitorAddressBook::deleteAddressCommand() {
    if (deleteSelected([this](const QString& text) { return deleteMonitorAddress(text); })) listClicked();
}

void MonitorAddressBook::listClicked() {
    QListWidgetItem* item = list1_->currentItem();
    textIP_->setText(item && item->isSelected() ? item->text() : QString());
}

// ---------------------------------------------------------------- scanner

ScannerAddressBook::ScannerAddressBook(QWidget* window, QListWidget* list1, QLineEdit* textIP, QLineEdit* textIP2,
                                       QObject* parent)
    : AddressBookBase(window, list1, RunFormAddIPG, parent), textIP_(textIP), textIP2_(textIP2) {}

void ScannerAddressBook::connectCommands(QAbstractButton* command3, QAbstractButton* command4, QAction* mnuAddIP,
                                         QAction* mnuDelIP, QAbstractButton* command8) {
    if (command3) connect(command3, &QAbstractButton::clicked, this, &ScannerAddressBook::addRangeCommand);
    if (command4) connect(command4, &QAbstractButton::clicked, this, &ScannerAddressBook::deleteRangeCommand);
    if (mnuAddIP) connect(mnuAddIP, &QAction::triggered, this, &ScannerAddressBook::addRangeCommand);
    if (mnuDelIP) connect(mnuDelIP, &QAction::triggered, this, &ScannerAddressBook::deleteRangeCommand);
    if (command8) connect(command8, &QAbstractButton::clicked, this, &ScannerAddressBook::copyFirstFieldCommand);
    connect(list1_, &QListWidget::itemClicked, this, &ScannerAddressBook::listClicked);
    connect(list1_, &QListWidget::currentRowChanged, this, [this](int row) {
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
    std::string range = Std(rangeText);
    if (range.empty() || !IsStorableEntry(range) || ListHoldsIgnoringCase(shownEntries(), range)) return true;
    prompts_.yield(LongYield);
    prompts_.sleep(RangePauseMs);
    if (!changeFile([&](const ListFileLines& file) { return LinesAfterAddRange(file, range); })) return false;
    prompts_.yield(DeleteYield);
    prompts_.yield(CreateYield);
    prompts_.yield(LongYield);
    prompts_.sleep(RangePauseMs);
    return loadScannerList();
}

bool ScannerAddressBook::deleteScannerRange(const QString& rangeText) {
    std::string range = Std(rangeText);
    prompts_.yield(LongYield);
    if (!changeFile([&](const ListFileLines& file) { return LinesAfterDeleteRange(file, range); })) return false;
    prompts_.yield(DeleteYield);
    prompts_.yield(CreateYield);
    return loadScannerList();
}

void ScannerAddressBook::addRangeCommand() { addScannerRange(Qt(runAddDialog())); }

void ScannerAddressBook::deleteRangeCommand() {
    if (deleteSelected([this](const QString& text) { return deleteScannerRange(text); })) listClicked();
}

void ScannerAddressBook::listClicked() {
    QListWidgetItem* item = list1_->currentItem();
    if (!item || !item->isSelected()) return;
    std::string text = TrimBlanks(Std(item->text()));
    if (text.empty()) return;
    textIP_->setText(Qt(TrimBlanks(text.substr(0, 40))));
    textIP2_->setText(Qt(text.size() > 39 ? TrimBlanks(text.substr(39, 99)) : std::string()));
}

void ScannerAddressBook::copyFirstFieldCommand() {
    textIP2_->setText(Qt(TrimBlanks(Std(textIP_->text()))));
    textIP2_->setFocus();
    textIP2_->end(false);
}

} // namespace vorlan
