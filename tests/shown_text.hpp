// What a label or a tooltip puts on the screen, as text: a label decides between
// plain and rich text by its format (Qt::AutoText: Qt::mightBeRichText), and rich
// text shows its document's text, a picture as U+FFFC. A text that shows as it
// stands comes back unchanged.
#pragma once

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTextDocument>
#include <QWidget>

namespace vorlan::testing {

// A text that would show other than it stands if it were taken for HTML.
inline const QString HostileText = R"(<h1 style="color:red">x</h1><img src="/etc/x"> &lt;b&gt;)";

inline QString ShownText(const QLabel* label) {
    const Qt::TextFormat format = label->textFormat();
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich) return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// The tooltip on the screen (Qt's tooltip label), or empty when none shows.
inline QString ShownToolTip() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* tip = qobject_cast<QLabel*>(w); tip && tip->objectName() == "qtooltip_label" && tip->isVisible())
            return ShownText(tip);
    return {};
}

// Hovers over `widget` as the user does, and returns the tooltip that shows.
inline QString HoverAndShow(QWidget* widget) {
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(widget, &hover);
    return ShownToolTip();
}

} // namespace vorlan::testing
