#include "ui_kit/qt_text.hpp"

#include <QTextDocument>

namespace vorlan {

QString LiteralText(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace vorlan
