#include "outside_text.h"
#include "support/close_as_the_user.h"
#include "support/event_waits.h"
#include "support/screenshot.h"
#include "support/top_level_on_screen.h"
#include "ui/common/button.h"
#include "ui/shell/download_progress_view.h"
#include "ui/shell/update_dialogs.h"

#include "api/api_service.h"
#include "app/app_events.h"
#include "app/auto_updater.h"
#include "app/updater_fakes.h"
#include "platform/fakes/recording_admin_script_runner.h"
#include "stand_in_service/stand_in_service.h"
#include "support/loopback_ports.h"
#include "support/scoped_env.h"
#include "support/temp_settings.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;

QMessageBox* openBox() { return topLevelOnScreen<QMessageBox>(); }

DownloadProgressView* openDownloadWindow() { return topLevelOnScreen<DownloadProgressView>(); }

// Runs the application's own event loop (not a test's nested wait, which a user's click never
// meets) until `done` holds or `timeout` passes; `step`, when given, runs inside it at every turn
// of a 5 ms timer, as a user's click arrives: from the running loop, after the box is on screen.
bool runEventLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                       const std::function<void()>& step = {})
{
    QEventLoop loop;
    QTimer turn;
    turn.setInterval(5);
    QObject::connect(&turn, &QTimer::timeout, &loop, [&] {
        if (step)
            step();
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    turn.start();
    loop.exec();
    return done();
}

// What the user does to the box, done once from inside the running event loop.
std::function<void()> onceTheBoxShows(std::function<void(QMessageBox&)> act)
{
    return [act = std::move(act), done = std::make_shared<bool>(false)] {
        if (*done)
            return;
        if (auto* box = openBox()) {
            *done = true;
            act(*box);
        }
    };
}

QAbstractButton* buttonTitled(QMessageBox& box, const QString& title)
{
    for (auto* button : box.buttons()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

// Keeps what an alert answers once it has answered.
QCoro::Task<> keepAnswer(QCoro::Task<int> alert, std::shared_ptr<std::optional<int>> answer)
{
    answer->emplace(co_await std::move(alert));
}

std::shared_ptr<std::optional<int>> answerOf(QCoro::Task<int> alert)
{
    auto answer = std::make_shared<std::optional<int>>();
    keepAnswer(std::move(alert), answer);
    return answer;
}

using Dismissal = UpdatePrompts::Dismissal;

const QStringList kOffer{QStringLiteral("下载更新"), QStringLiteral("稍后")};
const QStringList kMandatory{QStringLiteral("下载更新"), QStringLiteral("退出")};

// Each answer as the user gives it in the running application: the click (or key) arrives from
// the event loop, which then goes on and deletes the closed box before anything else it posted.
TEST(UpdateDialogs, AnAlertAnswersTheButtonPressed)
{
    struct Case {
        const char* name;
        Dismissal dismissal;
        std::function<void(QMessageBox&)> act;
        int answer;
    };
    const Case cases[] = {
        {"下载更新 clicked", Dismissal::allowed,
         [](QMessageBox& box) { buttonTitled(box, QStringLiteral("下载更新"))->click(); }, 0},
        {"稍后 clicked", Dismissal::allowed,
         [](QMessageBox& box) { buttonTitled(box, QStringLiteral("稍后"))->click(); }, 1},
        {"Return", Dismissal::allowed, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, 0},
        {"Escape", Dismissal::allowed, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, -1},
        {"the close button", Dismissal::allowed, [](QMessageBox& box) { requestCloseAsTheUserDoes(box); }, -1},
        {"下载更新 of a mandatory update", Dismissal::refused,
         [](QMessageBox& box) { buttonTitled(box, QStringLiteral("下载更新"))->click(); }, 0},
        {"退出 of a mandatory update", Dismissal::refused,
         [](QMessageBox& box) { buttonTitled(box, QStringLiteral("退出"))->click(); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppEvents hub;
        UpdateDialogs dialogs(hub);
        const auto buttons = c.dismissal == Dismissal::allowed ? kOffer : kMandatory;
        const auto answer = answerOf(dialogs.alert(QStringLiteral("发现新版本 v9.9.9"),
                                                   QStringLiteral("当前版本: v1.0.0"), buttons, c.dismissal));
        QPointer<QMessageBox> box = openBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("下载更新"));
        EXPECT_EQ(box->informativeText(), QStringLiteral("当前版本: v1.0.0"));
        ASSERT_TRUE(runEventLoopUntil([&] { return answer->has_value(); }, 5s, onceTheBoxShows(c.act)));
        EXPECT_EQ(**answer, c.answer);
        EXPECT_TRUE(runEventLoopUntil([&] { return box.isNull(); }, 2s)) << "the box is gone";
    }
}

// A mandatory update's alert has only its two answers: Escape and the window's close button leave
// it on screen, unanswered (and its title bar offers no close button), until one is pressed.
// A mandatory update's alert, open and not yet answered.
class MandatoryAlert : public testing::Test {
protected:
    AppEvents hub;
    UpdateDialogs dialogs{hub};
    const std::shared_ptr<std::optional<int>> answer = answerOf(dialogs.alert(
        QStringLiteral("发现新版本 v9.9.9"), QStringLiteral("当前版本: v1.0.0"), kMandatory, Dismissal::refused));
    QPointer<QMessageBox> box = openBox();
};

TEST_F(MandatoryAlert, IsNotDismissed)
{
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    for (const auto& [name, act] : std::initializer_list<std::pair<const char*, std::function<void(QMessageBox&)>>>{
             {"Escape", [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }},
             {"the close button", [](QMessageBox& b) { EXPECT_FALSE(requestCloseAsTheUserDoes(b)); }}}) {
        SCOPED_TRACE(name);
        runEventLoopUntil([&] { return answer->has_value() || box.isNull(); }, 300ms, onceTheBoxShows(act));
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(answer->has_value());
    }
    ASSERT_TRUE(runEventLoopUntil([&] { return answer->has_value(); }, 5s, onceTheBoxShows([](QMessageBox& b) {
                                      buttonTitled(b, QStringLiteral("退出"))->click();
                                  })));
    EXPECT_EQ(**answer, 1);
}

// The application quitting (the tray's 退出, a termination signal) closes every window: a
// mandatory update's alert does not hold it open, and ends unanswered.
TEST_F(MandatoryAlert, LetsTheApplicationQuit)
{
    ASSERT_TRUE(box);
    ASSERT_TRUE(runEventLoopUntil([&] { return answer->has_value(); }, 5s,
                                  onceTheBoxShows([](QMessageBox&) { QApplication::closeAllWindows(); })));
    EXPECT_EQ(**answer, -1);
    EXPECT_TRUE(runEventLoopUntil([&] { return box.isNull(); }, 2s));
}

TEST(DownloadProgressView, FollowsTheDownloadAndOffersTheInstall)
{
    int cancels = 0;
    int installs = 0;
    AppEvents hub;
    DownloadProgressView view(
        hub, QStringLiteral("2.1.0"), [&] { ++cancels; }, [&] { ++installs; });
    auto* percent = view.findChild<QLabel*>(QStringLiteral("percent"));
    EXPECT_EQ(percent->text(), QStringLiteral("0%"));
    emit hub.downloadProgress(0.426);
    EXPECT_EQ(percent->text(), QStringLiteral("42%"));
    EXPECT_DOUBLE_EQ(view.progress(), 0.426);
    saveScreenshot(view, QStringLiteral("update-download-running"));
    view.findChild<Button*>(QStringLiteral("cancelButton"))->click();
    EXPECT_EQ(cancels, 1);

    emit hub.downloadComplete(QStringLiteral("/tmp/x/Velmorand-v2.1.0.dmg"));
    EXPECT_TRUE(view.isComplete());
    EXPECT_DOUBLE_EQ(view.progress(), 1.0);
    saveScreenshot(view, QStringLiteral("update-download-complete"));
    view.findChild<Button*>(QStringLiteral("installButton"))->click();
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(DownloadProgressView::percentText(0.999), QStringLiteral("99%"));
}

TEST(UpdateDialogs, TheDownloadWindowClosesThroughTheActionItGives)
{
    AppEvents hub;
    UpdateDialogs dialogs(hub);
    const auto close = dialogs.openDownloadWindow(
        QStringLiteral("2.1.0"), [] {}, [] {});
    QPointer<QWidget> window;
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<DownloadProgressView*>(widget))
            window = widget;
    }
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("正在下载 v2.1.0"));
    const auto screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Within the frame the platform may add.
    EXPECT_LE((window->geometry().center() - screen.center()).manhattanLength(), 8) << "centred on the screen";
    close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 2000));
    close(); // harmless once closed
}

// The whole way from the alert's first button, with the real dialogs, to a host whose packets are
// dropped: the download window is on screen when the download starts, before anything can have
// been answered, and once nothing has arrived for the idle limit it closes and the address opens
// in the browser.
TEST(UpdateDialogs, TheDownloadWindowShowsAtOnceAndClosesWhenNothingArrives)
{
    const SilentPort dropping;
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/Velmorand.dmg").arg(dropping.port()));
    AppEvents hub;
    UpdateDialogs dialogs(hub);
    TempSettings settings;
    QTemporaryDir workParent;
    RecordingAdminScriptRunner admin;
    RecordingUrlOpener opener;
    ApiService api(*settings.store, QStringList{QStringLiteral("http://127.0.0.1:%1").arg(closedLoopbackPort())});
    AutoUpdater updater({.api = api,
                         .adminScripts = admin,
                         .urlOpener = opener,
                         .notifier = hub,
                         .quit = [] {},
                         .mainWebAddress = QStringLiteral("https://main.example.invalid"),
                         .workDirParent = workParent.path(),
                         .downloadIdleLimit = std::chrono::milliseconds(500),
                         .prompts = &dialogs});
    QPointer<DownloadProgressView> windowAtStart;
    QObject::connect(&hub, &AppEvents::downloadStarted, &hub, [&windowAtStart] {
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (auto* view = qobject_cast<DownloadProgressView*>(widget); view && view->isVisible())
                windowAtStart = view;
        }
    });

    updater.showUpdateDialog(QStringLiteral("2.4.1"), url.toString(), false);
    ASSERT_TRUE(runEventLoopUntil([&] { return !windowAtStart.isNull(); }, 5s,
                                  onceTheBoxShows([](QMessageBox& box) { box.defaultButton()->click(); })));
    EXPECT_EQ(windowAtStart->windowTitle(), QStringLiteral("正在下载 v2.4.1"));
    // A dropped connect alone would hold for minutes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.opened.isEmpty(); }, 15000));
    EXPECT_EQ(opener.opened, QList<QUrl>{url});
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowAtStart.isNull(); }, 2000)) << "the window closes";
}

// The updater with the real dialogs against the stand-in service over HTTPS, checking at launch
// as the application does: the alert is answered as the user clicks it, from the running event
// loop, and what follows is what reaches the service and the desktop.
class UpdateAlertAtTheService : public ::testing::Test {
protected:
    UpdateAlertAtTheService()
    {
        const auto certs = qEnvironmentVariable("VELMORAND_TEST_CERTS");
        httpsPort = service.listenHttps(certs + QStringLiteral("/server.crt"), certs + QStringLiteral("/server.key"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.9.0"));
        service.offerUpdate(QStringLiteral("2.4.1"), image);
        // As the application is wired: the client trusts the service's CA, and the download trusts
        // what the client does.
        qputenv("VELMORAND_API_CA", (certs + QStringLiteral("/ca.crt")).toLocal8Bit());
        api = std::make_unique<ApiService>(*settings.store, QStringList{service.baseUrl(httpsPort)});
        updater = std::make_unique<AutoUpdater>(
            AutoUpdater::Collaborators{.api = *api,
                                       .adminScripts = admin,
                                       .urlOpener = opener,
                                       .notifier = hub,
                                       .quit = [this] { ++quits; },
                                       .installMode = AutoUpdater::InstallMode::openDownloadOnly,
                                       .mainWebAddress = kMainWeb,
                                       .workDirParent = workParent.path(),
                                       .sslConfiguration = api->sslConfiguration(),
                                       .prompts = &dialogs});
    }
    ~UpdateAlertAtTheService() override
    {
        QCoreApplication::setApplicationVersion(QString());
        if (auto* window = openDownloadWindow())
            window->close();
    }

    // The launch's check, the alert answered by `act` once it shows.
    void checkAndAnswer(const std::function<void(QMessageBox&)>& act)
    {
        updater->check(false);
        ASSERT_TRUE(runEventLoopUntil([&answered = answered] { return answered; }, 10s,
                                      onceTheBoxShows([this, act](QMessageBox& box) {
                                          alertButtons.clear();
                                          for (auto* button : box.buttons())
                                              alertButtons.append(button->text());
                                          act(box);
                                          answered = true;
                                      })));
    }

    static void click(QMessageBox& box, const QString& title) { buttonTitled(box, title)->click(); }

    QList<HttpRequest> downloadRequests() const
    {
        return service.requestsTo(QStringLiteral("/downloads/Velmorand-2.4.1.dmg"));
    }

    const QString kMainWeb = QStringLiteral("https://main.example.invalid");
    const QByteArray image = QByteArray(64 * 1024, 'v');
    StandInService service;
    quint16 httpsPort = 0;
    ScopedEnv apiCa{"VELMORAND_API_CA"};
    TempSettings settings;
    QTemporaryDir workParent;
    RecordingAdminScriptRunner admin;
    RecordingUrlOpener opener;
    AppEvents hub;
    UpdateDialogs dialogs{hub};
    int quits = 0;
    bool answered = false;
    QStringList alertButtons;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<AutoUpdater> updater;
};

// "下载更新": the window "正在下载 v2.4.1" is on screen by the time the request reaches the service,
// and the disk image the service sent is stored.
TEST_F(UpdateAlertAtTheService, DownloadingReachesTheServiceWithTheWindowOpen)
{
    QString windowAtRequest;
    QObject::connect(&service, &StandInService::requestReceived, &service, [&](const HttpRequest& request) {
        if (request.path().startsWith(QStringLiteral("/downloads/")))
            windowAtRequest = openDownloadWindow() ? openDownloadWindow()->windowTitle() : QStringLiteral("none");
    });
    QSignalSpy complete(&hub, &AppEvents::downloadComplete);
    checkAndAnswer([](QMessageBox& box) { click(box, QStringLiteral("下载更新")); });
    EXPECT_EQ(alertButtons, (QStringList{QStringLiteral("下载更新"), QStringLiteral("稍后")}));

    ASSERT_TRUE(runEventLoopUntil([&] { return !complete.isEmpty(); }, 15s)) << "the download completes";
    ASSERT_EQ(downloadRequests().size(), 1);
    EXPECT_EQ(downloadRequests()[0].method, QByteArray("GET"));
    EXPECT_EQ(windowAtRequest, QStringLiteral("正在下载 v2.4.1"));
    QFile stored(complete.first().first().toString());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), image);
    ASSERT_TRUE(openDownloadWindow());
    EXPECT_TRUE(openDownloadWindow()->isComplete());
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_EQ(quits, 0);
}

// "稍后" closes the alert and nothing follows; so does closing it without a button, which is no
// "下载更新".
TEST_F(UpdateAlertAtTheService, LaterOrNoButtonClosesTheAlertAndNothingFollows)
{
    const std::pair<const char*, std::function<void(QMessageBox&)>> answers[] = {
        {"稍后", [](QMessageBox& box) { click(box, QStringLiteral("稍后")); }},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
        {"the close button", [](QMessageBox& box) { requestCloseAsTheUserDoes(box); }},
    };
    for (const auto& [name, act] : answers) {
        SCOPED_TRACE(name);
        answered = false;
        checkAndAnswer(act);
        waitPastTimers(200ms);
        EXPECT_EQ(openBox(), nullptr);
        EXPECT_EQ(openDownloadWindow(), nullptr);
        EXPECT_TRUE(downloadRequests().isEmpty());
        EXPECT_TRUE(opener.opened.isEmpty());
        EXPECT_EQ(quits, 0);
    }
}

// A mandatory update: "退出" quits; Escape and the close button leave the alert standing.
TEST_F(UpdateAlertAtTheService, QuitEndsTheApplicationForAMandatoryUpdate)
{
    service.state().forceUpdate = true;
    checkAndAnswer([](QMessageBox& box) {
        QTest::keyClick(&box, Qt::Key_Escape);
        requestCloseAsTheUserDoes(box);
    });
    EXPECT_EQ(alertButtons, (QStringList{QStringLiteral("下载更新"), QStringLiteral("退出")}));
    waitPastTimers(200ms);
    ASSERT_NE(openBox(), nullptr) << "Escape and the close button do not dismiss it";
    EXPECT_EQ(quits, 0);

    QTimer::singleShot(0, [] { click(*openBox(), QStringLiteral("退出")); });
    ASSERT_TRUE(runEventLoopUntil([this] { return quits > 0; }, 5s));
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(downloadRequests().isEmpty());
}

// No download address: "下载更新" opens the service's main web address, and no window.
TEST_F(UpdateAlertAtTheService, WithoutAnAddressTheMainWebAddressOpens)
{
    service.state().updateHasAddress = false;
    checkAndAnswer([](QMessageBox& box) { click(box, QStringLiteral("下载更新")); });
    ASSERT_TRUE(runEventLoopUntil([this] { return !opener.opened.isEmpty(); }, 5s));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(kMainWeb)});
    EXPECT_EQ(openDownloadWindow(), nullptr);
}

} // namespace

// The version comes from the service: in the alert and the download window it shows as written
// and leaves the download window its width.
TEST(UpdateDialogs, AHostileVersionShowsAsWritten)
{
    const QString version = hostileText(QStringLiteral("9.9.9"));
    AppEvents hub;
    UpdateDialogs dialogs(hub);
    auto task = dialogs.alert(QStringLiteral("发现新版本 v") + version, QStringLiteral("当前版本: v") + version,
                              {QStringLiteral("下载更新"), QStringLiteral("稍后")}, UpdatePrompts::Dismissal::allowed);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = openBox()) != nullptr; }, 2000));
    expectEveryLabelPlain(*box);
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(QCoro::waitFor(std::move(task)), -1);

    DownloadProgressView view(
        hub, version, [] {}, [] {});
    view.resize(320, 250);
    view.show();
    deliverPostedEvents();
    EXPECT_EQ(view.width(), 320);
    expectContentFitsItsWindow(view);
    expectEveryLabelPlain(view);
    const auto titles = labelsShowing(view, QStringLiteral("正在下载 v") + version + QStringLiteral("..."));
    ASSERT_EQ(titles.size(), 1);
    expectOnOneLine(*titles.first(), titles.first()->text());
    EXPECT_FALSE(saveScreenshot(view, QStringLiteral("update-download-hostile-version")).isEmpty());
}
