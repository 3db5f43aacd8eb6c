// Which listed program a running process runs: where a listed path leads is judged as it stands
// when the programs are given, so that a link moved onto a shell lets out no shell.
#include "listed_programs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

namespace {

using namespace ProgramExemption;

// A process of the test's own, ended with the object.
class Running {
public:
    Running(const QString& program, const QStringList& arguments)
    {
        m_process.start(program, arguments);
        m_started = m_process.waitForStarted();
    }
    ~Running()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    bool started() const { return m_started; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    bool m_started = false;
};

TEST(ListedPrograms, ALinkMovedOntoAShellMatchesNoRunningShell)
{
    const auto shell = QStandardPaths::findExecutable(QStringLiteral("sh"));
    const auto sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(shell.isEmpty() || sleep.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(QDir(dir.path()).canonicalPath());
    const auto tool = root.filePath(QStringLiteral("Tool/tool"));
    ASSERT_TRUE(root.mkpath(QStringLiteral("Tool")) && QFile::copy(sleep, tool));
    const auto listed = root.filePath(QStringLiteral("listed"));
    ASSERT_TRUE(QFile::link(tool, listed));
    const Program program{listed, quint32(::getuid())};

    const Running runningTool(tool, {QStringLiteral("600")});
    // A shell that stays a shell: it has more to run after its child.
    const Running runningShell(shell, {QStringLiteral("-c"), QStringLiteral("sleep 600; :")});
    ASSERT_TRUE(runningTool.started() && runningShell.started());

    {
        const ListedPrograms programs({program});
        const auto* found = programs.programOf(runningTool.pid());
        ASSERT_NE(found, nullptr) << "the link leads to the tool";
        EXPECT_EQ(found->path, listed);
        EXPECT_EQ(programs.programOf(runningShell.pid()), nullptr);
    }

    // Moved onto the shell, as a link is replaced: made beside it and renamed over it.
    ASSERT_TRUE(QFile::link(shell, listed + QStringLiteral(".new")));
    ASSERT_EQ(std::rename(QFile::encodeName(listed + QStringLiteral(".new")).constData(),
                          QFile::encodeName(listed).constData()),
              0);
    ASSERT_EQ(QFileInfo(listed).canonicalFilePath(), QFileInfo(shell).canonicalFilePath());
    const ListedPrograms programs({program});
    EXPECT_EQ(programs.programOf(runningShell.pid()), nullptr) << "a shell would let out all it runs";
    EXPECT_EQ(programs.programOf(runningTool.pid()), nullptr) << "the link no longer leads to the tool";
}

} // namespace
