#include "scanner/ui/device_label_dialog.hpp"

#include "history/device_label.hpp"
#include "scanner/ui/scan_history.hpp"
#include "ui_kit/layout.hpp"
#include "ui_kit/qt_text.hpp"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

namespace vorlan {

std::optional<QString> AskDeviceNameInDialog(QWidget* parent, const QString& hardware, const QString& current) {
    QDialog dialog(parent);
    dialog.setObjectName("DeviceNameDialog");
    dialog.setWindowTitle("Name This Device");
    auto* layout = new QVBoxLayout(&dialog);
    auto* prompt = new QLabel(
        "Name of the device with the hardware address " + hardware + " (leave it empty to remove the name):", &dialog);
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    auto* name = new QLineEdit(current, &dialog);
    name->setObjectName("DeviceName");
    name->setMaxLength(int(MaxDeviceLabelCharacters));
    name->selectAll();
    layout->addWidget(name);
    if (!RunWithOkCancel(dialog, layout)) return std::nullopt;
    return name->text();
}

void NameThisDevice(QWidget* window, ScanHistory& history, const std::string& macText, const AskDeviceName& ask,
                    const MessageBoxes& prompts) {
    const std::optional<HardwareAddress> hardware = HardwareAddress::FromText(macText);
    if (!hardware) return;
    const std::optional<QString> typed =
        ask(window, ToQString(hardware->text()), ToQString(history.labelOf(*hardware)));
    if (!typed) return;
    const std::string label = TrimmedDeviceLabel(ToStdString(*typed));
    if (const std::string error = DeviceLabelError(label); !error.empty()) {
        prompts.warning(window, ToQString("The device's name cannot be kept: " + error + "."));
        return;
    }
    history.setLabel(*hardware, label);
}

} // namespace vorlan
