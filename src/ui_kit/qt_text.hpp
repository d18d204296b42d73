// The one crossing between the windows' Qt texts and the std::string texts of the
// core and platform code. Both sides hold UTF-8.
#pragma once

#include <QString>

#include <string>

namespace vorlan {

inline QString ToQString(const std::string& text) { return QString::fromStdString(text); }
inline std::string ToStdString(const QString& text) { return text.toStdString(); }

// `text` for a place that shows rich text when Qt::mightBeRichText takes it for
// HTML (a tag in its first line, or "&lt;"): a tooltip, a message box's detail.
// Names of hosts and vendors, paths and other programs' words could otherwise
// bring headings, colours or pictures of the machine's files; such a text is
// escaped into a paragraph that keeps its blanks and line breaks, so that it shows
// as it stands. Any other text comes back unchanged, and shows the same.
QString LiteralText(const QString& text);

} // namespace vorlan
