// Process checks shared by the workbench tests.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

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

}  // namespace zq_test
