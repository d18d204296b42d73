// Find Services in the scanner window: the services probe (services/
// service_probe.hpp) of chosen rows' addresses on a thread of its own, so that
// the window never waits for it; a run can be cancelled and ends with the
// finder. What it found shows in the rows' tooltips (the No., Ping and TTL
// labels, whose own tooltips are none) and in its panel (ServicesDialog). The
// result table's columns and the exports stay as they are.
#pragma once

#include "scanner/scan_results.hpp"
#include "services/service_reply.hpp"
#include "ui_kit/message_boxes.hpp"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QAction;

namespace vorlan {

class ResultGrid;
class ServicesDialog;

// The addresses Find Services probes: the selected one when it answered or is
// present, else every answering or present address of the results, each once.
std::vector<std::string> ServicesTargets(const ScanResults& results, const std::string& selected);

class ServicesFinder : public QObject {
    Q_OBJECT
public:
    // `window` parents the panel and the boxes; `grid` gets the tooltips.
    ServicesFinder(QWidget* window, ResultGrid* grid, MessageBoxes prompts);
    // Cancels a run and waits for its thread (a moment: the probe looks at its
    // stop between steps).
    ~ServicesFinder() override;

    // "Show Services": the panel with what the last run that probed `address`
    // found; disabled when none did.
    QAction* showAction(QObject* parent, const std::string& address);
    void show(const std::string& address);

    // Starts a run on the addresses and shows the panel; false (nothing started)
    // while one goes on or without an address.
    bool find(std::vector<std::string> addresses);
    void cancel();
    bool running() const { return thread_.joinable() && !ended_; }
    // What the last run that probed the address found, or null.
    const HostServices* servicesOf(const std::string& address) const;
    // The tooltip of a row whose address was probed; empty when it was not.
    QString tooltipOf(const std::string& address) const;
    ServicesDialog* dialog() const;

Q_SIGNALS:
    void finished();

protected:
    // The tooltip of a row's No., Ping and TTL labels.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Outcome;
    void makeDialog();
    void ended(const std::shared_ptr<Outcome>& outcome);
    void join();

    QWidget* window_;
    ResultGrid* grid_;
    MessageBoxes prompts_;
    QPointer<ServicesDialog> dialog_;
    std::map<std::string, HostServices> found_;
    std::thread thread_;
    int stopPipe_[2] = {-1, -1}; // written to cancel; read by nobody
    bool ended_ = false;         // the thread's run is over (its outcome taken)
};

} // namespace vorlan
