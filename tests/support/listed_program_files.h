#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

// Files for the programs tests list to bypass the tunnel: the exemption leaves out an entry whose
// file is missing, so a listed program must be there. They lie in one folder that lasts as long as
// the test program does.
namespace ListedProgramFiles {

// The folder, made on first use.
inline const QTemporaryDir& folder()
{
    static const QTemporaryDir programs;
    return programs;
}

// A program file (not a script) at the name below the folder, its folders made, or a folder of
// its own for a name that ends in "/"; its path, or an empty text where it could not be made.
inline QString installed(const QString& name)
{
    const auto path = QDir(folder().path()).filePath(name);
    if (name.isEmpty() || name.endsWith(QLatin1Char('/')))
        return QDir().mkpath(path) ? path : QString();
    if (QFileInfo::exists(path))
        return path;
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly) || file.write("\x7f" "ELF") != 4)
        return {};
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner) ? path : QString();
}

} // namespace ListedProgramFiles
