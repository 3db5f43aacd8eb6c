// Where the watcher puts processes as the kernel reports them: a process that starts a listed
// program is moved into its sub-group, and so is what it forked before that move, however the
// reports of those forks fall into batches.
#include "exemption_group.h"
#include "group_in_a_folder.h"
#include "process_placement.h"
#include "program_exemption.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <memory>
#include <ostream>

namespace {

using namespace ProgramExemption;
using Kind = ProcessEvents::Event::Kind;

// The processes of a case, by their part: the reports name them, and the listed one runs the
// listed program. The others run another one; their parents are only what the reports say.
enum Part { listed, child, grandchild, stranger, parts };

// Processes of the test's own for each part, ended with the object, each by its own handle.
class Processes {
public:
    explicit Processes(const QString& listedProgram)
    {
        for (int part = 0; part < parts; ++part) {
            auto& process = m_processes[part];
            process = std::make_unique<QProcess>();
            process->start(part == listed ? listedProgram : QStringLiteral("sleep"), {QStringLiteral("600")});
            m_started = process->waitForStarted() && m_started;
        }
    }
    ~Processes()
    {
        for (auto& process : m_processes) {
            process->kill();
            process->waitForFinished();
        }
    }
    Processes(const Processes&) = delete;
    Processes& operator=(const Processes&) = delete;

    bool started() const { return m_started; }
    qint64 pid(Part part) const { return m_processes[part]->processId(); }

private:
    std::array<std::unique_ptr<QProcess>, parts> m_processes;
    bool m_started = true;
};

struct Report {
    Kind kind;
    Part pid;
    // Forked: the parent the report names.
    Part parent = stranger;
};

// The reports of one take, and whether it drained what waited.
struct Take {
    QList<Report> reports;
    bool drained = true;
};

struct Moved {
    Part part;
    bool follower;
    bool operator==(const Moved&) const = default;
};

// The processes whose way back was noted, in the order they were moved in.
QList<qint64> notedOf(const Group& group)
{
    QFile origins(group.originsFile);
    QList<qint64> pids;
    if (origins.open(QIODevice::ReadOnly))
        for (const auto& line : origins.readAll().split('\n'))
            if (!line.isEmpty())
                pids.append(line.split(' ').value(0).toLongLong());
    return pids;
}

void PrintTo(const Moved& moved, std::ostream* out)
{
    static const char* const names[] = {"listed", "child", "grandchild", "stranger"};
    *out << names[moved.part] << (moved.follower ? " (follower)" : "");
}

TEST(ProcessPlacement, WhatAListedProgramForkedBeforeItsMoveFollowsItWhicheverBatchReportsIt)
{
    QTemporaryDir programs;
    const auto listedProgram = programs.filePath(QStringLiteral("Listed Tool/listedtool"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(listedProgram).path()));
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), listedProgram));
    const Program program{QFileInfo(listedProgram).canonicalFilePath(), quint32(::getuid())};
    if (groupOf(::getpid()).isEmpty())
        GTEST_SKIP() << "no cgroup v2 hierarchy tells this process's group";

    struct Case {
        const char* what;
        QList<Take> takes;
        QList<Moved> moved;
    };
    const Case cases[] = {
        {"its forks reported with its start",
         {{{{Kind::changed, listed}, {Kind::forked, child, listed}, {Kind::forked, grandchild, child}}}},
         {{listed, false}, {child, true}, {grandchild, true}}},
        {"its forks reported in the next take, the take of its start having drained all",
         {{{{Kind::changed, listed}}}, {{{Kind::forked, child, listed}, {Kind::forked, grandchild, child}}}},
         {{listed, false}, {child, true}, {grandchild, true}}},
        {"its forks reported in the next take, more having waited after its start",
         {{{{Kind::changed, listed}}, false}, {{{Kind::forked, child, listed}}}},
         {{listed, false}, {child, true}}},
        {"each generation reported in a take of its own",
         {{{{Kind::changed, listed}}}, {{{Kind::forked, child, listed}}}, {{{Kind::forked, grandchild, child}}}},
         {{listed, false}, {child, true}, {grandchild, true}}},
        {"a fork by a process never moved in",
         {{{{Kind::changed, listed}}}, {{{Kind::forked, child, stranger}}}},
         {{listed, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Processes processes(listedProgram);
        ASSERT_TRUE(processes.started());
        const GroupInAFolder folder({program});
        ASSERT_EQ(folder.problem(), "");
        ProcessPlacement placement(folder.group());
        placement.setPrograms({program});

        QList<Moved> moved;
        QList<qint64> movedPids;
        for (const auto& take : c.takes) {
            QList<ProcessEvents::Event> events;
            for (const auto& report : take.reports)
                events.append({report.kind, processes.pid(report.pid), processes.pid(report.parent)});
            const auto moves = placement.follow(events);
            for (const auto& move : moves) {
                EXPECT_EQ(move.subGroup, subGroupOf(program));
                for (int part = 0; part < parts; ++part)
                    if (processes.pid(Part(part)) == move.pid)
                        moved.append({Part(part), move.follower});
                movedPids.append(move.pid);
            }
            placement.carryOut(moves, take.drained);
        }
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(notedOf(folder.group()), movedPids) << "each move was carried out";
    }
}

} // namespace
