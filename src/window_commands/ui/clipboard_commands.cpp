#include "window_commands/ui/clipboard_commands.hpp"

#include "ui_kit/qt_text.hpp"
#include "window_commands/clipboard_text.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace vorlan {

namespace {

// Text boxes show plain line breaks; their texts are CR LF texts.
QString WithCrLf(QString text) {
    text.replace(QChar::ParagraphSeparator, '\n').replace(QChar::LineSeparator, '\n');
    return text.replace("\r\n", "\n").replace('\n', "\r\n");
}

} // namespace

QString CopiedText(QWidget* control) {
    if (auto* list = qobject_cast<QListWidget*>(control)) {
        const QList<QListWidgetItem*> selected = list->selectedItems();
        return selected.isEmpty() ? QString() : selected.first()->text();
    }
    if (auto* field = qobject_cast<QLineEdit*>(control))
        return field->hasSelectedText() ? field->selectedText() : field->text();
    if (auto* box = qobject_cast<QPlainTextEdit*>(control)) {
        const QTextCursor cursor = box->textCursor();
        return WithCrLf(cursor.hasSelection() ? cursor.selectedText() : box->toPlainText());
    }
    return {};
}

void CopyFrom(QWidget* control) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    if (control) clipboard->setText(CopiedText(control));
}

void CopyEntries(const QListWidget* list) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    if (!list || list->count() == 0) return;
    std::vector<std::string> entries;
    for (int row = 0; row < list->count(); ++row) entries.push_back(ToStdString(list->item(row)->text()));
    clipboard->setText(ToQString(ListClipboardText(entries)));
}

void PasteInto(QLineEdit* field) { field->setText(QGuiApplication::clipboard()->text()); }

} // namespace vorlan
