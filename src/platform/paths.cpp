#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {
QString fromEnv(const char* name) { return qEnvironmentVariable(name); }

QString ensureDir(const QString& path, bool privateToUser)
{
    QDir().mkpath(path);
    if (privateToUser)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}
// Whether the path is a folder of this user's own, no link (one that another user cannot have made
// or moved there to read what is put into it), whose mode grants none of `forbidden`.
bool isOwnFolder(const QString& path, mode_t forbidden = 0)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && status.st_uid == ::getuid() && (status.st_mode & forbidden) == 0;
}

// Without the proxy core nothing connects; say where it was looked for, once.
QString warnOnceWhenMissing(const QString& resources)
{
    static const bool warned = [&] {
        if (QFileInfo(resources + QStringLiteral("/xray")).isExecutable())
            return false;
        qWarning("[Paths] No resources in %s: the proxy core is missing", qPrintable(resources));
        return true;
    }();
    Q_UNUSED(warned);
    return resources;
}
} // namespace

namespace Paths {

QString configDir()
{
    if (const auto dir = fromEnv("VELMORAND_CONFIG_DIR"); !dir.isEmpty())
        return ensureDir(dir, true);
    return ensureDir(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/velmorand"), true);
}

QString stateDir()
{
    if (const auto dir = fromEnv("VELMORAND_STATE_DIR"); !dir.isEmpty())
        return ensureDir(dir, true);
    auto base = fromEnv("XDG_STATE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return ensureDir(base + QStringLiteral("/velmorand"), true);
}

QString autostartDir()
{
    if (const auto dir = fromEnv("VELMORAND_AUTOSTART_DIR"); !dir.isEmpty())
        return dir;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString secretsDir()
{
    const auto dir = QDir::cleanPath(fromEnv("VELMORAND_SECRETS_DIR"));
    if (dir.isEmpty())
        return dir;
    // A folder not there yet is made for the user alone; one that is there is taken only as it
    // stands, never opened up or closed down.
    if (!QFileInfo::exists(dir) && !QFileInfo(dir).isSymLink() && QDir().mkpath(QFileInfo(dir).absolutePath()))
        ::mkdir(QFile::encodeName(dir).constData(), S_IRWXU);
    // Nothing can be planted in it under an item's name: no other user can write it.
    if (isOwnFolder(dir, S_IWGRP | S_IWOTH))
        return dir;
    qWarning("[Paths] VELMORAND_SECRETS_DIR %s is not a folder of this user's own that only this user can write: "
             "the desktop's keyring keeps the secrets",
             qPrintable(dir));
    return {};
}

QString privateRuntimeDir()
{
    const auto runtime = fromEnv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return ensureDir(runtime + QStringLiteral("/velmorand"), true);
    // Without a runtime directory: a per-user directory in /tmp, trusted only when it is ours and
    // no link, so that another user cannot pre-create it to read what we put there.
    const QString path = QDir::tempPath() + QStringLiteral("/velmorand-") + QString::number(::getuid());
    if ((QFileInfo::exists(path) || QFileInfo(path).isSymLink()) && !isOwnFolder(path))
        qFatal("[Paths] %s is not a private directory of this user", qPrintable(path));
    return ensureDir(path, true);
}

QString resourcesDir()
{
    if (const auto dir = fromEnv("VELMORAND_RESOURCES_DIR"); !dir.isEmpty())
        return dir;
    return bundledResourcesDir();
}

QString bundledResourcesDir()
{
    // The build tree keeps them next to the program; an installed program finds them where the
    // install rules put them relative to it, wherever the prefix is.
    const QDir programDir(QCoreApplication::applicationDirPath());
    if (QFileInfo buildTree(programDir.filePath(QStringLiteral("resources"))); buildTree.isDir())
        return buildTree.filePath();
    return warnOnceWhenMissing(QDir::cleanPath(programDir.filePath(QStringLiteral(VELMORAND_INSTALLED_RESOURCES))));
}

} // namespace Paths
