// Copy, Copy IP List and Paste of both main windows, on the controls that the
// window names.
#pragma once

#include <QString>

class QLineEdit;
class QListWidget;
class QWidget;

namespace vorlan {

// What Copy takes from a control: a list's selected entry (empty when none is
// selected); a text box's selected part, else its whole text, line breaks as CR LF.
QString CopiedText(QWidget* control);

// Empties the clipboard, then puts CopiedText(control) on it (nothing when there
// is no control).
void CopyFrom(QWidget* control);

// Empties the clipboard; for a list with entries, puts CR LF and the entry for
// each of them on it.
void CopyEntries(const QListWidget* list);

// Replaces the field's whole text by the clipboard's text (empty when it holds none).
void PasteInto(QLineEdit* field);

} // namespace vorlan
