// The one crossing between the windows' Qt texts and the std::string texts of the
// core and platform code. Both sides hold UTF-8, the system code page on Linux.
#pragma once

#include <QString>

#include <string>

namespace vorlan {

inline QString ToQString(const std::string& text) { return QString::fromStdString(text); }
inline std::string ToStdString(const QString& text) { return text.toStdString(); }

} // namespace vorlan
