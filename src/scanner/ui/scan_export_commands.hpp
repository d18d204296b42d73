// The scanner window's two exports of the last finished scan: a comma-separated
// text file opened in the desktop's text editor, and an .xlsx workbook opened in
// its spreadsheet application. Both files are new files in the user's Documents
// folder (the home folder when there is none), named for when they were made.
#pragma once

#include "output/host_fields.hpp"
#include "scanner/scan_results.hpp"
#include "ui_kit/message_boxes.hpp"

#include <QString>

class QWidget;

namespace vorlan {

inline constexpr const char* ExportFailText = "Export Fail.   ";
inline constexpr const char* NothingToExportText = "There are no scan results to export.   ";

class ScanExport {
public:
    // `prompts`: the window's message boxes; an error box tells "Export Fail.   ",
    // a warning box that there is nothing to export.
    explicit ScanExport(QWidget* window, MessageBoxes prompts = {});

    // `snapshot` is null before the first scan has finished: both exports fail.
    // The text export warns about an empty snapshot and opens nothing.
    void exportText(const ScanResults* snapshot, ShownDetails details = ShownDetails::Report);
    // Shows the busy pointer while the workbook is written; an empty snapshot
    // gives a workbook that holds only the date and time.
    void exportWorkbook(const ScanResults* snapshot, ShownDetails details = ShownDetails::Report);

    // The folder the export files go to.
    static QString exportFolder();
    // The file the last export wrote; empty when it wrote none.
    const QString& lastFile() const { return lastFile_; }

private:
    // Creates a new, empty file for the export (never one that exists); its path,
    // or empty when none could be made.
    QString newExportFile(const char* extension);

    QWidget* window_;
    MessageBoxes prompts_;
    QString lastFile_;
};

} // namespace vorlan
