// Process checks shared by the workbench tests.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <clocale>
#include <cstring>
#include <pwd.h>
#include <sys/types.h>

#include "zq/Files.h"

namespace zq_test {

// Whether the process runs (a zombie has ended).
inline bool running(qint64 pid) {
    QFile stat("/proc/" + QString::number(pid) + "/stat");
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.readAll();
    const int end = text.lastIndexOf(')');
    return end > 0 && text.size() > end + 2 && text[end + 2] != 'Z';
}

// A user as the programs name one: by name, or by number when the system
// knows no name for it (a machine may name the tests' users, e.g. u4242).
inline QString userLabel(uid_t uid) { return Zq::userName(uid); }

// The system's text for an error code as a program started with the test's
// environment prints it (in the locale that the environment names, whatever
// the test process's own); "C" for a program that keeps the C locale (quorix).
inline QString systemText(int code, const char *locale = "") {
    const locale_t named = newlocale(LC_ALL_MASK, locale, static_cast<locale_t>(nullptr));
    const QString text = QString::fromLocal8Bit(named != nullptr ? strerror_l(code, named) : strerror(code));
    if (named != nullptr) {
        freelocale(named);
    }
    return text;
}

// The system's name of a signal, in that locale too.
inline QString signalText(int sig) {
    const locale_t named = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    const locale_t before = named != nullptr ? uselocale(named) : nullptr;
    const QString text = QString::fromLocal8Bit(strsignal(sig));
    if (named != nullptr) {
        uselocale(before);
        freelocale(named);
    }
    return text;
}

}  // namespace zq_test
