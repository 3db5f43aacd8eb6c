#include "platform/linux/admin_command.h"
#include "platform/linux/autostart_entry.h"
#include "platform/linux/desktop_user_notifier.h"
#include "platform/linux/linux_admin_script_runner.h"
#include "platform/linux/root_trust.h"
#include "platform/linux/stand_ins.h"
#include "platform/login_item.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/secret_store.h"
#include "platform/user_notifier.h"
#include "support/captured_log.h"
#include "support/scoped_env.h"
#include "support/table_row.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <ios>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

void writeScript(const QString& path, const QByteArray& body)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A folder of root's own below /run, which only root can change, for the test's life; or, for a
// test that is not root, one of its own user.
class ToolFolder {
public:
    ToolFolder()
    {
        QByteArray pattern = "/run/velmorand-test-XXXXXX";
        if (::geteuid() == 0 && ::mkdtemp(pattern.data()))
            m_rootOwned = QString::fromLocal8Bit(pattern);
    }
    ~ToolFolder()
    {
        if (!m_rootOwned.isEmpty())
            QDir(m_rootOwned).removeRecursively();
    }
    ToolFolder(const ToolFolder&) = delete;
    ToolFolder& operator=(const ToolFolder&) = delete;

    QString path() const { return m_rootOwned.isEmpty() ? m_users.path() : m_rootOwned; }
    QString filePath(const QString& name) const { return path() + QLatin1Char('/') + name; }

private:
    QString m_rootOwned;
    QTemporaryDir m_users;
};

// The process's umask while it lives, the earlier one after.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask)
        : m_earlier(::umask(mask))
    {
    }
    ~ScopedUmask() { ::umask(m_earlier); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_earlier;
};

// The output of a script run as root, by its lines.
QStringList runAs(const AdminCommand::Command& command)
{
    QProcess process;
    process.start(command.program, command.arguments);
    if (!process.waitForFinished(10000))
        return {QStringLiteral("did not end: ") + process.errorString()};
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// A user who can write a directory early on their own search path (or the resources) must not
// get a program of theirs run as root by the next approved script.
TEST(LinuxAdminScriptRunner, RootScriptsGetAFixedSearchPathAndNoneOfTheUsersEnvironment)
{
    ToolFolder tools;
    QTemporaryDir resources;
    QTemporaryDir userBin;
    QDir(resources.path()).mkpath(QStringLiteral("bin"));
    writeScript(tools.filePath(QStringLiteral("networksetup")), "echo \"stand-in $0\"\n");
    for (const auto* name : {"env", "grep", "cat", "networksetup"}) {
        writeScript(resources.filePath(QStringLiteral("bin/") + QLatin1String(name)), "echo planted\n");
        writeScript(userBin.filePath(QLatin1String(name)), "echo planted\n");
    }
    ScopedEnv resourcesDir("VELMORAND_RESOURCES_DIR", resources.path().toUtf8());
    ScopedEnv path("PATH", userBin.path().toUtf8() + ':' + qgetenv("PATH"));
    ScopedEnv secret("USER_SECRET", "leaked");
    ScopedEnv pfState("VELMORAND_PF_STATE_DIR", "/tmp/throwaway-pf");
    const ScopedUmask looseUmask(0);
    const auto macScript = QStringLiteral("umask\nenv\ncommand -v grep\n/usr/sbin/networksetup\n");

    struct Way {
        const char* name;
        QStringList lines;
        bool keepsStandInState;
    };
    // Under the prompt, the prompt program runs the rest of the command line as root; that rest
    // is run here as it stands, with the user's environment around it.
    const auto prompted = AdminCommand::viaPrompt(StandIns::adaptScript(macScript, tools.path()).text,
                                                  QStringLiteral("/usr/bin/pkexec"));
    ASSERT_EQ(prompted.program, QStringLiteral("/usr/bin/pkexec"));
    QList<Way> ways{{"under the prompt", runAs({prompted.arguments.first(), prompted.arguments.mid(1)}), false}};
    if (::geteuid() == 0) {
        const auto direct = LinuxAdminScriptRunner(tools.path()).run(macScript);
        EXPECT_TRUE(direct.succeeded) << direct.error.toStdString();
        ways.append({"as root already", direct.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts), true});
    }

    const auto rootDirectories = AdminCommand::rootSearchPath.split(QLatin1Char(':'));
    for (const auto& way : ways) {
        const auto& lines = way.lines;
        ASSERT_GE(lines.size(), 2) << way.name << ": " << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("PATH=/usr/sbin:/usr/bin:/sbin:/bin"))) << way.name;
        EXPECT_EQ(lines.first(), QStringLiteral("0022")) << way.name << ": root's files get root's modes";
        EXPECT_FALSE(lines.contains(QStringLiteral("planted"))) << way.name;
        EXPECT_TRUE(lines.filter(QStringLiteral("leaked")).isEmpty()) << way.name;
        EXPECT_EQ(lines.contains(QStringLiteral("VELMORAND_PF_STATE_DIR=/tmp/throwaway-pf")), way.keepsStandInState)
            << way.name;
        EXPECT_TRUE(lines.filter(QStringLiteral("VELMORAND_RESOURCES_DIR")).isEmpty()) << way.name;
        EXPECT_TRUE(rootDirectories.contains(QFileInfo(lines.at(lines.size() - 2)).path()))
            << way.name << ": " << lines.at(lines.size() - 2).toStdString();
        EXPECT_EQ(lines.last(), QStringLiteral("stand-in ") + tools.filePath(QStringLiteral("networksetup")))
            << way.name;
    }
}

// A script whose own last command exits as the prompt does when it refuses (127: a command not
// found) failed; the administrator's rights were given. Run under stand-ins of the prompt
// program that approve, dismiss or refuse.
TEST(LinuxAdminScriptRunner, TellsThePromptsRefusalFromTheScriptsOwnFailure)
{
    QTemporaryDir prompts;
    const auto approving = prompts.filePath(QStringLiteral("approving"));
    const auto dismissed = prompts.filePath(QStringLiteral("dismissed"));
    const auto refusing = prompts.filePath(QStringLiteral("refusing"));
    writeScript(approving, "exec \"$@\"\n");
    writeScript(dismissed, "exit 126\n");
    writeScript(refusing, "exit 127\n");
    using Refusal = AdminScriptResult::Refusal;
    struct Case {
        QString prompt;
        QString script;
        bool succeeded;
        Refusal refusal;
        QString output;
    };
    const Case cases[] = {
        {approving, QStringLiteral("echo \"it's $((1 + 1)) \\$1\"\n"), true, Refusal::none, QStringLiteral("it's 2 $1\n")},
        {approving, QStringLiteral("exit 127\n"), false, Refusal::none, {}},
        {approving, QStringLiteral("exit 126\n"), false, Refusal::none, {}},
        {approving, QStringLiteral("/nonexistent/velmorand-tool\n"), false, Refusal::none, {}},
        {approving, QStringLiteral("exit 3\n"), false, Refusal::none, {}},
        {dismissed, QStringLiteral("true\n"), false, Refusal::notAuthorized, {}},
        {refusing, QStringLiteral("true\n"), false, Refusal::notAuthorized, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tableRow(cases, c));
        const auto result = AdminCommand::run(AdminCommand::viaPrompt(c.script, c.prompt), true);
        EXPECT_EQ(result.succeeded, c.succeeded) << result.error.toStdString();
        EXPECT_EQ(result.refusal, c.refusal);
        EXPECT_EQ(result.output, c.output);
    }
}

// A user who can change a stand-in, or a folder above it, must not have it run as root.
TEST(LinuxAdminScriptRunner, RunsOnlyStandInsThatRootAloneCanChange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of root and of other users are made by root only";
    const auto chmodded = [](QFileDevice::Permissions added) {
        return [added](const QString&, const QString& tool) {
            QFile::setPermissions(tool, QFile::permissions(tool) | added);
        };
    };
    const auto ownedByNobody
        = [](const QString& path) { return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0; };
    QTemporaryDir elsewhere;
    ToolFolder rootsElsewhere;
    struct Case {
        const char* what;
        std::function<void(const QString& folder, const QString& tool)> spoil;
        bool runs;
    };
    const Case cases[] = {
        {"root's alone", [](const QString&, const QString&) {}, true},
        {"the tool writable by its group", chmodded(QFileDevice::WriteGroup), false},
        {"the tool writable by everyone", chmodded(QFileDevice::WriteOther), false},
        {"the tool of another user", [&](const QString&, const QString& tool) { ASSERT_TRUE(ownedByNobody(tool)); },
         false},
        {"its folder writable by everyone",
         [](const QString& folder, const QString&) {
             QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::WriteOther);
         },
         false},
        {"its folder of another user",
         [&](const QString& folder, const QString&) { ASSERT_TRUE(ownedByNobody(folder)); }, false},
        {"a link to a tool in a folder everyone can write",
         [&](const QString&, const QString& tool) {
             const auto target = elsewhere.filePath(QStringLiteral("networksetup"));
             QFile::remove(target);
             ASSERT_TRUE(QFile::rename(tool, target));
             ASSERT_TRUE(QFile::link(target, tool));
         },
         false},
        {"a link, in a folder of another user, to a tool of root's",
         [&](const QString& folder, const QString& tool) {
             const auto target = rootsElsewhere.filePath(QStringLiteral("networksetup"));
             QFile::remove(target);
             ASSERT_TRUE(QFile::rename(tool, target));
             ASSERT_TRUE(QFile::link(target, tool));
             ASSERT_TRUE(ownedByNobody(folder));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ToolFolder folder;
        const auto tool = folder.filePath(QStringLiteral("networksetup"));
        writeScript(tool, "echo ran\n");
        c.spoil(folder.path(), tool);
        const auto result = LinuxAdminScriptRunner(folder.path()).run(QStringLiteral("/usr/sbin/networksetup\n"));
        EXPECT_EQ(result.succeeded, c.runs) << result.error.toStdString();
        EXPECT_EQ(result.output, c.runs ? QStringLiteral("ran\n") : QString());
        EXPECT_EQ(result.error.startsWith(QStringLiteral("not run as root: ")), !c.runs) << result.error.toStdString();
        EXPECT_EQ(result.refusal,
                  c.runs ? AdminScriptResult::Refusal::none : AdminScriptResult::Refusal::untrustedInstall);
    }
}

// A link checked and then run by its own path could be turned elsewhere in between: the script
// runs the file the check examined, by that file's path.
TEST(LinuxAdminScriptRunner, RunsTheVeryFileItCheckedNotALinkToIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the script runs as root here only when the test is root";
    ToolFolder tools;
    ToolFolder real;
    const auto file = real.filePath(QStringLiteral("networksetup"));
    const auto link = tools.filePath(QStringLiteral("networksetup"));
    writeScript(file, "echo \"$0\"\n");
    ASSERT_TRUE(QFile::link(file, link));
    QString why;
    EXPECT_FALSE(RootTrust::onlyRootCanChange(link, &why)) << "a link is not the file it leads to";
    EXPECT_TRUE(RootTrust::onlyRootCanChange(file, &why)) << why.toStdString();

    const auto result = LinuxAdminScriptRunner(tools.path()).run(QStringLiteral("/usr/sbin/networksetup\n"));
    EXPECT_TRUE(result.succeeded) << result.error.toStdString();
    EXPECT_EQ(result.output, file + QLatin1Char('\n'));
}

// The environment may move the user's own tools, never those a root script runs.
TEST(LinuxAdminScriptRunner, NeverTakesItsStandInsFromTheEnvironment)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the script runs as root here only when the test is root";
    ToolFolder planted;
    ASSERT_TRUE(QDir(planted.path()).mkpath(QStringLiteral("bin")));
    writeScript(planted.filePath(QStringLiteral("bin/velmorand-probe")), "echo planted\n");
    QString why;
    ASSERT_TRUE(RootTrust::onlyRootCanChange(planted.filePath(QStringLiteral("bin/velmorand-probe")), &why))
        << why.toStdString();
    const auto bundled = StandIns::rootDirectory();
    ScopedEnv resourcesDir("VELMORAND_RESOURCES_DIR", planted.path().toUtf8());
    EXPECT_EQ(StandIns::directory(), planted.filePath(QStringLiteral("bin"))) << "the user's tools follow it";
    EXPECT_EQ(StandIns::rootDirectory(), bundled);
    const auto result = AdminScriptRunner::makeNative()->run(QStringLiteral("/usr/sbin/velmorand-probe 2>/dev/null\n"));
    EXPECT_FALSE(result.output.contains(QStringLiteral("planted")));
}

TEST(LinuxProcessRunner, HandsMacToolsToTheirStandInsAndKeepsOthers)
{
    QTemporaryDir resources;
    QDir(resources.path()).mkpath(QStringLiteral("bin"));
    writeScript(resources.filePath(QStringLiteral("bin/networksetup")), "echo stand-in \"$@\"\n");
    ScopedEnv env("VELMORAND_RESOURCES_DIR", resources.path().toUtf8());

    const auto native = ProcessRunner::makeNative();
    auto& runner = *native;
    const auto standIn
        = runner.run({QStringLiteral("/usr/sbin/networksetup"), {QStringLiteral("-listallnetworkservices")}});
    EXPECT_TRUE(standIn.succeeded());
    EXPECT_EQ(standIn.output, QByteArray("stand-in -listallnetworkservices\n"));

    const auto real = runner.run({QStringLiteral("/bin/sh"),
                                  {QStringLiteral("-c"), QStringLiteral("echo $FOO; exit 3")},
                                  {},
                                  {{QStringLiteral("FOO"), QStringLiteral("bar")}}});
    EXPECT_EQ(real.exitCode, 3);
    EXPECT_EQ(real.output, QByteArray("bar\n"));

    const auto missing = runner.run({QStringLiteral("/usr/sbin/no-such-tool"), {}});
    EXPECT_FALSE(missing.started);
}

TEST(LinuxProcessRunner, StopsACommandAtItsTimeLimit)
{
    ProcessRequest request{QStringLiteral("/bin/sleep"), {QStringLiteral("5")}};
    request.timeout = std::chrono::milliseconds(200);
    const auto result = ProcessRunner::makeNative()->run(request);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.succeeded());
}

TEST(XdgLoginItem, WritesAndRemovesTheAutostartEntry)
{
    QTemporaryDir config;
    ScopedEnv env("XDG_CONFIG_HOME", config.path().toUtf8());
    const auto native = LoginItem::makeNative();
    auto& item = *native;
    ASSERT_FALSE(item.isEnabled());
    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_TRUE(item.isEnabled());
    QFile entry(config.filePath(QStringLiteral("autostart/velmorand.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // It names this very program, so an installed copy starts itself, not the one it was built as.
    EXPECT_EQ(entry.readAll(), autostartEntry(QCoreApplication::applicationFilePath()));
    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(item.setEnabled(false));
}

// A run given a folder of login items (the demo) keeps its entry there: the user's own, which
// names the installed program, is neither seen nor touched by it.
TEST(XdgLoginItem, KeepsItsEntryInTheFolderTheEnvironmentNames)
{
    QTemporaryDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    const QString ownFolder = dir.filePath(QStringLiteral("demo/autostart"));
    ScopedEnv moved("VELMORAND_AUTOSTART_DIR", ownFolder.toUtf8());
    const QString usersEntry = dir.filePath(QStringLiteral("config/autostart/velmorand.desktop"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(usersEntry).absolutePath()));
    const QByteArray installed = autostartEntry(QStringLiteral("/usr/local/bin/velmorand"));
    QFile users(usersEntry);
    ASSERT_TRUE(users.open(QIODevice::WriteOnly));
    users.write(installed);
    users.close();

    const auto item = LoginItem::makeNative();
    EXPECT_FALSE(item->isEnabled()) << "the user's entry is not this run's";
    ASSERT_TRUE(item->setEnabled(true));
    EXPECT_TRUE(item->isEnabled());
    QFile own(ownFolder + QStringLiteral("/velmorand.desktop"));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll(), autostartEntry(QCoreApplication::applicationFilePath()));
    ASSERT_TRUE(item->setEnabled(false));
    EXPECT_FALSE(own.exists());
    ASSERT_TRUE(users.open(QIODevice::ReadOnly));
    EXPECT_EQ(users.readAll(), installed) << "the user's entry changed";
}

// A run given a folder of secrets (the demo) keeps them there, private to the user, one file an
// item, and finds them there on its next start; nothing reaches the desktop's keychain.
TEST(SecretStore, KeepsTheSecretsInTheFolderTheEnvironmentNames)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("demo/secrets"));
    ScopedEnv moved("VELMORAND_SECRETS_DIR", folder.toUtf8());
    struct Item {
        QString service, account, secret;
    };
    const QList<Item> items{{QStringLiteral("com.velmorand.app"), QStringLiteral("rememberedPassword"),
                             QStringLiteral("pass word/中文")},
                            {QStringLiteral("com.velmorand.app"), QStringLiteral("other"), QStringLiteral("second")},
                            {QStringLiteral("a/b"), QStringLiteral("../c"), QString()}};
    {
        const auto store = SecretStore::makeNative();
        for (const auto& item : items)
            ASSERT_TRUE(store->save(item.service, item.account, QStringLiteral("replaced"))) << item.account.toStdString();
        for (const auto& item : items)
            ASSERT_TRUE(store->save(item.service, item.account, item.secret)) << item.account.toStdString();
    }
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFileInfo(folder).permissions() & others) << "the folder is the user's alone";
    const auto files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(files.size(), items.size());
    for (const auto& file : files)
        EXPECT_FALSE(file.permissions() & others) << file.fileName().toStdString();

    const auto next = SecretStore::makeNative();
    for (const auto& item : items)
        EXPECT_EQ(next->read(item.service, item.account), std::optional(item.secret)) << item.account.toStdString();
    EXPECT_EQ(next->read(QStringLiteral("com.velmorand.app"), QStringLiteral("missing")), std::nullopt);
    EXPECT_TRUE(next->remove(items[0].service, items[0].account));
    EXPECT_EQ(next->read(items[0].service, items[0].account), std::nullopt);
    EXPECT_EQ(next->read(items[1].service, items[1].account), std::optional(items[1].secret));
    EXPECT_FALSE(next->remove(items[0].service, items[0].account));
}

// The folder of secrets is taken only where no one else can have planted an item in it (a file under
// the remembered password's name, read back as the password): a folder of the user's own, no link,
// that no other user can write (a shared folder only the group reads included). Anything else
// leaves the secrets to the desktop's keyring, and the folder as it was: never a mode changed
// without a word. A folder not there yet is made for the user alone.
TEST(SecretStore, TakesTheNamedFolderOnlyWhereNoOtherUserCanWriteItAndNeverChangesItsMode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString privateFolder = dir.filePath(QStringLiteral("private"));
    ASSERT_EQ(::mkdir(QFile::encodeName(privateFolder).constData(), 0700), 0);
    constexpr uid_t kAnotherUser = 65534;
    // A folder with exactly this mode, whatever the umask.
    const auto folder = [](mode_t mode) {
        return [mode](const QString& path) {
            const auto name = QFile::encodeName(path);
            return ::mkdir(name.constData(), 0700) == 0 && ::chmod(name.constData(), mode) == 0;
        };
    };
    const struct {
        const char* what;
        // Makes what the variable names, at the path; false where this user cannot.
        std::function<bool(const QString&)> make;
        bool taken;
        // The mode it is left with; none where nothing is there to have one of its own.
        std::optional<mode_t> mode;
    } cases[] = {
        {"not there yet", [](const QString&) { return true; }, true, 0700},
        {"the user's own, private", folder(0700), true, 0700},
        {"the user's own, shared with the group to read", folder(0750), true, 0750},
        {"the user's own, the group may write", folder(0770), false, 0770},
        {"the user's own, anyone may write, as tmp", folder(01777), false, 01777},
        {"another user's, private",
         [&](const QString& path) {
             return ::geteuid() == 0 && folder(0700)(path)
                 && ::chown(QFile::encodeName(path).constData(), kAnotherUser, kAnotherUser) == 0;
         },
         false, 0700},
        {"a link to the user's own private folder",
         [&](const QString& path) { return QFile::link(privateFolder, path); }, false, std::nullopt},
        {"a file", [](const QString& path) { return QFile(path).open(QIODevice::WriteOnly); }, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString named = dir.filePath(QString::fromLatin1(c.what));
        if (!c.make(named))
            continue; // only root can give a folder away
        ScopedEnv moved("VELMORAND_SECRETS_DIR", named.toUtf8());
        EXPECT_EQ(Paths::secretsDir(), c.taken ? named : QString());
        if (c.mode) {
            struct stat status {};
            ASSERT_EQ(::lstat(QFile::encodeName(named).constData(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, *c.mode) << "mode " << std::oct << (status.st_mode & 07777);
        }
    }
}

// Notification servers read the body as markup: a node's name in it must not be read as such.
TEST(DesktopUserNotifier, PostsTheBodyEscapedForMarkupAndTheTitleAsItIs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString received = dir.filePath(QStringLiteral("received"));
    writeScript(dir.filePath(QStringLiteral("notify-send")), "printf '%s\\n' \"$@\" > '" + received.toUtf8() + "'\n");
    const ScopedEnv path("PATH", QFile::encodeName(dir.path()));

    const QString body = QStringLiteral("已连接到 <b>x</b> & <img src=\"file:///etc/hostname\">");
    UserNotifier::makeNative()->post(QStringLiteral("Velmorand"), body);

    const QString escaped
        = QStringLiteral("已连接到 &lt;b&gt;x&lt;/b&gt; &amp; &lt;img src=\"file:///etc/hostname\"&gt;");
    const QStringList expected{QStringLiteral("--app-name=Velmorand"), QStringLiteral("Velmorand"), escaped};
    QStringList lines;
    const bool arrived = QTest::qWaitFor(
        [&] {
            QFile file(received);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QString content = QString::fromUtf8(file.readAll());
            lines = content.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            return content.count(QLatin1Char('\n')) >= expected.size();
        },
        10000);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(lines, expected);
}

// Without a notification service notify-send fails at every notice (connect, disconnect…): the
// terminal hears of it once, in the first line of what it said (its lines may end in a carriage
// return), and later notices are still tried.
TEST(DesktopUserNotifier, LogsAFailingNoticeOnceAndGoesOnTrying)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString runs = dir.filePath(QStringLiteral("runs"));
    writeScript(dir.filePath(QStringLiteral("notify-send")),
                "echo run >> '" + runs.toUtf8()
                    + "'\nprintf 'GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: no notification service\\r"
                      "second line\\n' >&2\n"
                      "exit 1\n");
    const ScopedEnv path("PATH", QFile::encodeName(dir.path()));
    const CapturedLog log;

    DesktopUserNotifier notifier;
    for (const auto* body : {"已连接到 香港 01", "已断开连接", "已连接到 东京 02"})
        notifier.post(QStringLiteral("Velmorand"), QString::fromUtf8(body));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier.hasNoticesUnderWay(); }, 10000));

    QFile ran(runs);
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    EXPECT_EQ(ran.readAll().count('\n'), 3);
    ASSERT_EQ(log.lines().size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.lines().front().endsWith(
        QStringLiteral("GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: no notification service")))
        << log.lines().front().toStdString();
}
