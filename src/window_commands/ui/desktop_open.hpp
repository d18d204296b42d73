// Handing files to the desktop's applications (xdg-utils, as QDesktopServices does
// on Linux desktops).
#pragma once

#include <QString>

namespace vorlan {

// Whether the desktop names an application for the file, by asking xdg-mime for
// its type (by content and name, as xdg-open does: a comma-separated text file may
// be text/csv) and the default application of that type or, failing that, of a
// type it is a subclass of (text/plain for text/csv), each answer within 5 s. True
// when that cannot be asked, so that opening the file decides.
bool DesktopHasApplicationFor(const QString& path);

// Opens the file in the desktop's application for it, without waiting for it;
// false when no launcher could be started.
bool OpenInDesktopApplication(const QString& path);

} // namespace vorlan
