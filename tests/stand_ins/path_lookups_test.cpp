// The names the pfctl stand-in's program watcher watches to follow a listed path: every name the
// kernel looks up on the way, links followed, so that a link an upgrade moves is among them.
#include "path_lookups.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using PathLookups::Lookup;

// lookupsOf must give the walk from "/" down to the test's folder first (toRoot), then each folder
// and name looked up on the rest of the way, in order.
TEST(PathLookups, EveryNameOnTheWayIsLookedUpAndLinksAreFollowed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Resolved already: the walk starts from the folder as the kernel names it.
    const QString root = QDir(dir.path()).canonicalPath();
    const auto at = [&](const QString& name) -> QString { return root + QLatin1Char('/') + name; };
    ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("tool/app-2.0/bin"))));
    QFile program(at(QStringLiteral("tool/app-2.0/bin/tool")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    const auto link = [&](const char* target, const QString& name) {
        return ::symlink(target, QFile::encodeName(at(name)).constData()) == 0;
    };
    ASSERT_TRUE(link("app-2.0", QStringLiteral("tool/current")));
    // The target is absolute and passes through "current", so the walk starts again at "/" after
    // "alternative": toRoot shows up a second time in the middle of that case's list.
    ASSERT_TRUE(link(QFile::encodeName(at(QStringLiteral("tool/current/bin/tool"))).constData(),
                     QStringLiteral("alternative")));
    // These two links lead to each other, so following either one never reaches a file.
    ASSERT_TRUE(link("loop b", QStringLiteral("loop a")));
    ASSERT_TRUE(link("loop a", QStringLiteral("loop b")));

    // The names down to the dir's own folder, as every walk starts.
    QList<Lookup> toRoot;
    QString folder = QStringLiteral("/");
    // For a root of "/tmp/x" this gives ("/", "tmp") and then ("/tmp", "x"); the check on "/"
    // keeps the next folder from starting with "//".
    for (const auto& name : root.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        toRoot.append({folder, name});
        folder = (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') + name;
    }
    const Lookup tool{root, QStringLiteral("tool")};
    const Lookup current{at(QStringLiteral("tool")), QStringLiteral("current")};
    const Lookup version{at(QStringLiteral("tool")), QStringLiteral("app-2.0")};
    const Lookup bin{at(QStringLiteral("tool/app-2.0")), QStringLiteral("bin")};
    const Lookup file{at(QStringLiteral("tool/app-2.0/bin")), QStringLiteral("tool")};
    // In these cases "." adds no lookup, while ".." goes back to "tool" and looks up "current"
    // again. The walk stops at the first name that is missing ("lib"), and it stops below a plain
    // file, so "more" is never looked up.
    const struct {
        const char* what;
        QString path;
        QList<Lookup> after;
    } cases[] = {
        {"a file", at(QStringLiteral("tool/app-2.0/bin/tool")), {tool, version, bin, file}},
        {"through a relative link", at(QStringLiteral("tool/current/bin/tool")), {tool, current, version, bin, file}},
        {"through an absolute link to a path through a link",
         at(QStringLiteral("alternative")),
         QList<Lookup>{{root, QStringLiteral("alternative")}} + toRoot + QList<Lookup>{tool, current, version, bin, file}},
        {"up and down again", at(QStringLiteral("tool/./current/../current/bin/tool")),
         {tool, current, version, current, version, bin, file}},
        {"to a name that is not there", at(QStringLiteral("tool/current/lib/tool")),
         {tool, current, version, {at(QStringLiteral("tool/app-2.0")), QStringLiteral("lib")}}},
        {"below a file", at(QStringLiteral("tool/app-2.0/bin/tool/more")), {tool, version, bin, file}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PathLookups::lookupsOf(c.path), toRoot + c.after);
    }
    const auto looping = PathLookups::lookupsOf(at(QStringLiteral("loop a")));
    // The loop only has to end; the bound allows up to 42 lookups past the root.
    EXPECT_LE(looping.size(), toRoot.size() + 42) << "a loop of links ends as the kernel's does";
    // A relative path has no folder to start from, so it gives no lookups.
    EXPECT_TRUE(PathLookups::lookupsOf(QStringLiteral("relative/path")).isEmpty());
}

} // namespace
