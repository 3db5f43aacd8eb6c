#include "folder_secret_store.h"

#include <QFile>
#include <QSaveFile>

FolderSecretStore::FolderSecretStore(QString folder)
    : m_folder(std::move(folder))
{
}

bool FolderSecretStore::save(const QString& service, const QString& account, const QString& secret)
{
    QSaveFile file(itemPath(service, account));
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const auto bytes = secret.toUtf8();
    return file.write(bytes) == bytes.size() && file.commit();
}

std::optional<QString> FolderSecretStore::read(const QString& service, const QString& account)
{
    QFile file(itemPath(service, account));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

bool FolderSecretStore::remove(const QString& service, const QString& account)
{
    return QFile::remove(itemPath(service, account));
}

QString FolderSecretStore::itemPath(const QString& service, const QString& account) const
{
    // Each name in hexadecimal: whatever characters it holds, the item is one file of the folder,
    // and no two pairs of names share it.
    return m_folder + QLatin1Char('/') + QString::fromLatin1(service.toUtf8().toHex()) + QLatin1Char('.')
        + QString::fromLatin1(account.toUtf8().toHex());
}
