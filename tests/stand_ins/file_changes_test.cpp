// What the pfctl stand-in's program watcher takes for news: a change to the state's file, or to a
// name on the way of a listed path, and reports the kernel lost.
#include "file_changes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Puts a link in place of `name` at once, as an upgrade moves a "current" link: made beside it
// and renamed over it.
bool moveLink(const QString& name, const QString& target)
{
    const QString made = name + QStringLiteral(".new");
    return QFile::link(target, made)
        && std::rename(QFile::encodeName(made).constData(), QFile::encodeName(name).constData()) == 0;
}

// An upgrade installs a new version beside the old one, which stays, and moves the listed link
// onto it: the watcher hears of it at once, without waiting for the state's file to change, and
// follows the new way from then on.
TEST(FileChanges, AListedLinkMovedOntoAnotherVersionIsNewsAtOnceAndFollowedFromThen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(QDir(dir.path()).canonicalPath());
    const auto at = [&](const char* name) { return root.filePath(QString::fromUtf8(name)); };
    ASSERT_TRUE(root.mkpath(QStringLiteral("state")) && root.mkpath(QStringLiteral("tool/app-1.0/bin")));
    ASSERT_TRUE(writeFile(at("state/pf.state"), "{}"));
    ASSERT_TRUE(writeFile(at("tool/app-1.0/bin/tool"), "\177ELF 1.0"));
    ASSERT_TRUE(QFile::link(QStringLiteral("app-1.0"), at("tool/current")));
    QString why;
    const auto changes = FileChanges::watch(at("state/pf.state"), &why);
    ASSERT_TRUE(changes) << why.toStdString();
    changes->follow({at("tool/current/bin/tool")});
    EXPECT_FALSE(changes->changed()) << "nothing has changed yet";

    ASSERT_TRUE(root.mkpath(QStringLiteral("tool/app-2.0/bin")));
    ASSERT_TRUE(writeFile(at("tool/app-2.0/bin/tool"), "\177ELF 2.0"));
    EXPECT_FALSE(changes->changed()) << "a version installed beside the listed one changes nothing it leads to";

    ASSERT_TRUE(moveLink(at("tool/current"), QStringLiteral("app-2.0")));
    EXPECT_TRUE(changes->changed()) << "the listed link now leads to another file";

    // The watcher looks again, and follows where the link leads now.
    changes->follow({at("tool/current/bin/tool")});
    ASSERT_TRUE(writeFile(at("tool/app-1.0/bin/tool"), "\177ELF 1.0.1"));
    EXPECT_FALSE(changes->changed()) << "the old version is no longer on the way";
    ASSERT_TRUE(writeFile(at("tool/app-2.0/bin/tool"), "\177ELF 2.0.1"));
    EXPECT_TRUE(changes->changed()) << "the new version is";
}

// The kernel keeps so many events for the watcher; past that it drops the rest and says so. What
// was dropped may have been any change: the watcher takes the loss for news.
TEST(FileChanges, EventsTheKernelDroppedAreNews)
{
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
    bool ok = false;
    const auto queued = limit.readAll().trimmed().toLongLong(&ok);
    ASSERT_TRUE(ok && queued > 64);
    if (queued > (1 << 22))
        GTEST_SKIP() << "the kernel keeps " << queued << " events: too many to fill here";

    const struct {
        const char* what;
        // Renames in the state's folder of names of no interest, two events each.
        qint64 renames;
        bool news;
    } cases[] = {
        {"as many events as the kernel keeps, less a few", queued / 2 - 16, false},
        {"more than it keeps", queued / 2 + 16, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QDir folder(dir.path());
        ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("pf.state")), "{}"));
        ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("a")), "x"));
        QString why;
        const auto changes = FileChanges::watch(folder.filePath(QStringLiteral("pf.state")), &why);
        ASSERT_TRUE(changes) << why.toStdString();
        const QByteArray a = QFile::encodeName(folder.filePath(QStringLiteral("a")));
        const QByteArray b = QFile::encodeName(folder.filePath(QStringLiteral("b")));
        for (qint64 i = 0; i < c.renames; ++i)
            ASSERT_EQ(
                std::rename(i % 2 == 0 ? a.constData() : b.constData(), i % 2 == 0 ? b.constData() : a.constData()), 0);
        EXPECT_EQ(changes->changed(), c.news);
    }
}

} // namespace
