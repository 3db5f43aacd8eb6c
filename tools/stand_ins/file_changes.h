#pragma once

// Tells when a file may have changed: written, replaced, renamed or removed, or its folder
// removed or renamed (inotify on the folder, which sees a file replaced by a rename). It can also
// follow paths: every name looked up to reach them (see path_lookups.h), so that a link on their
// way that moves is seen as well.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class FileChanges {
public:
    // Watching, or nullptr with the reason in *why.
    static std::unique_ptr<FileChanges> watch(const QString& file, QString* why);
    ~FileChanges();
    FileChanges(const FileChanges&) = delete;
    FileChanges& operator=(const FileChanges&) = delete;

    // Watches, beside the file, every name looked up to reach the paths as they lead now, in
    // place of the paths followed before. A folder that cannot be watched is left out.
    void follow(const QStringList& paths);
    // Readable when news waits.
    int descriptor() const { return m_inotify; }
    // Whether the file, or where a followed path leads, may have changed since the last call;
    // takes the news without waiting.
    bool changed();

private:
    // Folder to the names of interest in it.
    using Names = QHash<QString, QSet<QByteArray>>;

    FileChanges(int inotify, QString folder, QByteArray name);
    // Watches exactly these names, dropping the watches of folders no longer among them.
    void watchOnly(const Names& names);

    const int m_inotify;
    const QString m_folder;
    const QByteArray m_name;
    // Each watch to the names of interest in its folder.
    QHash<int, QSet<QByteArray>> m_watches;
};
