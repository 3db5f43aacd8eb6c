#pragma once

// How the pfctl stand-in lets single programs out past a block: the kernel cannot match a packet
// by the program that sent it, but nftables can match the control group (cgroup v2) of the
// sending socket. A process that starts a listed program is moved into that program's own control
// group below ours, which the program's rule in the table passes, and no other rule; every
// process it starts from then on, at any depth and however it is started, the kernel creates in
// that group too, so a listed program's children go out with it without anyone having to catch
// them. A socket stays in the group it was made in: one the listed program makes before the
// watcher has moved it stays blocked, and once the program no longer counts (taken off the list,
// or refused as its file stands at a load), its rule goes and its group with it, so the sockets it
// made while listed get nothing new out either.
#include <QCryptographicHash>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ProgramExemption {

// Processes that run, as the user `user`, the file `path` leads to now or a file below the folder
// it leads to: the file itself, as root sees it there, not merely something shown under that name.
struct Program {
    QString path;
    quint32 user = 0;
};

// Our control group for one stand-in state.
struct Group {
    // Its directory in the cgroup v2 hierarchy.
    QString directory;
    // As nftables names it: below /sys/fs/cgroup, and its depth in the hierarchy.
    QString nftPath;
    int level = 0;
    // Where the hierarchy is mounted.
    QString mountPoint;
    // Where the group each moved process came from is kept.
    QString originsFile;
};

// The group for a state directory, where this machine offers a cgroup v2 hierarchy below
// /sys/fs/cgroup (where nftables looks); otherwise nullopt with the reason in *why.
std::optional<Group> groupFor(const QString& stateDirectory, QString* why);
// Makes the group's directory and the sub-groups of the programs, which the table names: a rule
// can only name a group that exists. False with the reason in *error.
bool create(const Group& group, const QList<Program>& programs, QString* error);

// The sub-group of a program's processes, a name below the group: the same for paths spelt
// differently ("/opt/app/", "/opt//app").
inline QString subGroupOf(const Program& program)
{
    const QString key = QString::number(program.user) + QLatin1Char(':') + QDir::cleanPath(program.path);
    return QStringLiteral("program-")
        + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

// The sub-group of a program's processes as nftables names it, which only the program's rule
// matches.
struct SocketGroup {
    QString nftPath;
    int level = 0;
};
inline SocketGroup socketGroupOf(const Group& group, const Program& program)
{
    return {group.nftPath + QLatin1Char('/') + subGroupOf(program), group.level + 1};
}

// The watcher. It asks for the programs in effect under the lock that `locked` takes around its
// call, and again whenever `stateFile`, where they are kept, changes or a name on the way of a
// program's path changes (a link moved, a file replaced); each time it moves every
// process of theirs (and what those started) into its program's sub-group, and sends back the
// processes of programs no longer listed. Meanwhile it moves in each process that the kernel reports starting
// one of the programs, and looks at every process again where reports were lost; where the
// kernel does not report, it looks at every process every round. It never moves a process out
// while its program is listed. Once no programs remain, it releases the group, calls `stepAside`
// (still under the lock) and returns.
void watch(const Group& group, const std::function<void(const std::function<void()>&)>& locked,
           const std::function<QList<Program>()>& programsInEffect, const QString& stateFile,
           const std::function<void()>& stepAside);

class ProcessPlacement;

// One look of the watcher: reads the programs in effect under the lock and places every process,
// or, when none remain, releases the group and calls `stepAside`; whether it ended so. Where the
// programs' paths lead is watched (given `follow`) before it is looked up, so that a link that
// moves between the two is news. `betweenWatchAndLookUp`, where given, runs between the two steps
// (a test moves a link there).
bool placeAllOrEnd(ProcessPlacement& placement, const Group& group,
                   const std::function<void(const std::function<void()>&)>& locked,
                   const std::function<QList<Program>()>& programsInEffect, const std::function<void()>& stepAside,
                   const std::function<void(const QStringList& paths)>& follow = {},
                   const std::function<void()>& betweenWatchAndLookUp = {});

} // namespace ProgramExemption
