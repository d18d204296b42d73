// The services panel of the scanner window: what a Find Services run is doing
// and, once it ends, the open ports of each of its hosts with what their servers
// said. Not modal; Cancel ends the run, Close hides the panel.
#pragma once

#include "services/service_reply.hpp"

#include <QDialog>

#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace vorlan {

class ServicesDialog : public QDialog {
    Q_OBJECT
public:
    explicit ServicesDialog(QWidget* parent);

    // A run started: its hosts and ports (0 while the list is read); the list is
    // emptied.
    void showRunning(size_t hosts, size_t ports);
    // The run ended: one top item per host, its open ports below it.
    void showResults(const std::vector<HostServices>& hosts, bool cancelled);

    QLabel* status() const { return status_; }
    QTreeWidget* list() const { return list_; }
    QPushButton* cancelButton() const { return cancel_; }

Q_SIGNALS:
    void cancelRequested();

private:
    QLabel* status_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace vorlan
