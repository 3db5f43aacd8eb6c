#include "../boot_session.h"

#include <QFile>

namespace BootSession {

QString current()
{
    // The kernel's own, made anew at each boot.
    static const QString id = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
    }();
    return id;
}

} // namespace BootSession
