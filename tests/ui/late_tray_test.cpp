// The built program started before the desktop has a system tray, as at a login where the program
// comes before the panel: on a private X server, with trayer (a small panel with a tray) started
// after it, then restarted.
#include "support/program_sandbox.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

constexpr int kStartUpMs = 30000;
// From the tray's start to the item in it: the program asks again every two seconds.
constexpr int kItemShownMs = 10000;
constexpr int kCommandMs = 10000;

const QStringList kTools{QStringLiteral("Xvfb"), QStringLiteral("trayer"), QStringLiteral("xwininfo"),
                         QStringLiteral("xdotool")};

// A window in `xwininfo -root -tree`: its id, its place on the screen and how deep it lies.
struct ListedWindow {
    qulonglong id = 0;
    QString name;
    QRect geometry;
    int depth = 0;
};

// The tray's panel and the windows of one process inside it.
struct TrayContents {
    QRect panel;
    QList<ListedWindow> items;
};

QList<ListedWindow> listedWindows(const QString& tree)
{
    // "     0x200003 "panel": ("panel" "trayer")  2x24+798+0  +798+0"
    static const QRegularExpression line(
        QStringLiteral(R"(^( *)0x([0-9a-f]+) (.*?)  (\d+)x(\d+)[+-]-?\d+[+-]-?\d+ +\+(-?\d+)\+(-?\d+)$)"));
    QList<ListedWindow> windows;
    for (const auto& text : tree.split(u'\n')) {
        const auto match = line.match(text);
        if (!match.hasMatch())
            continue;
        windows.append({match.captured(2).toULongLong(nullptr, 16), match.captured(3),
                        QRect(match.captured(6).toInt(), match.captured(7).toInt(), match.captured(4).toInt(),
                              match.captured(5).toInt()),
                        int(match.captured(1).size())});
    }
    return windows;
}

// A private X server with no window manager and no tray, and the programs run on it.
class PrivateDesktop {
public:
    PrivateDesktop()
    {
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        // The server writes its display number once it accepts clients.
        QTest::qWaitFor([this] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; },
                        kStartUpMs);
        const auto number = m_server.readLine().trimmed();
        if (!number.isEmpty())
            m_display = QStringLiteral(":") + QString::fromLatin1(number);
    }

    ~PrivateDesktop()
    {
        for (auto* process : {m_tray.get(), &m_server}) {
            if (process && process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    QString display() const { return m_display; }

    // A panel at the top right whose tray holds what docks into it, as wide as what it holds.
    void startTray()
    {
        m_tray = std::make_unique<QProcess>();
        m_tray->setProcessEnvironment(environment());
        m_tray->setProcessChannelMode(QProcess::ForwardedChannels);
        m_tray->start(QStringLiteral("trayer"),
                      {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                       QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                       QStringLiteral("--height"), QStringLiteral("32")});
    }

    void stopTray()
    {
        m_tray->terminate();
        m_tray->waitForFinished(5000);
    }

    // What a command run on this display printed.
    QString run(const QString& program, const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        process.waitForFinished(kCommandMs);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The windows of the process `pid` that lie inside the tray's panel, and where the panel is.
    TrayContents trayContents(qint64 pid) const
    {
        QList<qulonglong> own;
        for (const auto& id :
             run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid)})
                 .split(u'\n', Qt::SkipEmptyParts))
            own.append(id.toULongLong());
        TrayContents contents;
        std::optional<int> panelDepth;
        for (const auto& window :
             listedWindows(run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}))) {
            if (panelDepth && window.depth <= *panelDepth)
                panelDepth.reset();
            if (window.name.startsWith(QStringLiteral("\"panel\""))) {
                panelDepth = window.depth;
                contents.panel = window.geometry;
            } else if (panelDepth && own.contains(window.id)) {
                contents.items.append(window);
            }
        }
        return contents;
    }

    // Where the process's item takes a click: viewable and wholly inside the panel. The tray takes
    // the item in at a provisional place at the screen's edge, partly off it (for a moment even
    // mapped there), and only then maps it where the panel laid it out; a click at the provisional
    // place falls beside the item.
    std::optional<QRect> clickableItem(qint64 pid) const
    {
        const auto contents = trayContents(pid);
        for (const auto& window : contents.items) {
            const auto shown = viewableGeometry(window.id);
            if (shown && contents.panel.contains(*shown))
                return shown;
        }
        return std::nullopt;
    }

    // The sizes of the process's windows on screen.
    QList<QSize> shownWindowSizes(qint64 pid) const
    {
        QList<QSize> sizes;
        static const QRegularExpression geometry(QStringLiteral(R"(Geometry: (\d+)x(\d+))"));
        for (const auto& id : run(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                   QString::number(pid)})
                                  .split(u'\n', Qt::SkipEmptyParts)) {
            const auto match
                = geometry.match(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id}));
            if (match.hasMatch())
                sizes.append(QSize(match.captured(1).toInt(), match.captured(2).toInt()));
        }
        return sizes;
    }

    // Where the window `id` is on the screen, when it and all its ancestors are mapped.
    std::optional<QRect> viewableGeometry(qulonglong id) const
    {
        const auto info
            = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QStringLiteral("0x") + QString::number(id, 16)});
        if (!info.contains(QStringLiteral("Map State: IsViewable")))
            return std::nullopt;
        const auto field = [&info](const QString& name) {
            const QRegularExpression pattern(QRegularExpression::escape(name) + QStringLiteral(R"(:\s+(-?\d+))"));
            return pattern.match(info).captured(1).toInt();
        };
        return QRect(field(QStringLiteral("Absolute upper-left X")), field(QStringLiteral("Absolute upper-left Y")),
                     field(QStringLiteral("Width")), field(QStringLiteral("Height")));
    }

    void click(const QPoint& at) const
    {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    }

private:
    QProcessEnvironment environment() const
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        return environment;
    }

    QProcess m_server;
    QString m_display;
    std::unique_ptr<QProcess> m_tray;
};

TEST(LateTray, TheItemAppearsInATrayStartedAfterTheProgramAndComesBackAfterARestart)
{
    for (const auto& tool : kTools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool.toStdString() << " is missing: scripts/install-deps.sh installs it";
    }
    ProgramSandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    PrivateDesktop desktop;
    ASSERT_FALSE(desktop.display().isEmpty()) << "Xvfb did not start";

    auto* program = sandbox.launch(
        QStringLiteral(VELMORAND_EXECUTABLE),
        {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}, {QStringLiteral("DISPLAY"), desktop.display()}});
    const auto output = [&] { return QString::fromUtf8(sandbox.output(program)); };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return output().contains(QStringLiteral("[MenuBar] setupMenuBar: popover ready")); }, kStartUpMs))
        << output().toStdString();
    // The window is the way in meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.shownWindowSizes(program->processId()).isEmpty(); }, kStartUpMs));

    desktop.startTray();
    std::optional<QRect> item;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            item = desktop.clickableItem(program->processId());
            return item.has_value();
        },
        kItemShownMs))
        << output().toStdString();

    // A click on the item opens the popover below it.
    desktop.click(item->center());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return desktop.shownWindowSizes(program->processId()).contains(QSize(340, 520)); }, kCommandMs))
        << output().toStdString();

    // The panel restarted: the item docks into the new one.
    desktop.stopTray();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return desktop.trayContents(program->processId()).items.isEmpty(); }, kCommandMs));
    desktop.startTray();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !desktop.trayContents(program->processId()).items.isEmpty(); }, kItemShownMs));

    // Everything it logged, once it has ended: the item made once, when the tray appeared.
    program->terminate();
    ASSERT_TRUE(program->waitForFinished(kCommandMs));
    const auto log = output();
    EXPECT_EQ(log.count(QStringLiteral("[MenuBar] setupMenuBar: statusItem=FAILED")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("[MenuBar] status area appeared: statusItem=created")), 1);
    EXPECT_EQ(log.count(QStringLiteral("statusItem=created")), 1);
    EXPECT_EQ(log.count(QStringLiteral("[MenuBar] togglePopover: shown=false")), 1);
}

} // namespace
