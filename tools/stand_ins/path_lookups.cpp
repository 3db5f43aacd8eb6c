#include "path_lookups.h"

#include <QFile>
#include <QStringList>

#include <sys/stat.h>

#include <climits>
#include <unistd.h>

namespace PathLookups {

namespace {

// As many links as the kernel follows on one path (its ELOOP limit).
constexpr int kLinksFollowed = 40;

QString joined(const QString& folder, const QString& name)
{
    return folder == QLatin1String("/") ? QString(folder + name) : QString(folder + QLatin1Char('/') + name);
}

QString parentOf(const QString& folder)
{
    const auto slash = folder.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
}

QStringList namesOf(const QString& path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

} // namespace

QList<Lookup> lookupsOf(const QString& path)
{
    QList<Lookup> lookups;
    if (!path.startsWith(QLatin1Char('/')))
        return lookups;
    QString folder = QStringLiteral("/");
    QStringList left = namesOf(path);
    int links = 0;
    while (!left.isEmpty()) {
        const auto name = left.takeFirst();
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            folder = parentOf(folder);
            continue;
        }
        lookups.append({folder, name});
        const auto at = QFile::encodeName(joined(folder, name));
        struct stat status {};
        if (::lstat(at.constData(), &status) != 0)
            break;
        if (S_ISLNK(status.st_mode)) {
            char target[PATH_MAX];
            const auto size = ::readlink(at.constData(), target, sizeof target);
            if (size <= 0 || size == ssize_t(sizeof target) || ++links > kLinksFollowed)
                break;
            const auto written = QFile::decodeName(QByteArray(target, size));
            if (written.startsWith(QLatin1Char('/')))
                folder = QStringLiteral("/");
            left = namesOf(written) + left;
            continue;
        }
        if (!left.isEmpty() && !S_ISDIR(status.st_mode))
            break;
        folder = joined(folder, name);
    }
    return lookups;
}

} // namespace PathLookups
