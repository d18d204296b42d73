#include "window_commands/ui/dialog_help.hpp"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>

namespace vorlan {

namespace {

// Tahoma where it is installed, else faces of about its width.
QFont HelpFont() {
    QFont font;
    font.setFamilies({"Tahoma", "DejaVu Sans", "Liberation Sans"});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(qRound(14.25 * 96.0 / 72.0));
    return font;
}

} // namespace

std::shared_ptr<DialogHelp> DialogHelp::shared() {
    static std::weak_ptr<DialogHelp> held;
    std::shared_ptr<DialogHelp> help = held.lock();
    if (!help) {
        help.reset(new DialogHelp);
        held = help;
    }
    return help;
}

QString DialogHelp::helpText() {
    return QStringLiteral("Vorlan is a graphical ping utility. It watches the state\r\n"
                          "of your network and tests how fast your connections are\r\n"
                          "to the places you reach. It keeps the addresses and host\r\n"
                          "names you use, and shows the route, the hosts that answer,\r\n"
                          "the share of packets lost and the shortest, longest and\r\n"
                          "average response times; ping results copy to the clipboard.\r\n"
                          "The IpConfig tool shows this computer's TCP/IP settings.\r\n"
                          "Use Vorlan in place of the ping command in a terminal.");
}

DialogHelp::DialogHelp()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("DialogHelp");
    setWindowTitle(" Vorlan");
    setModal(false);
    QPalette tip = palette();
    tip.setColor(QPalette::Window, tip.color(QPalette::ToolTipBase));
    setPalette(tip);
    setAutoFillBackground(true);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName("Text1");
    text_->setReadOnly(true);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setFont(HelpFont());
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QPalette textColours = text_->palette();
    textColours.setColor(QPalette::Base, tip.color(QPalette::ToolTipBase));
    textColours.setColor(QPalette::Text, QColor(0, 0, 128));
    text_->setPalette(textColours);
    text_->setPlainText(QString(helpText()).replace("\r\n", "\n"));

    quit_ = new QPushButton("Quit", this);
    quit_->setObjectName("OKButton");
    quit_->setDefault(true);
    connect(quit_, &QPushButton::clicked, this, &QWidget::hide);

    // Room for the widest line and every line of the paragraph, and the button
    // below at the right.
    const QFontMetrics metrics(text_->font());
    int widest = 0;
    const QStringList lines = text_->toPlainText().split('\n');
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    const int margin = 16;
    const int frame = 2 * int(text_->document()->documentMargin()) + 2;
    const QSize textSize(widest + frame + 4, int(lines.size()) * metrics.lineSpacing() + frame);
    text_->setGeometry(margin, margin, textSize.width(), textSize.height());
    const QSize button(std::max(quit_->sizeHint().width(), 96), quit_->sizeHint().height());
    quit_->setGeometry(margin + textSize.width() - button.width(), margin + textSize.height() + 12, button.width(),
                       button.height());
    setFixedSize(textSize.width() + 2 * margin, quit_->geometry().bottom() + 1 + margin);
}

void DialogHelp::showFor(QWidget* caller) {
    if (!isVisible() && caller && caller->window()->windowHandle()) {
        winId(); // the native window, so that it can be told whose it is
        windowHandle()->setTransientParent(caller->window()->windowHandle());
    }
    show();
    raise();
    activateWindow();
}

} // namespace vorlan
