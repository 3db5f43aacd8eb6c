#include "file_changes.h"

#include "path_lookups.h"

#include <QFile>
#include <QFileInfo>

#include <sys/inotify.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// What touches the file itself, and what takes the folder away.
constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kFolderEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
// A followed path may lead elsewhere as soon as one of its names changes: a walk that saw it lead
// one way while a name was still unwatched is walked again, so many times at most.
constexpr int kWalks = 8;

int addWatch(int inotify, const QString& folder)
{
    return ::inotify_add_watch(inotify, QFile::encodeName(folder).constData(),
                               kFileEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
}

} // namespace

std::unique_ptr<FileChanges> FileChanges::watch(const QString& file, QString* why)
{
    const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify < 0) {
        *why = QStringLiteral("inotify: ") + QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    const QFileInfo info(file);
    std::unique_ptr<FileChanges> changes(
        new FileChanges(inotify, info.absolutePath(), QFile::encodeName(info.fileName())));
    changes->watchOnly({});
    if (changes->m_watches.isEmpty()) {
        *why = QStringLiteral("inotify: ") + QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    return changes;
}

FileChanges::FileChanges(int inotify, QString folder, QByteArray name)
    : m_inotify(inotify)
    , m_folder(std::move(folder))
    , m_name(std::move(name))
{
}

FileChanges::~FileChanges() { ::close(m_inotify); }

void FileChanges::follow(const QStringList& paths)
{
    const auto walk = [&paths] {
        QList<PathLookups::Lookup> lookups;
        for (const auto& path : paths)
            lookups += PathLookups::lookupsOf(path);
        return lookups;
    };
    auto lookups = walk();
    for (int walks = 1; walks <= kWalks; ++walks) {
        Names names;
        for (const auto& lookup : std::as_const(lookups))
            names[lookup.folder].insert(QFile::encodeName(lookup.name));
        watchOnly(names);
        // Watched from here on: a change after this walk is news.
        auto again = walk();
        if (again == lookups)
            return;
        lookups = std::move(again);
    }
}

void FileChanges::watchOnly(const Names& names)
{
    Names wanted = names;
    wanted[m_folder].insert(m_name);
    QHash<int, QSet<QByteArray>> watches;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        // The same folder reached by two names has one watch.
        if (const int watch = addWatch(m_inotify, it.key()); watch >= 0)
            watches[watch] += it.value();
    }
    for (auto it = m_watches.cbegin(); it != m_watches.cend(); ++it)
        if (!watches.contains(it.key()))
            ::inotify_rm_watch(m_inotify, it.key());
    m_watches = std::move(watches);
}

bool FileChanges::changed()
{
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const auto size = ::read(m_inotify, buffer, sizeof buffer);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            return changed;
        for (ssize_t offset = 0; offset < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            // Lost news may have been any.
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                changed = true;
                continue;
            }
            // A watch dropped since (its folder no longer on the way) tells nothing.
            const auto names = m_watches.constFind(event->wd);
            if (names == m_watches.cend())
                continue;
            if ((event->mask & kFolderEvents) != 0
                || ((event->mask & kFileEvents) != 0 && event->len > 0 && names->contains(QByteArray(event->name))))
                changed = true;
        }
    }
}
