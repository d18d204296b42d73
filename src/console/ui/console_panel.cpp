#include "console/ui/console_panel.hpp"

#include "console/console_commands.hpp"
#include "text/fields.hpp"
#include "ui_kit/layout.hpp"
#include "ui_kit/qt_text.hpp"
#include "ui_kit/yield.hpp"
#include "ui_kit/yield_counts.hpp"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace vorlan {

namespace {

// Command output lines up in columns: a monospace face.
QFont MonospaceFont(double points) {
    QFont font;
    font.setFamilies({"DejaVu Sans Mono", "Liberation Mono"});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(qRound(points * 96.0 / 72.0));
    return font;
}

const QColor Silver(192, 192, 192);
const QColor Navy(0, 0, 128);
const QColor DarkGrey(64, 64, 64);
const QColor Red(255, 0, 0);

constexpr int CaretAtEnd = 999; // past the end of any command line: the caret goes to its end

// The output box takes the pieces that came at most this often: each take lays the
// changed lines out and paints the box, which costs far more than a piece of 256
// bytes, and no screen shows changes faster than this.
constexpr qint64 ShowIntervalMs = 20;
// After a take that cost more than a quarter of that (the newest line is long, and
// laid out anew as a whole), pieces wait four times its cost: taking output stays a
// fifth of the time at most, however long the line grows.
constexpr qint64 TakeCostFactor = 4;
// A take of more than this lays out so many new lines that the window would wait for
// it: fast output is taken in parts of this size, while its newest line is shorter
// than LongLineChars. A longer line is laid out anew as a whole at each take, so
// that its cost alone decides how long pieces wait (TakeCostFactor).
constexpr qsizetype TakeChars = 65536;
constexpr qsizetype LongLineChars = 4096;

} // namespace

ConsolePanel::ConsolePanel(QWidget* parent) : QWidget(parent) {
    setObjectName("Text111");
    SetColours(this, Qt::black, Silver);
    setMouseTracking(true);

    prompt_ = new QLabel("Please select or enter a command / IP / parameter:", this);
    prompt_->setObjectName("Label2");
    prompt_->setFont(LayoutFont(9.75, false));
    SetColours(prompt_, Navy, Silver);
    prompt_->move(Px(255), Px(120));
    prompt_->adjustSize();

    commandLine_ = new QLineEdit("Tracert", this);
    commandLine_->setObjectName("TextDosCmd");
    commandLine_->setFont(LayoutFont(9.75, false));
    commandLine_->setMouseTracking(true);
    Place(commandLine_, 240, 480, 6735, 315);

    clearLabel_ = new QLabel("Clear", this);
    clearLabel_->setObjectName("Label3");
    clearLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    clearLabel_->setFont(LayoutFont(8.25, false));
    clearLabel_->setCursor(Qt::PointingHandCursor);
    clearLabel_->setMouseTracking(true);
    SetColours(clearLabel_, DarkGrey, Silver);
    Place(clearLabel_, 6360, 270, 615, 195); // its right edge lines up with the command line's

    auto button = [this](const char* name, const QString& caption, int l, int t, int w, int h, double points) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setFont(LayoutFont(points, false));
        b->setAutoDefault(false);
        Place(b, l, t, w, h);
        return b;
    };
    commandPicker_ = button("CommandSel", "Cmd...", 7080, 480, 735, 315, 8.25);
    // "Cammand" and "a Ip" on purpose: the tool tips users know, not typos to fix.
    commandPicker_->setToolTip("Select a DOS Cammand");
    addressPicker_ = button("Command8", "IP...", 7920, 480, 520, 315, 8.25);
    addressPicker_->setToolTip("Select a Ip Address");
    closeButton_ = button("CommandQuit2", "X", 8460, 0, 255, 255, 8.25);
    runButton_ = button("CommandRun", "Run", 1200, 920, 975, 375, 9.75);
    stopButton_ = button("CommandStop2", "Stop", 2400, 920, 975, 375, 8.25);
    copyButton_ = button("CommandCopy", "Copy", 3600, 920, 975, 375, 8.25);
    quitButton_ = button("CommandQuit", "Quit", 4800, 920, 975, 375, 8.25);

    output_ = new QPlainTextEdit(this);
    output_->setObjectName("txtOutputs");
    output_->setFont(MonospaceFont(8.25));
    SetColours(output_, Navy, QColor(224, 224, 224));
    output_->setLineWrapMode(QPlainTextEdit::NoWrap);
    output_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    output_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    output_->document()->setUndoRedoEnabled(false); // an undo record per piece would grow without end
    Place(output_, 240, 1380, 8175, 5835);

    commandList_ = new QListWidget(this);
    commandList_->setObjectName("ListCmd");
    commandList_->setFont(LayoutFont(9.75, false));
    SetColours(commandList_, Qt::black, QColor(192, 255, 255));
    Place(commandList_, 5925, 840, 1875, 2190);
    commandList_->hide();

    addressList_ = new QListWidget(this);
    addressList_->setObjectName("List2");
    addressList_->setFont(LayoutFont(9.75, false));
    const QPalette tips = QApplication::palette();
    SetColours(addressList_, tips.color(QPalette::ToolTipText), tips.color(QPalette::ToolTipBase));
    Place(addressList_, 6190, 840, 2230, 6030);
    addressList_->hide();

    for (QWidget* w : {static_cast<QWidget*>(clearLabel_), static_cast<QWidget*>(commandLine_)})
        w->installEventFilter(this);
    connect(commandLine_, &QLineEdit::returnPressed, this, &ConsolePanel::run);
    connect(runButton_, &QPushButton::clicked, this, &ConsolePanel::run);
    connect(stopButton_, &QPushButton::clicked, this, &ConsolePanel::stop);
    connect(copyButton_, &QPushButton::clicked, this, &ConsolePanel::copyOutput);
    connect(quitButton_, &QPushButton::clicked, this, &ConsolePanel::quit);
    connect(closeButton_, &QPushButton::clicked, this, &ConsolePanel::quit);
    connect(commandPicker_, &QPushButton::clicked, this, &ConsolePanel::showCommandPicker);
    connect(addressPicker_, &QPushButton::clicked, this, &ConsolePanel::showAddressPicker);
    connect(commandList_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showCommandHelp(item->text()); });
    connect(addressList_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { pickAddress(item->text()); });
    takeTimer_.setSingleShot(true);
    connect(&takeTimer_, &QTimer::timeout, this, &ConsolePanel::showHeldOutput);

    hide();
}

ConsolePanel::~ConsolePanel() = default;

void ConsolePanel::createRunner() { newRunner(); }

void ConsolePanel::fillCommandList() {
    for (std::string_view name : ListedCommands) commandList_->addItem(ToQString(std::string(name)));
}

void ConsolePanel::setAddresses(const QStringList& entries) {
    addressList_->clear();
    addressList_->addItems(entries);
}

void ConsolePanel::setPrompts(const MessageBoxes& prompts) {
    prompts_ = prompts;
    if (runner_) runner_->setPrompts(prompts_, this);
}

void ConsolePanel::newRunner() {
    auto runner = std::make_shared<ConsoleRunner>();
    runner->setPrompts(prompts_, this);
    // A replaced runner that still reads goes on unseen: its pieces reach the
    // output box only while it is the window's runner.
    ConsoleRunner* raw = runner.get();
    connect(raw, &ConsoleRunner::receiveOutputs, this, [this, raw](const QString& piece) {
        if (runner_.get() == raw) showPiece(piece);
    });
    std::erase_if(runners_, [](const std::weak_ptr<ConsoleRunner>& r) { return r.expired(); });
    runners_.push_back(runner);
    runner_ = std::move(runner);
}

// Stop and its clearing reach every runner of the panel that is still there: the
// window's, and a replaced one whose run still reads, under the new one's run. So a
// Stop during a Run started inside another run's piece ends both readings, and a
// Run or a help click starts with no stop asked for in either.
void ConsolePanel::forEachRunner(const std::function<void(ConsoleRunner&)>& step) {
    for (const std::weak_ptr<ConsoleRunner>& r : runners_)
        if (const std::shared_ptr<ConsoleRunner> runner = r.lock()) step(*runner);
}

void ConsolePanel::open() {
    show();
    raise();
}

void ConsolePanel::run() {
    QPointer<ConsolePanel> self(this);
    try {
        newRunner();
        const std::shared_ptr<ConsoleRunner> runner = runner_; // lives as long as its run
        emptyOutput();
        forEachRunner([](ConsoleRunner& r) { r.clearStop(); });
        scrollMode_ = ScrollMode::End;
        setBusyPointer(true);
        runner->setCommandLine(ToQString(TrimBlanks(ToStdString(commandLine_->text()))));
        const QString outputs = runner->executeCommand({});
        if (!self) return;
        showHeldOutput();
        if (outputs.isEmpty()) setBusyPointer(false); // it may not have started
    } catch (const std::exception& failure) {
        if (!self) return;
        setBusyPointer(false);
        prompts_.warning(window(), QString::fromUtf8(failure.what()) + " ()");
    }
}

// Each step goes on when the one before it failed; the run uses the runner that is
// there, also one that is reading, and leaves the pointer alone.
void ConsolePanel::showCommandHelp(const QString& command) {
    QPointer<ConsolePanel> self(this);
    try {
        commandLine_->setText(command);
        commandList_->hide();
        commandLine_->setCursorPosition(CaretAtEnd);
        emptyOutput();
        scrollMode_ = ScrollMode::Start;
        forEachRunner([](ConsoleRunner& r) { r.clearStop(); });
        const std::shared_ptr<ConsoleRunner> runner = runner_;
        if (!runner) return;
        runner->setCommandLine(command + " " + ToQString(std::string(HelpArgument)));
        runner->executeCommand({});
        if (self) showHeldOutput();
    } catch (const std::exception&) {
        // failures of the help run are ignored
    }
}

void ConsolePanel::pickAddress(const QString& address) {
    commandLine_->setText(commandLine_->text() + " " + address);
    commandLine_->setCursorPosition(CaretAtEnd);
    addressList_->hide();
}

void ConsolePanel::showCommandPicker() {
    addressList_->hide();
    commandList_->show();
    commandList_->raise();
}

void ConsolePanel::showAddressPicker() {
    commandList_->hide();
    addressList_->show();
    addressList_->raise();
}

void ConsolePanel::clearCommandLine() { commandLine_->clear(); }

void ConsolePanel::stop() {
    forEachRunner([](ConsoleRunner& r) { r.stop(); });
}

void ConsolePanel::quit() {
    hide();
    stop();
}

void ConsolePanel::copyOutput() {
    showHeldOutput();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(output_->toPlainText());
}

void ConsolePanel::copyResult() {
    showHeldOutput();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    const QString text = output_->toPlainText().trimmed();
    if (!text.isEmpty()) clipboard->setText(text);
}

// A piece goes into shownText_ at once; the box takes what came since its last take
// at most every holdMs_ (the first piece of a run at once), in parts of TakeChars
// when output is fast. The pauses stay each piece's, whether the box took it or not.
void ConsolePanel::showPiece(const QString& piece) {
    QPointer<ConsolePanel> self(this);
    addOutput(piece);
    const bool take = !sinceTaken_.isValid() || sinceTaken_.hasExpired(holdMs_) ||
                      (addedSinceTake_ >= TakeChars && shownText_.size() - lastLineStart_ < LongLineChars);
    QElapsedTimer cost;
    if (take) {
        cost.start();
        takeOutput();
    } else if (!takeTimer_.isActive()) {
        takeTimer_.start(std::max<qint64>(0, holdMs_ - sinceTaken_.elapsed()));
    }
    YieldWhileBusy(ConsolePieceShownYields);
    if (!self) return;
    if (take) {
        moveCaret();
        holdMs_ = std::max(ShowIntervalMs, cost.elapsed() * TakeCostFactor);
    }
    YieldWhileBusy(ConsolePieceShownYields);
    if (!self) return;
    setBusyPointer(false);
}

// What came since the last take goes into the box: at the end of a run, before a
// copy, and when no piece came for a while.
void ConsolePanel::showHeldOutput() {
    if (addedSinceTake_ == 0 && cutSinceTake_ == 0) return;
    QElapsedTimer cost;
    cost.start();
    takeOutput();
    moveCaret();
    holdMs_ = std::max(ShowIntervalMs, cost.elapsed() * TakeCostFactor);
}

void ConsolePanel::moveCaret() {
    QTextCursor caret = output_->textCursor();
    caret.movePosition(scrollMode_ == ScrollMode::End ? QTextCursor::End : QTextCursor::Start);
    output_->setTextCursor(caret); // the view follows the caret
}

namespace {

// The characters that end a line in the output box: the box makes a new line of
// each (a CR LF within one insertion is one line end, a lone CR is one).
bool EndsLine(QChar c) {
    return c == '\n' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

} // namespace

void ConsolePanel::addOutput(const QString& piece) {
    QString text = piece;
    if (pendingCarriageReturn_) text.prepend('\r');
    // A CR LF line end is one line break, also one split between two pieces (the
    // box would make two of that).
    pendingCarriageReturn_ = text.endsWith('\r');
    if (pendingCarriageReturn_) text.chop(1);
    text.replace("\r\n", "\n");
    // As the box would take this text in one insertion: a CR before the LF that is
    // left joins it, and any other CR ends a line by itself.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    if (text.isEmpty()) return;
    shownText_ += text;
    addedSinceTake_ += text.size();
    for (qsizetype i = text.size(); i > 0; --i) {
        if (EndsLine(text[i - 1])) {
            lastLineStart_ = shownText_.size() - text.size() + i;
            break;
        }
    }
    if (shownText_.size() <= outputLimit_) return;
    qsizetype cut = shownText_.size() - (outputLimit_ - outputLimit_ / 8);
    // Whole lines go, unless the line that holds the cut is the last one.
    if (!EndsLine(shownText_[cut - 1])) {
        for (qsizetype i = cut; i < shownText_.size(); ++i) {
            if (EndsLine(shownText_[i])) {
                cut = i + 1;
                break;
            }
        }
    }
    shownText_.remove(0, cut);
    cutSinceTake_ += cut;
    lastLineStart_ = std::max<qsizetype>(0, lastLineStart_ - cut);
}

// The box holds what shownText_ held at the last take: its front goes as far as
// shownText_'s went since, and what was added comes at its end.
void ConsolePanel::takeOutput() {
    takeTimer_.stop();
    sinceTaken_.start();
    QTextDocument* document = output_->document();
    QTextCursor edit(document);
    edit.beginEditBlock(); // one change for the layout and the view
    if (cutSinceTake_ >= takenLength_) {
        edit.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        edit.insertText(shownText_);
    } else {
        if (cutSinceTake_ > 0) {
            edit.setPosition(static_cast<int>(cutSinceTake_), QTextCursor::KeepAnchor);
            edit.removeSelectedText();
        }
        edit.movePosition(QTextCursor::End);
        edit.insertText(shownText_.right(addedSinceTake_));
    }
    edit.endEditBlock();
    takenLength_ = shownText_.size();
    addedSinceTake_ = 0;
    cutSinceTake_ = 0;
}

void ConsolePanel::emptyOutput() {
    shownText_.clear();
    takenLength_ = addedSinceTake_ = cutSinceTake_ = lastLineStart_ = 0;
    takeTimer_.stop();
    sinceTaken_.invalidate();
    holdMs_ = 0;
    output_->clear();
    output_->document()->setUndoRedoEnabled(false);
    pendingCarriageReturn_ = false;
}

void ConsolePanel::setBusyPointer(bool busy) {
    if (busy)
        window()->setCursor(Qt::WaitCursor);
    else
        window()->unsetCursor();
}

void ConsolePanel::setClearColour(const QColor& colour) {
    QPalette p = clearLabel_->palette();
    p.setColor(QPalette::WindowText, colour);
    clearLabel_->setPalette(p);
}

bool ConsolePanel::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool over = type == QEvent::Enter || type == QEvent::MouseMove;
    if (watched == clearLabel_) {
        if (over) setClearColour(Red);
        if (type == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && clearLabel_->rect().contains(mouse->position().toPoint()))
                clearCommandLine();
        }
    } else if (watched == commandLine_ && over) {
        setClearColour(DarkGrey);
    }
    return QWidget::eventFilter(watched, event);
}

// Moves over a control that does not take them come here too: only the panel's
// own free area counts.
void ConsolePanel::mouseMoveEvent(QMouseEvent* event) {
    if (!childAt(event->position().toPoint())) {
        setClearColour(DarkGrey);
        commandList_->hide();
        addressList_->hide();
    }
    QWidget::mouseMoveEvent(event);
}

} // namespace vorlan
