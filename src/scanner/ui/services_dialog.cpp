#include "scanner/ui/services_dialog.hpp"

#include "ui_kit/qt_text.hpp"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vorlan {
namespace {

QString Said(const FoundService& s) { return ToQString(ServiceSaid(s)); }

} // namespace

ServicesDialog::ServicesDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("ServicesDialog");
    setWindowTitle("Services");
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    layout->addWidget(status_);
    list_ = new QTreeWidget(this);
    list_->setColumnCount(3);
    list_->setHeaderLabels({"Port", "Service", "What it says"});
    list_->setRootIsDecorated(true);
    list_->header()->setStretchLastSection(true);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(this);
    cancel_ = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    QPushButton* close = buttons->addButton("Close", QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);
    connect(cancel_, &QPushButton::clicked, this, &ServicesDialog::cancelRequested);
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    resize(640, 320);
}

void ServicesDialog::showRunning(size_t hosts, size_t ports) {
    list_->clear();
    const QString onHosts = QString("%1 %2").arg(hosts).arg(hosts == 1 ? "host" : "hosts");
    status_->setText(ports == 0 ? "Finding services of " + onHosts + "..."
                                : QString("Trying %1 ports on %2...").arg(ports).arg(onHosts));
    cancel_->setEnabled(true);
}

void ServicesDialog::showResults(const std::vector<HostServices>& hosts, bool cancelled) {
    list_->clear();
    size_t open = 0;
    for (const HostServices& host : hosts) {
        auto* item = new QTreeWidgetItem(list_, {ToQString(host.address)});
        item->setFirstColumnSpanned(true);
        for (const FoundService& s : host.open) {
            // Every text a server gave is shown as plain text: a tree item never
            // reads HTML, and ShownText made it printable.
            auto* row = new QTreeWidgetItem(item, {QString::number(s.port), ToQString(s.name), Said(s)});
            row->setToolTip(2, LiteralText(Said(s)));
        }
        if (host.open.empty())
            new QTreeWidgetItem(item, {QString(), host.unfinished > 0 ? "Not finished" : "No open port"});
        open += host.open.size();
    }
    list_->expandAll();
    list_->resizeColumnToContents(0);
    list_->resizeColumnToContents(1);
    status_->setText(QString("%1%2 open %3 on %4 %5.")
                         .arg(cancelled ? "Cancelled: " : "")
                         .arg(open)
                         .arg(open == 1 ? "port" : "ports")
                         .arg(hosts.size())
                         .arg(hosts.size() == 1 ? "host" : "hosts"));
    cancel_->setEnabled(false);
}

} // namespace vorlan
