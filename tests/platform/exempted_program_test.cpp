/*
 * Checks how ExemptedProgram judges a path offered for the exemption list. `refusalOf` maps a path
 * to a `Refusal` reason, or to `none` when it may be listed. `refusalAsItStands` also reports a
 * path that leads to no file as `missing`. Each test builds real files, links and a pipe in a
 * temporary folder, so the verdicts are checked against actual file contents and link targets as
 * well as bare strings. The last test takes every home folder named in /etc/passwd and expects it,
 * and the folder holding it, to be refused.
 */
#include "platform/exempted_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using ExemptedProgram::Refusal;

// One listed path lets out every process that runs at or below it: it may name an application,
// never the system's program folders however written, nor a program that runs others as itself.
TEST(ExemptedProgram, ANamedApplicationMayBeListedAndNothingThatHoldsMore)
{
    // The folder and everything made in it are removed when `dir` leaves scope, so nothing here
    // outlives the test.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Builds a path inside the temporary folder; several names hold spaces, so the spaces must
    // survive every check.
    const auto at = [&](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
    // A link to /usr must still be refused as a system folder, and so must a path below it, such
    // as "usr link/bin/".
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr"), at("usr link")));
    // A bundle-shaped folder with a space in its name, expected to be listable.
    ASSERT_TRUE(QDir().mkpath(at("Split Test.app/Contents")));
    // The first bytes decide each file's verdict. There is an ELF header, a "#!" line, a "#" line
    // without "!", and a lone "#". The empty files are judged by name alone. The ELF literal is
    // split because "\x7fELF" would read the E as another hex digit.
    const struct {
        const char* name;
        QByteArray content;
    } files[] = {
        {"python3.11", {}},
        {"tool", "\x7f" "ELF"},
        {"ld-linux-x86-64.so.2", {}},
        {"launch", "#!/bin/sh\nexec /opt/app/run\n"},
        {"commented", "# not a script line\n"},
        {"single", "#"},
    };
    // Each file is written and then closed when `file` goes out of scope within the loop.
    for (const auto& f : files) {
        QFile file(at(f.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.content);
    }
    // Each link's name differs from its target's. The expected verdicts ("runs python" is a
    // launcher, "runs the tool" is listable) show that the target's name and content are judged.
    ASSERT_TRUE(QFile::link(at("python3.11"), at("runs python")));
    ASSERT_TRUE(QFile::link(at("ld-linux-x86-64.so.2"), at("runs the loader")));
    ASSERT_TRUE(QFile::link(at("launch"), at("runs a script")));
    ASSERT_TRUE(QFile::link(at("tool"), at("runs the tool")));
    // A link to /home must be refused as a users' folder, as /home itself is.
    ASSERT_TRUE(QFile::link(QStringLiteral("/home"), at("home link")));
    // A pipe is never opened to be read: the look would wait for a writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("pipe")).constData(), 0600), 0);
    // Takes a subfolder of /usr/lib that really exists on this machine. The assert fails the test
    // if there is none, rather than leaving that case unchecked.
    const auto systemSubfolders = QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_FALSE(systemSubfolders.isEmpty());

    struct Case {
        QString path;
        Refusal refusal;
    };
    // Doubled slashes, trailing slashes, "." and ".." all reach the same verdict as the plain
    // path, so the path is judged after it is cleaned. Names close to launchers (gdbus, nodes,
    // awkward, ld, pythonista) stay listable while gdb, node, awk, ld.so and versioned
    // python3.12-dbg are refused. The match is therefore on the program's name, not a plain
    // prefix.
    const Case cases[] = {
        {QStringLiteral("/"), Refusal::systemFolder},
        {QStringLiteral("//"), Refusal::systemFolder},
        {QStringLiteral("/usr"), Refusal::systemFolder},
        {QStringLiteral("/usr/"), Refusal::systemFolder},
        {QStringLiteral("//usr//bin/"), Refusal::systemFolder},
        {QStringLiteral("/usr/bin/."), Refusal::systemFolder},
        {QStringLiteral("/usr/lib/../bin"), Refusal::systemFolder},
        {QStringLiteral("/bin"), Refusal::systemFolder},
        {QStringLiteral("/sbin/"), Refusal::systemFolder},
        {QStringLiteral("/usr/local"), Refusal::systemFolder},
        {QStringLiteral("/opt"), Refusal::systemFolder},
        {QStringLiteral("/opt/"), Refusal::systemFolder},
        {QStringLiteral("/var"), Refusal::systemFolder},
        {QStringLiteral("/var/lib/flatpak"), Refusal::systemFolder},
        {QStringLiteral("/snap/bin"), Refusal::systemFolder},
        {QStringLiteral("/usr/lib/") + systemSubfolders.first(), Refusal::systemFolder},
        {at("usr link"), Refusal::systemFolder},
        {at("usr link") + QStringLiteral("/bin/"), Refusal::systemFolder},
        {QStringLiteral("usr/bin"), Refusal::notAbsolute},
        {QString(), Refusal::notAbsolute},
        {QStringLiteral("/home"), Refusal::usersFolder},
        {QStringLiteral("/home/"), Refusal::usersFolder},
        {QStringLiteral("//tmp/."), Refusal::usersFolder},
        {QStringLiteral("/root"), Refusal::usersFolder},
        {QStringLiteral("/media"), Refusal::usersFolder},
        {QStringLiteral("/mnt"), Refusal::usersFolder},
        {QStringLiteral("/run/media"), Refusal::usersFolder},
        {QStringLiteral("/run"), Refusal::usersFolder},
        {QStringLiteral("/var/tmp"), Refusal::usersFolder},
        {at("home link"), Refusal::usersFolder},
        {QStringLiteral("/bin/sh"), Refusal::sharedLauncher},
        {QStringLiteral("/usr/bin/env"), Refusal::sharedLauncher},
        {QStringLiteral("/usr/bin/flatpak"), Refusal::sharedLauncher},
        {QStringLiteral("/usr/bin/snap"), Refusal::sharedLauncher},
        {QStringLiteral("/usr/lib/jvm/java-17/bin/java"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/perl5.36-x86_64-linux-gnu"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/python3.11"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/python3.12-dbg"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/ruby3.1"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/php8.2"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/lua5.4"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/node"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/awk"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/mawk"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/gawk"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/nawk"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/gdb"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/gdb-multiarch"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/lldb-15"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/busybox"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/toybox"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/qemu-x86_64"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/ld.so"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/ld-2.36.so"), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/ld-musl-x86_64.so.1"), Refusal::sharedLauncher},
        {QStringLiteral("/lib64/ld-linux-x86-64.so.2"), Refusal::sharedLauncher},
        {at("python3.11"), Refusal::sharedLauncher},
        {at("runs python"), Refusal::sharedLauncher},
        {at("runs the loader"), Refusal::sharedLauncher},
        {at("launch"), Refusal::script},
        {at("runs a script"), Refusal::script},
        {QStringLiteral("/usr/bin/firefox-esr"), Refusal::none},
        {QStringLiteral("/opt/Chat Tool"), Refusal::none},
        {QStringLiteral("/opt/google/chrome/chrome"), Refusal::none},
        {QStringLiteral("/opt/tools/gdbus"), Refusal::none},
        {QStringLiteral("/opt/tools/nodes"), Refusal::none},
        {QStringLiteral("/opt/tools/awkward"), Refusal::none},
        {QStringLiteral("/opt/tools/ld"), Refusal::none},
        {QStringLiteral("/opt/tools/ldconfig-helper"), Refusal::none},
        {QStringLiteral("/home/user/Applications/Editor"), Refusal::none},
        {QStringLiteral("/tmp/build/tool"), Refusal::none},
        {at("Split Test.app"), Refusal::none},
        {at("tool"), Refusal::none},
        {at("runs the tool"), Refusal::none},
        {at("commented"), Refusal::none},
        {at("single"), Refusal::none},
        {at("pipe"), Refusal::none},
        {QStringLiteral("/home/user/.local/bin/pythonista"), Refusal::none},
    };
    // The path is streamed into the failure message, so a failing case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(ExemptedProgram::refusalOf(c.path), c.refusal) << c.path.toStdString();
}

// Children inherit the exemption: a listed program whose job is to run the command it is given
// would let that command out, whoever gives it, so it is refused as a launcher is, under any
// path and behind a link. A tool that does work of its own stays listable, even where it can
// also start a program (a terminal, make, find).
TEST(ExemptedProgram, AProgramThatRunsTheCommandItIsGivenIsRefusedAToolOfItsOwnIsNot)
{
    // Each runner is checked under /usr/bin, under /opt/tools, and behind a link whose name hides
    // it.
    const char* const runners[]
        = {"timeout",  "taskset",   "xargs",    "nsenter",    "unshare",  "setpriv",       "runuser",     "su",
           "sudo",     "doas",      "pkexec",   "chrt",       "ionice",   "nice",          "nohup",       "setsid",
           "env",      "stdbuf",    "flock",    "script",     "watch",    "strace",        "ltrace",      "valgrind",
           "perf",     "perf_6.1",  "tmux",     "screen",     "firejail", "bwrap",         "systemd-run", "dbus-launch",
           "parallel", "time",      "chroot",   "ssh-agent",  "fakeroot", "prlimit",       "setarch",     "sg",
           "xdg-open", "kde-open5", "exo-open", "gtk-launch", "rofi",     "gnome-session", "systemd",     "torsocks"};
    // These are checked only under /usr/bin. Several sit close to a runner (renice and nice, envoy
    // and env, timedatectl and time, screenshot and screen), which shows the runner names must
    // match whole.
    const char* const ownWork[] = {"renice", "ip",   "ssh",   "scp",  "gpg-agent",   "xterm",      "konsole",
                                   "make",   "find", "steam", "htop", "timedatectl", "screenshot", "envoy"};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The link targets need real files, so they go in their own subfolder of the temporary folder.
    const QDir tools(dir.filePath(QStringLiteral("tools")));
    ASSERT_TRUE(tools.mkpath(QStringLiteral(".")));
    for (const auto* name : runners) {
        SCOPED_TRACE(name);
        const auto fileName = QString::fromUtf8(name);
        EXPECT_EQ(ExemptedProgram::refusalOf(QStringLiteral("/usr/bin/") + fileName), Refusal::sharedLauncher);
        EXPECT_EQ(ExemptedProgram::refusalOf(QStringLiteral("/opt/tools/") + fileName), Refusal::sharedLauncher);
        QFile program(tools.filePath(fileName));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        // The octal escape stops after three digits, so the file begins with the byte 0x7f
        // followed by E, L and F.
        program.write("\177ELF");
        program.close();
        // The link is named "renamed …", so only the target can make it a launcher.
        const auto link = dir.filePath(QStringLiteral("renamed ") + fileName);
        ASSERT_TRUE(QFile::link(program.fileName(), link));
        EXPECT_EQ(ExemptedProgram::refusalOf(link), Refusal::sharedLauncher) << "behind a link";
    }
    // Under /usr/bin these programs would be refused if the system folder alone decided, so `none`
    // here rests on the program's name.
    for (const auto* name : ownWork) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ExemptedProgram::refusalOf(QStringLiteral("/usr/bin/") + QString::fromUtf8(name)), Refusal::none);
    }
}

// A listed entry whose file is gone lets nothing out: an upgrade that put the program in a folder
// of its new version and removed the old one leaves a path stored by its old folder leading
// nowhere, and a link into a removed folder dangling. A refusal says more than that, and wins.
TEST(ExemptedProgram, AListedEntryWhoseFileIsGoneIsMissingAsItStands)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    // The tool exists only under the app-2.0 folder. Any path through app-1.0 leads nowhere.
    ASSERT_TRUE(root.mkpath(QStringLiteral("tool/app-2.0/bin")));
    QFile program(root.filePath(QStringLiteral("tool/app-2.0/bin/tool")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("\177ELF");
    program.close();
    // The target is relative, so it resolves against tool/ itself. tool/current/bin/tool therefore
    // reaches the app-2.0 file.
    ASSERT_TRUE(QFile::link(QStringLiteral("app-2.0"), root.filePath(QStringLiteral("tool/current"))));
    // app-1.0 is never made, so this link dangles from the start.
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("tool/app-1.0/bin/tool")),
                            root.filePath(QStringLiteral("tool/old link"))));
    // A link named "shell" whose target decides the verdict; the case list expects a launcher
    // refusal, not `missing`.
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/bash"), root.filePath(QStringLiteral("tool/shell"))));
    struct Case {
        QString path;
        Refusal refusal;
    };
    // `none` rows resolve to a file or folder; `missing` rows resolve to nothing. The last three
    // rows carry a refusal that takes precedence over whether the file exists.
    const Case cases[] = {
        {root.filePath(QStringLiteral("tool/current/bin/tool")), Refusal::none},
        {root.filePath(QStringLiteral("tool/app-2.0/bin/tool")), Refusal::none},
        {root.filePath(QStringLiteral("tool/app-2.0")), Refusal::none},
        {root.filePath(QStringLiteral("tool/app-1.0/bin/tool")), Refusal::missing},
        {root.filePath(QStringLiteral("tool/old link")), Refusal::missing},
        {root.filePath(QStringLiteral("tool/current/bin/gone")), Refusal::missing},
        {root.filePath(QStringLiteral("tool/shell")), Refusal::sharedLauncher},
        {QStringLiteral("/opt/tools/python3.11"), Refusal::sharedLauncher},
        {QStringLiteral("relative/tool"), Refusal::notAbsolute},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Only `refusalAsItStands` looks at whether the path leads anywhere.
        EXPECT_EQ(ExemptedProgram::refusalAsItStands(c.path), c.refusal);
        // `refusalOf` gives `none` where the path is merely missing, so an entry can be kept after
        // its file is gone. Every other verdict must agree with `refusalAsItStands`.
        EXPECT_EQ(ExemptedProgram::refusalOf(c.path), c.refusal == Refusal::missing ? Refusal::none : c.refusal)
            << "a path that leads to no file may still be listed";
    }
    // `missing` must come with text to show the user.
    EXPECT_FALSE(ExemptedProgram::reasonText(Refusal::missing).isEmpty());
}

// A folder at or above the home of any user the system knows holds that user's files: every
// program the user keeps there would go.
TEST(ExemptedProgram, NoFolderAtOrAboveAUsersHomeMayBeListed)
{
    // Only homes listed in this file are checked; accounts known to the system by other means are
    // not.
    QFile passwd(QStringLiteral("/etc/passwd"));
    ASSERT_TRUE(passwd.open(QIODevice::ReadOnly));
    int homes = 0;
    while (!passwd.atEnd()) {
        // A passwd line has seven colon-separated fields, and the sixth (index 5) is the home
        // folder.
        const auto fields = QString::fromUtf8(passwd.readLine()).split(QLatin1Char(':'));
        // Short lines and homes that are not absolute paths, such as an empty field, are skipped.
        if (fields.size() < 7 || !QDir::isAbsolutePath(fields[5]))
            continue;
        ++homes;
        // Cleaning first means a home written as "/home/user/" yields the parent "/home", not
        // "/home/user".
        const auto home = QDir::cleanPath(fields[5]);
        // For "/home/user" this checks "/home/user" and "/home". For "/root" it checks "/root" and
        // "/", both refused by the cases above.
        for (const auto& folder : {home, QFileInfo(home).path()}) {
            SCOPED_TRACE(folder.toStdString());
            EXPECT_NE(ExemptedProgram::refusalOf(folder), Refusal::none);
            // The spelling with a trailing slash must be refused too.
            EXPECT_NE(ExemptedProgram::refusalOf(folder + QLatin1Char('/')), Refusal::none);
        }
    }
    // At least one usable home must have been found, or the loop above checked nothing.
    EXPECT_GT(homes, 0);
}

} // namespace
