#include "window_commands/ui/about_box.hpp"

#include "hardware_vendors/vendor_files.hpp"
#include "ui_kit/qt_text.hpp"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

static void InitIconResource() { Q_INIT_RESOURCE(icon); }

namespace vorlan {

QString AboutBox::titleText() { return QStringLiteral("About Vorlan"); }
QString AboutBox::nameText() { return QStringLiteral("Vorlan " VORLAN_VERSION); }
QString AboutBox::descriptionText() {
    return QStringLiteral("A network diagnostic tool for the Linux desktop: a ping monitor that "
                          "watches one host, a scanner for ranges of IPv4 addresses, and a console "
                          "for the system's own network commands.");
}
QString AboutBox::licenceText() {
    return QStringLiteral("Free software under the GNU General Public License, version 3 or later. "
                          "It comes with no warranty.");
}
QString AboutBox::vendorListText(const std::string& date) {
    if (date.empty()) return QStringLiteral("No list of hardware vendors is installed (Debian package ieee-data).");
    return QStringLiteral("Hardware vendors from the IEEE lists of %1.").arg(ToQString(date));
}
QString AboutBox::lastLineText() { return QStringLiteral("Built with Qt %1. Press F1 for help.").arg(QT_VERSION_STR); }

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    InitIconResource();
    setObjectName("AboutBox");
    setWindowTitle(titleText());

    auto* emblem = new QLabel(this);
    emblem->setObjectName("AboutEmblem");
    emblem->setPixmap(QIcon(":/icon/vorlan.svg").pixmap(64, 64));
    emblem->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto label = [this](const char* name, const QString& text, int pixelSize, bool bold) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setWordWrap(true);
        l->setFixedWidth(330);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont font = l->font();
        if (pixelSize > 0) font.setPixelSize(pixelSize);
        font.setBold(bold);
        l->setFont(font);
        return l;
    };
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(label("AboutName", nameText(), 20, true));
    texts->addWidget(label("AboutDescription", descriptionText(), 0, false));
    texts->addWidget(label("AboutLicence", licenceText(), 0, false));
    // Only the files' dates are read here; the list itself is loaded where a vendor is shown.
    texts->addWidget(label("AboutVendorList", vendorListText(VendorListDate(DefaultVendorFolders())), 0, false));
    QLabel* lastLine = label("AboutLastLine", lastLineText(), 0, false);
    QPalette quieter = lastLine->palette(); // secondary text, still easy to read
    quieter.setColor(QPalette::WindowText, QColor(88, 88, 88));
    lastLine->setPalette(quieter);
    texts->addWidget(lastLine);

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(emblem, 0, Qt::AlignTop);
    body->addLayout(texts, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("AboutOK");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 14);
    layout->setSpacing(16);
    layout->addLayout(body);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void AboutBox::showFor(QWidget* caller) {
    AboutBox box(caller ? caller->window() : nullptr);
    box.exec();
}

} // namespace vorlan
