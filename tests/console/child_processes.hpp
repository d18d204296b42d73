// What the console tests check about the children they started: that each one is
// reaped once it ends, and that none is ever left as a zombie.
#pragma once

#include "console/ui/child_reaper.hpp"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <signal.h>
#include <unistd.h>

namespace vorlan::testing {

// The process ids of this process's children that have ended and are not reaped.
inline QStringList ZombieChildren() {
    QStringList zombies;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        entry.toInt(&number);
        if (!number) continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(stat.readAll());
        // pid (name) state ppid ...: the name may hold blanks and parentheses.
        const QStringList fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] == "Z" && fields[1] == self) zombies << entry;
    }
    return zombies;
}

// True while `pid` runs (it exists and has not ended).
inline bool Running(int pid) {
    QFile stat("/proc/" + QString::number(pid) + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QString text = QString::fromUtf8(stat.readAll());
    return !text.mid(text.lastIndexOf(')') + 2).startsWith('Z');
}

} // namespace vorlan::testing

// Waits until every child the console started was reaped, then checks that no
// child of this process is a zombie.
#define VERIFY_ALL_REAPED()                                                                                            \
    do {                                                                                                               \
        QTRY_COMPARE_WITH_TIMEOUT(vorlan::UnreapedChildren(), 0, 20000);                                               \
        QCOMPARE(vorlan::testing::ZombieChildren(), QStringList());                                                    \
    } while (false)
