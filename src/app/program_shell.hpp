// The desktop program's two windows and what they share: the shell makes the
// monitor window, puts the worker on disk before it, loads the scanner window
// hidden at the monitor's first activation, and routes the result messages that
// the monitor's endpoint takes.
#pragma once

#include "app/program_state.hpp"
#include "monitor/ui/form_main.hpp"
#include "ui_kit/message_boxes.hpp"

#include <memory>

namespace vorlan {

class FormIPScan;

class ProgramShell final : private ScannerLink {
public:
    // `monitor` as the monitor window is made with; the shell fills in the shared
    // parts (its route, scanner, worker path and start-up notices). Its boxes are
    // the scanner window's too.
    explicit ProgramShell(FormMain::Options monitor = {});
    ~ProgramShell() override;

    FormMain& monitor() const { return *monitor_; }
    // The scanner window, loaded hidden at the monitor's first activation; null before.
    FormIPScan* scanner() const { return scanner_.get(); }
    ProgramState& state() { return state_; }

private:
    void placeAt(QPoint topLeft) override;
    void showScanner() override;
    void receiveMessage(const ReceivedMessage& message) override;
    void loadScanner();

    MessageBoxes prompts_;
    ProgramState state_;
    // Windows of their own, neither a child of the other; the scanner goes first.
    std::unique_ptr<FormMain> monitor_;
    std::unique_ptr<FormIPScan> scanner_;
};

} // namespace vorlan
