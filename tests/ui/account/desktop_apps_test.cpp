#include "settings_world.h"

#include "connection/packet_filter_scripts.h"
#include "platform/settings_keys.h"
#include "platform/text_table.h"
#include "support/scoped_language.h"
#include "support/scoped_theme.h"
#include "support/screenshot.h"
#include "ui/account/desktop_apps.h"
#include "ui/account/split_tunnel_section.h"
#include "ui/common/button.h"
#include "ui/common/text_label.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// What the picker says of an application it refuses, and a row of one not let out.
QString cannotBypass(ExemptedProgram::Refusal refusal)
{
    return i18n::tr(QStringLiteral("无法绕过 VPN：")) + i18n::tr(ExemptedProgram::reasonText(refusal));
}
QString notBypassing(const QString& reason) { return i18n::tr(QStringLiteral("未绕过 VPN：")) + i18n::tr(reason); }

// Rows as "name | what the row says", so that one wait asks for the names and the reasons at once:
// the desktop entries and the judgement of the list are read apart, off the window's thread, and
// either may come in first.
QStringList rowsOf(const QStringList& names, const QStringList& refusals)
{
    QStringList rows;
    for (qsizetype i = 0; i < names.size(); ++i)
        rows.append(names[i] + QStringLiteral(" | ") + refusals.value(i));
    return rows;
}
QStringList shownRows(const SplitTunnelSection& section)
{
    return rowsOf(section.shownNames(), section.shownRefusals());
}

QString findOnTestPath(const QString& program)
{
    static const QStringList found{QStringLiteral("tool"),    QStringLiteral("sh"),   QStringLiteral("bash"),
                                   QStringLiteral("python3"), QStringLiteral("java"), QStringLiteral("flatpak")};
    return found.contains(program) ? QStringLiteral("/opt/tools/bin/") + program : QString();
}

TEST(DesktopEntries, TheProgramIsTheFirstWordOfExec)
{
    struct Case {
        const char* exec;
        const char* program;
    };
    const Case cases[] = {
        {"/opt/app/run %U", "/opt/app/run"},
        {"\"/opt/my app/run\" --flag %f", "/opt/my app/run"},
        {"\"/opt/q\\\"uote/run\"", "/opt/q\"uote/run"},
        {"tool --new-window", "/opt/tools/bin/tool"},
        {"env LANG=C GDK_BACKEND=x11 /opt/app/run %u", "/opt/app/run"},
        {"/usr/bin/env A=1 tool", "/opt/tools/bin/tool"},
        {"env -u HOME -i --unset=LANG -C /tmp --chdir=/opt A=1 -- tool %U", "/opt/tools/bin/tool"},
        {"/usr/bin/env -S \"tool --x\"", "/usr/bin/env"},
        {"missing-program", ""},
        {"%U", ""},
        {"", ""},
        {"env A=1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopApps::executableOfExec(QString::fromUtf8(c.exec), findOnTestPath),
                  QString::fromUtf8(c.program))
            << c.exec;
}

// An entry that starts its program through a shell, an interpreter or a sandbox launcher runs
// under that program's name: listing it would let out everything run that way, so it is offered
// as refused. One that names its program, behind "env" or not, is not.
TEST(DesktopEntries, AnEntryThatRunsThroughALauncherIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile launcher(dir.filePath(QStringLiteral("snap")));
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    launcher.close();
    ASSERT_TRUE(QFile::link(launcher.fileName(), dir.filePath(QStringLiteral("chat"))));
    struct Case {
        QString exec;
        bool refused;
    };
    const Case cases[] = {
        {QStringLiteral("sh -c \"exec /opt/app/run\""), true},
        {QStringLiteral("env A=1 bash -c x"), true},
        {QStringLiteral("python3 /usr/share/x/x.py %F"), true},
        {QStringLiteral("java -jar /opt/x/x.jar"), true},
        {QStringLiteral("flatpak run org.example.Chat"), true},
        {QStringLiteral("/usr/bin/env -S \"tool --x\""), true},
        {QLatin1Char('"') + dir.filePath(QStringLiteral("chat")) + QStringLiteral("\" %U"), true},
        {QStringLiteral("env LANG=C tool %U"), false},
        {QStringLiteral("/opt/app/run"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec.toStdString());
        const auto app = DesktopApps::parseEntry(QStringLiteral("[Desktop Entry]\nType=Application\nName=App\nExec=")
                                                     + c.exec + QLatin1Char('\n'),
                                                 findOnTestPath);
        ASSERT_TRUE(app) << "offered, so that the user learns why it cannot be added";
        EXPECT_EQ(app->refusal, c.refused ? ExemptedProgram::Refusal::sharedLauncher : ExemptedProgram::Refusal::none);
    }
}

TEST(DesktopEntries, OnlyShownApplicationsWithAProgramAreOffered)
{
    struct Case {
        const char* name;
        const char* text;
        bool offered;
    };
    const Case cases[] = {
        {"application",
         "[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Bearbeiter\nIcon=editor\nExec=/opt/ed %F\n", true},
        {"hidden", "[Desktop Entry]\nType=Application\nName=Editor\nExec=/opt/ed\nHidden=true\n", false},
        {"not in menus", "[Desktop Entry]\nType=Application\nName=Editor\nExec=/opt/ed\nNoDisplay=true\n", false},
        {"link", "[Desktop Entry]\nType=Link\nName=Editor\nURL=https://example.com\n", false},
        {"no program", "[Desktop Entry]\nType=Application\nName=Editor\nExec=missing\n", false},
        {"no name", "[Desktop Entry]\nType=Application\nExec=/opt/ed\n", false},
        {"other group only", "[Desktop Action New]\nType=Application\nName=New\nExec=/opt/ed\n", false},
    };
    for (const auto& c : cases) {
        const auto app = DesktopApps::parseEntry(QString::fromUtf8(c.text), findOnTestPath);
        EXPECT_EQ(app.has_value(), c.offered) << c.name;
    }
    const auto app = DesktopApps::parseEntry(QString::fromUtf8(cases[0].text), findOnTestPath);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->name, QStringLiteral("Editor"));
    EXPECT_EQ(app->icon, QStringLiteral("editor"));
    EXPECT_EQ(app->executable, QStringLiteral("/opt/ed"));
}

// A program in a folder of its version, reached through a "current" link or a link on the search
// path, moves at every upgrade: the entry's program is the path it names, links kept, which stays.
// A list that earlier versions stored by the file it leads to still finds the entry by that file.
TEST(DesktopEntries, TheProgramIsThePathTheEntryNamesAndIsFoundByTheFileItLeadsTo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("tool/app-1.0/bin")) && root.mkpath(QStringLiteral("bin")));
    const auto file = root.filePath(QStringLiteral("tool/app-1.0/bin/tool"));
    QFile program(file);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("\177ELF");
    program.close();
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("tool/app-1.0")), root.filePath(QStringLiteral("tool/current"))));
    const auto throughTheLink = root.filePath(QStringLiteral("tool/current/bin/tool"));
    const auto onTheSearchPath = root.filePath(QStringLiteral("bin/tool"));
    ASSERT_TRUE(QFile::link(throughTheLink, onTheSearchPath));
    const auto findHere = [&](const QString& name) { return name == QLatin1String("tool") ? onTheSearchPath : QString(); };

    const struct {
        QString exec;
        QString program;
    } cases[] = {
        {QLatin1Char('"') + throughTheLink + QStringLiteral("\" %U"), throughTheLink},
        {QStringLiteral("env A=1 tool %F"), onTheSearchPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec.toStdString());
        const auto app = DesktopApps::parseEntry(
            QStringLiteral("[Desktop Entry]\nType=Application\nName=Tool\nExec=") + c.exec + QLatin1Char('\n'), findHere);
        ASSERT_TRUE(app);
        EXPECT_EQ(app->executable, c.program) << "the name the entry gives, which an upgrade keeps";
        EXPECT_EQ(app->resolvedExecutable, file);
        const QList<DesktopApp> apps{*app};
        for (const auto& listed : {c.program, file}) {
            const auto found = DesktopApps::findByExecutable(apps, listed);
            ASSERT_TRUE(found) << listed.toStdString();
            EXPECT_EQ(found->name, QStringLiteral("Tool"));
        }
        EXPECT_FALSE(DesktopApps::findByExecutable(apps, root.filePath(QStringLiteral("tool/app-1.0"))));
    }
}

// A stored path may be named by one entry and be the file another entry's link leads to (a
// version's own entry beside the entry of its "current" link): the row shows the entry that names
// it, in whichever order the entries are listed.
TEST(DesktopEntries, AStoredPathIsShownWithTheEntryThatNamesItBeforeOneThatLeadsToIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("tool/app-1.0/bin")));
    const auto file = root.filePath(QStringLiteral("tool/app-1.0/bin/tool"));
    QFile program(file);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("\177ELF");
    program.close();
    ASSERT_TRUE(
        QFile::link(root.filePath(QStringLiteral("tool/app-1.0")), root.filePath(QStringLiteral("tool/current"))));
    const auto throughTheLink = root.filePath(QStringLiteral("tool/current/bin/tool"));
    const auto entry = [](const QString& name, const QString& program) {
        return DesktopApps::parseEntry(QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name
                                           + QStringLiteral("\nExec=\"") + program + QStringLiteral("\" %U\n"),
                                       findOnTestPath);
    };
    const auto version = entry(QStringLiteral("Tool 1.0"), file);
    const auto current = entry(QStringLiteral("Tool"), throughTheLink);
    ASSERT_TRUE(version && current);
    ASSERT_EQ(current->resolvedExecutable, file) << "both entries lead to the same file";

    const struct {
        const char* what;
        QList<DesktopApp> apps;
    } orders[] = {
        {"the entry that leads to it listed first", {*current, *version}},
        {"the entry that names it listed first", {*version, *current}},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.what);
        const auto byTheFile = DesktopApps::findByExecutable(order.apps, file);
        ASSERT_TRUE(byTheFile);
        EXPECT_EQ(byTheFile->name, QStringLiteral("Tool 1.0"));
        const auto byTheLink = DesktopApps::findByExecutable(order.apps, throughTheLink);
        ASSERT_TRUE(byTheLink);
        EXPECT_EQ(byTheLink->name, QStringLiteral("Tool"));
    }
}

TEST(DesktopEntries, TheUsersEntryHidesTheSystemsOfTheSameName)
{
    QTemporaryDir user;
    QTemporaryDir system;
    const auto write = [](const QTemporaryDir& dir, const char* file, const char* name, const char* exec) {
        QFile entry(QDir(dir.path()).filePath(QString::fromUtf8(file)));
        entry.open(QIODevice::WriteOnly);
        entry.write(QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=" + exec + "\n");
    };
    write(user, "editor.desktop", "My Editor", "/opt/mine");
    write(system, "editor.desktop", "Editor", "/opt/ed");
    write(system, "browser.desktop", "browser", "/opt/browser");
    const auto apps = DesktopApps::scan({user.path(), system.path()}, findOnTestPath);
    ASSERT_EQ(apps.size(), 2);
    EXPECT_EQ(apps[0].name, QStringLiteral("browser")) << "sorted by name, whatever the case";
    EXPECT_EQ(apps[1].name, QStringLiteral("My Editor"));
}

TEST(SplitTunnelSection, AChosenApplicationIsAskedForAndAListedOneCanBeRemoved)
{
    SettingsWorld world;
    const auto editor = world.addApplication(QStringLiteral("Editor"));
    world.addApplication(QStringLiteral("Browser"));
    auto& section = *world.makeView().splitTunnelSection();
    EXPECT_TRUE(section.shownNames().isEmpty());
    EXPECT_TRUE(section.findChild<QLabel*>() != nullptr);

    auto* picker = openedPicker(section);
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->list()->count(), 2);
    EXPECT_EQ(picker->list()->item(0)->text(), QStringLiteral("Browser"));
    EXPECT_FALSE(picker->addButton()->isEnabled()) << "nothing chosen yet";
    picker->list()->setCurrentRow(1);
    picker->addButton()->click();
    settle();
    EXPECT_EQ(world.vpn.addedApps, QStringList{editor}) << "the program the rules look for";
    EXPECT_TRUE(section.shownNames().isEmpty()) << "the list shown is the connection's";

    // A path no entry names shows by its file name.
    world.vpn.setSplitTunnelList({editor, QStringLiteral("/opt/unlisted/tool")});
    settle();
    EXPECT_EQ(section.shownNames(), (QStringList{QStringLiteral("Editor"), QStringLiteral("tool")}));

    section.findChild<Button*>(QStringLiteral("removeSplitApp"))->click();
    settle();
    EXPECT_EQ(world.vpn.removedApps, QStringList{editor});
}

// An entry that runs through a shell, or whose program is a "#!" script, is offered but refused,
// each with its reason in the words the list's rows use.
TEST(SplitTunnelSection, AnApplicationThatRunsThroughAShellOrIsAScriptIsRefusedWithTheReason)
{
    SettingsWorld world;
    world.addApplication(QStringLiteral("Editor"));
    world.addDesktopEntry(QStringLiteral("script.desktop"),
                          QStringLiteral("[Desktop Entry]\nType=Application\nName=Script\nExec=sh -c \"echo x\"\n"));
    QFile backup(QDir(world.applications.path()).filePath(QStringLiteral("backup-helper")));
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.write("#!/usr/bin/python3\nimport sys\n");
    backup.close();
    world.addDesktopEntry(QStringLiteral("backup.desktop"),
                          QStringLiteral("[Desktop Entry]\nType=Application\nName=Backup\nExec=\"%1\"\n")
                              .arg(backup.fileName()));
    auto& section = *world.makeView().splitTunnelSection();
    auto* picker = openedPicker(section);
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->list()->count(), 3);
    EXPECT_TRUE(picker->refusalShown().isEmpty());

    const struct {
        int row;
        QString name;
        QString refusal;
    } cases[] = {
        {0, QStringLiteral("Backup"), cannotBypass(ExemptedProgram::Refusal::script)},
        {2, QStringLiteral("Script"), cannotBypass(ExemptedProgram::Refusal::sharedLauncher)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_EQ(picker->list()->item(c.row)->text(), c.name);
        picker->list()->setCurrentRow(c.row);
        EXPECT_FALSE(picker->addButton()->isEnabled());
        EXPECT_EQ(picker->refusalShown(), c.refusal);
        saveScreenshot(*picker, QStringLiteral("app_picker_refused-") + c.name.toLower());
        emit picker->list()->itemDoubleClicked(picker->list()->item(c.row));
        settle();
        EXPECT_TRUE(world.vpn.addedApps.isEmpty());
    }

    picker->list()->setCurrentRow(1);
    EXPECT_TRUE(picker->addButton()->isEnabled());
    EXPECT_TRUE(picker->refusalShown().isEmpty());
}

// An entry refused as its file stands now (a script, a program replaced by a link to a shell), or
// whose file is gone (stored by the folder of a version an upgrade removed), stays listed as the
// user left it; its row says that it is not let out, and why.
TEST(SplitTunnelSection, ARefusedEntryStaysListedAndItsRowSaysWhyItIsNotLetOut)
{
    for (const auto language : allAppLanguages) {
        SCOPED_TRACE(rawValue(language).toStdString());
        ScopedLanguage lookups(language);
        ScopedTheme look;
        look.theme().setLanguage(rawValue(language));
        look.theme().apply();
        SettingsWorld world;
        world.formConnection = world.engine.get();
        const auto editor = world.addApplication(QStringLiteral("Editor"));
        const QDir programs(world.applications.path());
        QFile script(programs.filePath(QStringLiteral("backup-helper.sh")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec rsync \"$@\"\n");
        script.close();
        const auto replaced = programs.filePath(QStringLiteral("chat"));
        ASSERT_TRUE(QFile::link(QStringLiteral("/bin/bash"), replaced));
        const auto moved = programs.filePath(QStringLiteral("tool/app-1.0/bin/tool"));
        const QStringList listed{editor, script.fileName(), replaced, moved};
        world.settings.setValue(SettingsKeys::splitTunnelApps, QJsonArray::fromStringList(listed));
        world.engine->loadSplitTunnelApps();

        auto& view = world.makeView();
        auto& section = *view.splitTunnelSection();
        const QStringList refusals{{},
                                   notBypassing(ExemptedProgram::reasonText(ExemptedProgram::Refusal::script)),
                                   notBypassing(ExemptedProgram::reasonText(ExemptedProgram::Refusal::sharedLauncher)),
                                   notBypassing(ExemptedProgram::reasonText(ExemptedProgram::Refusal::missing))};
        // Judged off the window's thread: the rows say so once the answer is in.
        const auto rows = rowsOf({QStringLiteral("Editor"), QStringLiteral("backup-helper.sh"), QStringLiteral("chat"),
                                  QStringLiteral("tool")},
                                 refusals);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownRows(section) == rows; }, 5000))
            << shownRows(section).join(QLatin1Char('\n')).toStdString();
        for (const auto* label : section.findChildren<TextLabel*>(QStringLiteral("splitAppRefusal")))
            EXPECT_TRUE(label->isOneLine());
        EXPECT_EQ(world.engine->splitTunnelApps(), listed);
        EXPECT_EQ(world.settings.value(SettingsKeys::splitTunnelApps).toArray(), QJsonArray::fromStringList(listed))
            << "kept as stored";
        EXPECT_LE(section.width(), view.width()) << "a long reason is cut, never widening the screen";
        saveScreenshot(section, QStringLiteral("split_tunnel_refused-") + rawValue(language));
    }
}

TEST(SplitTunnelSection, ACancelledPickerChangesNothing)
{
    SettingsWorld world;
    world.addApplication(QStringLiteral("Editor"));
    auto& section = *world.makeView().splitTunnelSection();
    auto* picker = openedPicker(section);
    ASSERT_TRUE(picker);
    picker->list()->setCurrentRow(0);
    picker->reject();
    settle();
    EXPECT_TRUE(world.vpn.addedApps.isEmpty());
}

// The remove button of the row shown at that place.
Button* removeButtonOf(const SplitTunnelSection& section, int row)
{
    QList<Button*> shown;
    for (auto* button : section.findChildren<Button*>(QStringLiteral("removeSplitApp")))
        if (button->isVisibleTo(&section))
            shown.append(button);
    return shown.value(row);
}

// While the kill switch holds, each row says what the rules in force do for its entry: one whose
// rules could not be loaded, or that the root side left out, is not let out. A removal whose
// rules did not load keeps its row; one that did takes it away.
TEST(SplitTunnelSection, TheRowsFollowWhatTheRulesInForceLetOut)
{
    SettingsWorld world;
    world.formConnection = world.engine.get();
    const auto editor = world.addApplication(QStringLiteral("Editor"));
    const auto chat = world.addApplication(QStringLiteral("Chat"));
    const auto browser = world.addApplication(QStringLiteral("Browser"));
    world.settings.setValue(SettingsKeys::splitTunnelApps, QJsonArray{editor, chat});
    world.settings.setValue(SettingsKeys::killSwitchEnabled, true);
    const auto splitLoad = [](const QString& script) {
        return script.contains(PacketFilterScripts::splitAnchor + QStringLiteral(" -f"));
    };
    const auto refusingSplitLoads = [&](const QString& script) {
        return splitLoad(script)
            ? AdminScriptResult{false, {}, QStringLiteral("dismissed"), AdminScriptResult::Refusal::notAuthorized}
            : AdminScriptResult{true, {}, {}};
    };
    world.admin.handler = refusingSplitLoads;
    world.connectEngine(world.localNode());
    ASSERT_TRUE(world.engine->killSwitchEnabled());
    auto& section = *world.makeView().splitTunnelSection();
    const auto leftOut = notBypassing(QStringLiteral("当前规则未放行"));
    const QStringList listedNames{QStringLiteral("Editor"), QStringLiteral("Chat")};
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownRows(section) == rowsOf(listedNames, {leftOut, leftOut}); }, 5000))
        << "the exemption did not load: " << shownRows(section).join(QLatin1Char('\n')).toStdString();

    world.admin.handler = [&](const QString& script) {
        const auto said = QStringLiteral("stdin:2: program left out, it would let out more than one application\n");
        return AdminScriptResult{true, splitLoad(script) ? said : QString(), {}};
    };
    QCoro::waitFor(world.engine->enableKillSwitch());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownRows(section) == rowsOf(listedNames, {QString(), leftOut}); }, 5000))
        << "the root side left the second out: " << shownRows(section).join(QLatin1Char('\n')).toStdString();
    saveScreenshot(section, QStringLiteral("split_tunnel_left_out"));

    world.admin.handler = refusingSplitLoads;
    const auto removeChat = [&] {
        auto* remove = removeButtonOf(section, 1);
        ASSERT_TRUE(remove);
        remove->click();
    };
    removeChat();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return world.engine->connectionLog().first().message.startsWith(QStringLiteral("分应用代理: 未能移除 "));
        },
        5000));
    settle();
    EXPECT_EQ(shownRows(section), rowsOf(listedNames, {QString(), leftOut})) << "listed until its removal is in force";

    // An addition whose rules did not load is listed all the same, as the user chose it, and its
    // row says that it is not let out.
    auto* picker = openedPicker(section);
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->list()->item(0)->text(), QStringLiteral("Browser"));
    picker->list()->setCurrentRow(0);
    picker->addButton()->click();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return section.shownNames()
                == QStringList{QStringLiteral("Editor"), QStringLiteral("Chat"), QStringLiteral("Browser")};
        },
        5000))
        << section.shownNames().join(QLatin1Char('|')).toStdString();
    settle();
    EXPECT_EQ(world.engine->splitTunnelApps(), (QStringList{editor, chat, browser}));
    EXPECT_EQ(section.shownRefusals(), (QStringList{QString(), leftOut, leftOut}));

    // The next load lets it out.
    world.admin.handler = {};
    removeChat();
    const auto letOut = rowsOf({QStringLiteral("Editor"), QStringLiteral("Browser")}, {QString(), QString()});
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownRows(section) == letOut; }, 5000))
        << shownRows(section).join(QLatin1Char('\n')).toStdString();
}

// Whether a program may be listed is judged off the window's thread (the look-up of the users'
// homes may wait on a directory service): the window goes on meanwhile, and the rows and the
// picker follow once the answers come.
TEST(SplitTunnelSection, TheWindowGoesOnWhileProgramsAreJudgedAndTheRowsFollowTheAnswers)
{
    SettingsWorld world;
    const auto editor = world.addApplication(QStringLiteral("Editor"));
    world.vpn.setSplitTunnelList({editor, QStringLiteral("/usr/bin/timeout")});
    struct Gate {
        QSemaphore open;
        std::atomic<int> onWindowThread{0};
        std::atomic<int> waiting{0};
    };
    const auto gate = std::make_shared<Gate>();
    const auto slowCheck = [gate](const QString& path) {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++gate->onWindowThread;
        } else {
            ++gate->waiting;
            gate->open.acquire();
            gate->open.release();
        }
        return ExemptedProgram::refusalOf(path);
    };
    SplitTunnelSection section(world.vpn, {world.applications.path()}, nullptr, slowCheck);
    section.show();
    bool served = false;
    QTimer::singleShot(0, &section, [&] { served = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return served && gate->waiting >= 2; }, 5000))
        << "the window goes on while the entries are read and the list is judged";
    section.openPicker();
    settle();
    EXPECT_FALSE(section.picker()) << "not before the entries are read";
    EXPECT_EQ(section.shownNames(), (QStringList{QStringLiteral("editor"), QStringLiteral("timeout")}));
    EXPECT_EQ(section.shownRefusals(), (QStringList{QString(), QString()}));

    gate->open.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return section.picker() != nullptr; }, 5000)) << "opened once they are read";
    const QStringList refusals{{}, notBypassing(ExemptedProgram::reasonText(ExemptedProgram::Refusal::sharedLauncher))};
    const auto rows = rowsOf({QStringLiteral("Editor"), QStringLiteral("timeout")}, refusals);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownRows(section) == rows; }, 5000))
        << shownRows(section).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(gate->onWindowThread, 0);
}

// Each change of the list has its entries judged anew, off the window's thread: an older
// judgement whose answer comes after a newer one's never replaces it in the rows.
TEST(SplitTunnelSection, AnOlderJudgementAnsweredLateNeverReplacesANewerOne)
{
    SettingsWorld world;
    const QString listed = QStringLiteral("/opt/chat/chat");
    world.vpn.setSplitTunnelList({listed});
    // The first judgement waits until the test lets it answer, and finds a launcher; every later
    // one answers at once and finds a script.
    struct Gate {
        QSemaphore firstMayAnswer;
        std::atomic<int> asked{0};
    };
    const auto gate = std::make_shared<Gate>();
    const auto judge = [gate](const QString&) {
        if (gate->asked++ > 0)
            return ExemptedProgram::Refusal::script;
        gate->firstMayAnswer.acquire();
        return ExemptedProgram::Refusal::sharedLauncher;
    };
    // Two judgements side by side, whatever this machine's count of processors.
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(QThreadPool::globalInstance()->maxThreadCount(), 4));
    const QTemporaryDir noEntries;
    SplitTunnelSection section(world.vpn, {noEntries.path()}, nullptr, judge);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->asked == 1; }, 5000)) << "the first judgement is under way";

    world.vpn.setSplitTunnelList({listed});
    const QStringList newer{notBypassing(ExemptedProgram::reasonText(ExemptedProgram::Refusal::script))};
    EXPECT_TRUE(QTest::qWaitFor([&] { return section.shownRefusals() == newer; }, 5000))
        << section.shownRefusals().join(QLatin1Char('|')).toStdString();

    // The older answer comes now: once the work is done, its hand-over is among the events that
    // the window's thread handles next.
    gate->firstMayAnswer.release();
    QThreadPool::globalInstance()->waitForDone();
    settle();
    EXPECT_EQ(section.shownRefusals(), newer) << "the newer judgement stays";
    EXPECT_EQ(gate->asked, 2);
}

} // namespace
