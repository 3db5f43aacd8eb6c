// One look of the pfctl stand-in's program watcher: where the listed paths lead is watched before
// it is looked up, so that a link moved between the two is news, not a look at the old file that
// nothing corrects.
#include "file_changes.h"
#include "group_in_a_folder.h"
#include "process_placement.h"
#include "program_exemption.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

using namespace ProgramExemption;

TEST(ProgramWatcher, AListedLinkMovedBetweenTheWatchAndTheLookUpIsNews)
{
    const auto sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(sleep.isEmpty());
    const struct {
        const char* what;
        // Done between the watch and the look-up.
        std::function<bool(const QDir& root)> meanwhile;
        bool news;
    } cases[] = {
        {"nothing moves", [](const QDir&) { return true; }, false},
        {"the listed link moves onto another version",
         [](const QDir& root) {
             const QByteArray link = QFile::encodeName(root.filePath(QStringLiteral("tool/current")));
             const QByteArray made = link + ".new";
             return QFile::link(QStringLiteral("app-2.0"), QFile::decodeName(made))
                 && std::rename(made.constData(), link.constData()) == 0;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QDir root(QDir(dir.path()).canonicalPath());
        for (const char* version : {"app-1.0", "app-2.0"}) {
            const auto bin = QStringLiteral("tool/%1/bin").arg(QLatin1String(version));
            ASSERT_TRUE(root.mkpath(bin) && QFile::copy(sleep, root.filePath(bin + QStringLiteral("/tool"))));
        }
        ASSERT_TRUE(QFile::link(QStringLiteral("app-1.0"), root.filePath(QStringLiteral("tool/current"))));
        ASSERT_TRUE(root.mkpath(QStringLiteral("state")));
        QFile state(root.filePath(QStringLiteral("state/pf.state")));
        ASSERT_TRUE(state.open(QIODevice::WriteOnly));
        state.close();
        const Program program{root.filePath(QStringLiteral("tool/current/bin/tool")), quint32(::getuid())};
        const GroupInAFolder folder({program});
        ASSERT_EQ(folder.problem(), "");
        QString why;
        // The watcher's first look: so far only the state's file is watched.
        const auto changes = FileChanges::watch(state.fileName(), &why);
        ASSERT_TRUE(changes) << why.toStdString();
        ProcessPlacement placement(folder.group());
        bool moved = false;

        const bool ended = placeAllOrEnd(
            placement, folder.group(), [](const std::function<void()>& work) { work(); },
            [&] { return QList<Program>{program}; }, [] {}, [&](const QStringList& paths) { changes->follow(paths); },
            [&] { moved = c.meanwhile(root); });
        ASSERT_TRUE(moved);
        EXPECT_FALSE(ended);
        EXPECT_EQ(changes->changed(), c.news);
    }
}

} // namespace
