// The control group of the listed programs: a sub-group for each, the way back of each process
// moved in, and the walk up a process's forebears.
#include "exemption_group.h"
#include "group_in_a_folder.h"
#include "program_exemption.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace ProgramExemption;

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const Program kLetOut{QStringLiteral("/opt/Let Out/letout"), 1000};
// Where a process moved in came from.
const QString kOrigin = QStringLiteral("/user.slice/app.scope");

// A program is added while another is let out: the group is there, with the other's processes in
// its sub-group. The rule of the added one names a sub-group of its own, which must exist for the
// table to load, and the other's keeps its processes.
TEST(ExemptionGroup, AProgramAddedWhileAnotherIsLetOutGetsASubGroupOfItsOwn)
{
    struct Case {
        const char* what;
        Program added;
    };
    const Case cases[] = {
        {"another program", {QStringLiteral("/opt/Added/added"), 1000}},
        {"the same program of another user", {kLetOut.path, 1001}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GroupInAFolder folder({kLetOut});
        ASSERT_EQ(folder.problem(), "");
        const auto& group = folder.group();
        const auto letOutDirectory = subGroupDirectory(group, subGroupOf(kLetOut));
        ASSERT_TRUE(moveIn(group, subGroupOf(kLetOut), 4242, kOrigin));

        QString error;
        ASSERT_TRUE(create(group, {kLetOut, c.added}, &error)) << error.toStdString();
        EXPECT_EQ(sorted(subGroups(group)), sorted({subGroupOf(kLetOut), subGroupOf(c.added)}));
        EXPECT_EQ(membersOf(letOutDirectory), QList<qint64>{4242}) << "the program let out keeps its processes";
    }
}

// Whoever releases the group sends each process back where the file of origins says it came
// from: a process whose line cannot be written there is not moved in at all.
TEST(ExemptionGroup, AProcessIsMovedInOnlyOnceItsWayBackIsNoted)
{
    struct Case {
        const char* what;
        // Makes the file of origins unwritable, or nothing.
        std::function<bool(const QString& originsFile)> spoil;
        bool moved;
    };
    const Case cases[] = {
        {"the file of origins can be written", [](const QString&) { return true; }, true},
        {"the state's folder is gone",
         [](const QString& originsFile) { return QDir(QFileInfo(originsFile).path()).removeRecursively(); }, false},
        {"a folder stands in its place", [](const QString& originsFile) { return QDir().mkdir(originsFile); }, false},
        {"a link stands in its place",
         [](const QString& originsFile) {
             return QFile::link(QFileInfo(originsFile).path() + QStringLiteral("/elsewhere"), originsFile);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GroupInAFolder folder({kLetOut});
        ASSERT_EQ(folder.problem(), "");
        const auto& group = folder.group();
        ASSERT_TRUE(c.spoil(group.originsFile));

        EXPECT_EQ(moveIn(group, subGroupOf(kLetOut), 4242, kOrigin), c.moved);
        const auto members = membersOf(subGroupDirectory(group, subGroupOf(kLetOut)));
        EXPECT_EQ(members, c.moved ? QList<qint64>{4242} : QList<qint64>());
        if (c.moved) {
            EXPECT_EQ(contentOf(group.originsFile), "4242 " + kOrigin.toUtf8() + '\n');
        }
    }
}

// The walk up a process's forebears, each told by a table of parents (a process missing from it
// is gone, its parent 0).
TEST(ExemptionGroup, TheNearestWantedForebearIsFoundWithEachProcessLookedAtOnce)
{
    struct Case {
        const char* what;
        QHash<qint64, qint64> parents;
        QSet<qint64> wanted;
        qint64 found;
    };
    const Case cases[] = {
        {"the process itself", {{30, 20}, {20, 1}}, {30, 20}, 30},
        {"the nearest of its forebears", {{30, 20}, {20, 10}, {10, 1}}, {20, 10}, 20},
        {"none below the first process", {{30, 20}, {20, 1}}, {1}, 0},
        {"a parent that is gone", {{30, 20}}, {10}, 0},
        {"a loop of parents", {{30, 20}, {20, 10}, {10, 20}}, {5}, 0},
        {"a process that is its own parent", {{30, 30}}, {5}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int looks = 0;
        const auto parent = [&](qint64 pid) {
            ++looks;
            // Ends a walk that would not end by itself, so that it is counted instead.
            return looks > 1000 ? 0 : c.parents.value(pid);
        };
        EXPECT_EQ(nearestForebear(30, parent, [&](qint64 pid) { return c.wanted.contains(pid); }), c.found);
        QSet<qint64> processes;
        for (auto it = c.parents.cbegin(); it != c.parents.cend(); ++it)
            processes << it.key() << it.value();
        EXPECT_LE(looks, processes.size()) << "each process's parent is read once at most";
    }
}

} // namespace
