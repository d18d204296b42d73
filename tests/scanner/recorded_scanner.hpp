// A scanner window for the window tests that scan: its boxes kept as records
// instead of shown, and a scan run to its finish.
#pragma once

#include "scanner/ui/form_ip_scan.hpp"
#include "ui_kit/message_boxes.hpp"

#include <QLineEdit>
#include <QSignalSpy>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace vorlan::testing {

struct RecordedScanner {
    QWidget monitor;
    QList<MessageBox> boxes;
    std::unique_ptr<FormIPScan> window;

    // Shown, with the scanner state `state` and workers started by `starter`
    // (empty: StartProgram).
    explicit RecordedScanner(ScannerState* state, ProcessStarter starter = {}) {
        FormIPScan::Options options;
        options.state = state;
        options.starter = std::move(starter);
        options.prompts = MessageBoxes([this](const MessageBox& box) {
            boxes << box;
            return true;
        });
        window = std::make_unique<FormIPScan>(&monitor, std::move(options));
        window->show();
    }
    // Scans from..to; true once the scan has finished (within a minute).
    bool scanToFinish(const QString& from, const QString& to) {
        QSignalSpy finished(window.get(), &FormIPScan::scanFinished);
        window->findChild<QLineEdit*>("TextIP")->setText(from);
        window->findChild<QLineEdit*>("TextIP2")->setText(to);
        window->startCommand();
        return finished.count() > 0 || finished.wait(60000);
    }
    // The texts of the warning and error boxes so far.
    QStringList warnings() const {
        QStringList texts;
        for (const MessageBox& box : boxes)
            if (box.kind == MessageBox::Kind::Warning || box.kind == MessageBox::Kind::Error) texts << box.text;
        return texts;
    }
};

} // namespace vorlan::testing
