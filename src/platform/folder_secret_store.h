#pragma once

#include "secret_store.h"

// Secrets kept as files of a folder private to the user, in place of the desktop's keychain: for a
// run whose secrets must stay in its own throwaway folders (the demo). One file an item.
class FolderSecretStore final : public SecretStore {
public:
    // The folder must exist.
    explicit FolderSecretStore(QString folder);

    bool save(const QString& service, const QString& account, const QString& secret) override;
    std::optional<QString> read(const QString& service, const QString& account) override;
    bool remove(const QString& service, const QString& account) override;

private:
    QString itemPath(const QString& service, const QString& account) const;

    QString m_folder;
};
