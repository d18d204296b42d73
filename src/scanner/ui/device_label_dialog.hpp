// "Name This Device…": the dialog that asks for a device's name, and what the
// entry of the result rows' menu (a row with a hardware address) does. The name is kept in the scan
// history (ScanHistory::setLabel), where vorlan-scan reads it too.
#pragma once

#include "ui_kit/message_boxes.hpp"

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QAction;
class QMenu;
class QWidget;

namespace vorlan {

class ScanHistory;

// Asks for the name of the device with hardware address `hardware` (as the
// table shows it), offering `current`; the name typed, or nothing when the user
// cancels. Windows take this as a seam, so that tests answer it.
using AskDeviceName =
    std::function<std::optional<QString>(QWidget* parent, const QString& hardware, const QString& current)>;
// The dialog: a line for the name (at most MaxDeviceLabelCharacters), OK and Cancel.
std::optional<QString> AskDeviceNameInDialog(QWidget* parent, const QString& hardware, const QString& current);

// The entry point: asks for the name of the device whose hardware address the
// row shows (`macText`), checks it (a refused name is told, nothing kept) and
// hands it to the history; an empty name removes the device's name.
void NameThisDevice(QWidget* window, ScanHistory& history, const std::string& macText, const AskDeviceName& ask,
                    const MessageBoxes& prompts);

} // namespace vorlan
