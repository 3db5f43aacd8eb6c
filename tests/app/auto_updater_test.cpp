/*
 * Exercises the updater from start to finish against a local HTTP and HTTPS service and recording
 * fakes, and also tests the pure helpers for version comparison and for the installer script. The
 * AutoUpdaterTest fixture builds a fresh AutoUpdater on each call of updater(). That updater is
 * wired to an ApiService aimed at the service's HTTP port, the recording admin-script runner, the
 * URL opener, scripted prompts, an AppEvents hub and a quit callback that only counts. Tests set
 * per-path overrides on the service, drive check, showUpdateDialog or downloadWithProgress, and
 * then read what the fakes recorded. InstallScriptRun writes the generated install script into a
 * temporary job directory and runs it under bash, with recording tool stubs placed first on PATH.
 */
#include "app/auto_updater.h"
#include "app/update_installer.h"
#include "app/version_compare.h"
#include "support/table_row.h"

#include "api/api_service.h"
#include "app/app_events.h"
#include "platform/fakes/recording_admin_script_runner.h"
#include "stand_in_service/stand_in_service.h"
#include "support/captured_log.h"
#include "support/loopback_ports.h"
#include "support/temp_settings.h"
#include "updater_fakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Mode = AutoUpdater::InstallMode;
// Compared against the opener's recorded URLs: the updater opens this address when it has no
// usable HTTPS download address.
const QString kMainWeb = QStringLiteral("https://main.example.invalid");

// Digit runs compare by numeric value, so "1.10.0" beats "1.9.0" and "1.02" equals "1.2". A
// version that is a prefix of a longer one sorts first ("1.2" < "1.2.0", "1.0.0" < "1.0.0a"), and
// the empty string sorts below "0".
TEST(Versions, CompareOrdersDigitRunsByValue)
{
    // One row per comparison: a is compared with b, and expected is the sign of the result (-1, 0
    // or 1).
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"1.10.0", "1.9.0", 1}, {"1.9.0", "1.10.0", -1}, {"1.2.0", "1.2.0", 0},  {"1.2", "1.2.0", -1},
        {"1.2.0", "1.2", 1},    {"2.0", "1.99.99", 1},   {"1.0.10", "1.0.9", 1}, {"1.02", "1.2", 0},
        {"10", "9", 1},         {"1.0.0", "1.0.0a", -1}, {"", "0", -1},
    };
    // The streamed pair names the failing row, since the loop alone gives no row index.
    for (const auto& c : cases)
        EXPECT_EQ(Versions::compare(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected)
            << c.a << " vs " << c.b;
}

TEST(Versions, OnlyPlainDottedNumbersAreStrict)
{
    for (const char* good : {"1", "1.10.0", "2.0.0.1", "0.0.1"})
        EXPECT_TRUE(Versions::isStrictDotted(QString::fromUtf8(good))) << good;
    for (const char* bad : {"", "1.", ".1", "1..2", "v1.2", "1.2.3.4.5", "1.2\n", "1.2; rm -rf /", "1.2 ", "1.2-beta",
                            "../1", "1.2$(id)", "1234567890.1"})
        EXPECT_FALSE(Versions::isStrictDotted(QString::fromUtf8(bad))) << bad;
}

// An updater over the stand-in service: its version call answers as a test sets it, and its
// HTTPS listener (the test certificate, trusted by the updater) serves the disk images.
class AutoUpdaterTest : public ::testing::Test {
protected:
    // Both listeners start before any updater exists, because updater() reads the HTTP base URL
    // and imageUrl() reads the HTTPS one. Adding the test CA to tls, which is handed to the
    // updater, lets its requests accept the HTTPS listener's certificate. The version 1.9.0 is the
    // current version that the prompts quote.
    AutoUpdaterTest()
    {
        const auto certs = qEnvironmentVariable("VELMORAND_TEST_CERTS");
        httpPort = service.listenHttp();
        httpsPort = service.listenHttps(certs + QStringLiteral("/server.crt"), certs + QStringLiteral("/server.key"));
        tls.addCaCertificates(certs + QStringLiteral("/ca.crt"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.9.0"));
    }
    // Clears the pinned version so that later tests reading the application version do not inherit
    // 1.9.0.
    ~AutoUpdaterTest() override { QCoreApplication::setApplicationVersion(QString()); }

    // Each call replaces both the ApiService and the AutoUpdater, so a reference returned earlier
    // dangles after the next call. The fakes are shared across instances, so their recordings
    // accumulate across calls within a test. idleLimit is read here and must be set before the
    // call.
    AutoUpdater& updater(Mode mode = Mode::submitInstallerScript)
    {
        api = std::make_unique<ApiService>(*settings.store, QStringList{service.baseUrl(httpPort)});
        AutoUpdater::Collaborators collaborators{.api = *api,
                                                 .adminScripts = admin,
                                                 .urlOpener = opener,
                                                 .notifier = hub,
                                                 .quit = [this] { ++quits; },
                                                 .installMode = mode,
                                                 .mainWebAddress = kMainWeb,
                                                 .workDirParent = workParent.path(),
                                                 .sslConfiguration = tls,
                                                 .prompts = &prompts};
        // Left unset, the field keeps the updater's own default, observed as 20000 ms in
        // TheIdleLimitIsTwentySecondsByDefault.
        if (idleLimit)
            collaborators.downloadIdleLimit = *idleLimit;
        instance = std::make_unique<AutoUpdater>(std::move(collaborators));
        return *instance;
    }

    void answer(const QString& path, int status, const QByteArray& body)
    {
        service.setOverride(path, answerOverride(path, status, body));
    }

    // Built separately so a test can adjust bodyBreak or bodyPause before installing it. The
    // content type is picked by suffix: any ".dmg" path is served as octet-stream, and
    // "/api/app_version" is served as JSON.
    static StandInService::Override answerOverride(const QString& path, int status, const QByteArray& body)
    {
        StandInService::Override override;
        override.status = status;
        override.body = body;
        override.contentType = path.endsWith(QStringLiteral(".dmg")) ? "application/octet-stream" : "application/json";
        return override;
    }

    // Always an HTTPS address on the service. The default path is the one downloadStored
    // overrides.
    QUrl imageUrl(const QString& path = QStringLiteral("/downloads/Velmorand.dmg")) const
    {
        return QUrl(service.baseUrl(httpsPort) + path);
    }

    // Checks against a service whose version call answers `body`.
    void checkAgainst(const QByteArray& body, bool forceNotify)
    {
        answer(QStringLiteral("/api/app_version"), 200, body);
        // Clearing first lets the size check below count only the requests made by this one check.
        service.clearRequests();
        // waitFor drives the coroutine to completion, so any alert is already recorded when it
        // returns.
        QCoro::waitFor(updater().check(forceNotify));
        const auto requests = service.requestsTo(QStringLiteral("/api/app_version"));
        ASSERT_EQ(requests.size(), 1);
        // The platform travels in the query string, so the recorded target includes it.
        EXPECT_EQ(requests[0].target, QByteArray("/api/app_version?platform=macos"));
    }

    // Downloads `body` over HTTPS; the stored file's path, or empty when none was stored.
    QString downloadStored(const QByteArray& body, Mode mode = Mode::submitInstallerScript)
    {
        answer(QStringLiteral("/downloads/Velmorand.dmg"), 200, body);
        // Attached before the download starts, so an early completion cannot be missed.
        QSignalSpy complete(&hub, &AppEvents::downloadComplete);
        updater(mode).downloadWithProgress(imageUrl().toString(), QStringLiteral("2.4.1"));
        // Waits at most ten seconds; an empty string tells the caller that nothing was stored.
        if (!complete.wait(10000))
            return {};
        // The first argument of the first downloadComplete emission is the stored file's path.
        return complete.first().first().toString();
    }

    // Declared first, so it exists before the constructor body starts listening and outlives every
    // updater that talks to it.
    StandInService service;
    quint16 httpPort = 0;
    quint16 httpsPort = 0;
    // Starts from the default configuration; the constructor adds the test CA to it.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    TempSettings settings;
    // Parent of the updater's working directory; failure tests assert it is empty again
    // afterwards.
    QTemporaryDir workParent;
    RecordingAdminScriptRunner admin;
    RecordingUrlOpener opener;
    ScriptedPrompts prompts;
    AppEvents hub;
    // Incremented by the quit collaborator; the process itself never quits.
    int quits = 0;
    // The updater's own when not set.
    std::optional<std::chrono::milliseconds> idleLimit;
    // Destroyed after instance, which holds a reference to it.
    std::unique_ptr<ApiService> api;
    // Declared last, so it is destroyed first, while the ApiService and fakes it references still
    // exist.
    std::unique_ptr<AutoUpdater> instance;
};

// 1.10.0 is newer than the pinned 1.9.0 because the digit runs compare as 10 > 9. This yields one
// alert whose text quotes both versions with a "v" prefix, offers two buttons, and does not quit.
TEST_F(AutoUpdaterTest, ANewerVersionIsOffered)
{
    checkAgainst(R"({"ok":true,"version":"1.10.0","url":"https://127.0.0.1:1/v.dmg"})", false);
    ASSERT_EQ(prompts.alerts.size(), 1);
    EXPECT_EQ(prompts.alerts[0].message, QStringLiteral("发现新版本 v1.10.0"));
    EXPECT_EQ(prompts.alerts[0].informativeText, QStringLiteral("当前版本: v1.9.0\n\n新增功能与优化，是否立即下载？"));
    EXPECT_EQ(prompts.alerts[0].buttons, (QStringList{QStringLiteral("下载更新"), QStringLiteral("稍后")}));
    EXPECT_EQ(quits, 0);
}

// Every row must yield no alert unless the check is forced, and one confirmation quoting the
// current version when it is. The rows are: equal versions; "1.2" against current "1.2.0", which
// compares lower; ok false even with a higher version; no version; and a version failing the
// strict dotted check.
TEST_F(AutoUpdaterTest, NoNewerVersionIsConfirmedOnlyWhenAsked)
{
    struct Case {
        const char* current;
        QByteArray answer;
    };
    const Case cases[] = {
        {"1.9.0", R"({"ok":true,"version":"1.9.0"})"},           {"1.2.0", R"({"ok":true,"version":"1.2"})"},
        {"1.9.0", R"({"ok":false,"version":"9.0.0"})"},          {"1.9.0", R"({"ok":true})"},
        {"1.9.0", R"({"ok":true,"version":"9.0.0; rm -rf ~"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tableRow(cases, c));
        for (const bool forceNotify : {false, true}) {
            // Set on each pass because rows differ in their current version, which the
            // confirmation text quotes.
            QCoreApplication::setApplicationVersion(QString::fromUtf8(c.current));
            // The prompts accumulate across checks, so they are emptied before each one.
            prompts.alerts.clear();
            checkAgainst(c.answer, forceNotify);
            if (!forceNotify) {
                EXPECT_TRUE(prompts.alerts.isEmpty()) << c.answer.constData();
                continue;
            }
            ASSERT_EQ(prompts.alerts.size(), 1) << c.answer.constData();
            EXPECT_EQ(prompts.alerts[0].message,
                      QStringLiteral("已是最新版本 (") + QString::fromUtf8(c.current) + QLatin1Char(')'));
            EXPECT_EQ(prompts.alerts[0].buttons, QStringList{QStringLiteral("确定")});
        }
    }
}

// The service drops the connection, so the check fails in transport. Even a forced check stays
// silent and only logs the failure.
TEST_F(AutoUpdaterTest, AFailedCheckShowsNothingEvenWhenAsked)
{
    StandInService::Override drop;
    drop.drop = true;
    service.setOverride(QStringLiteral("/api/app_version"), drop);
    CapturedLog log;
    QCoro::waitFor(updater().check(true));
    EXPECT_TRUE(prompts.alerts.isEmpty());
    ASSERT_FALSE(log.lines().filter(QStringLiteral("[AutoUpdater] Update check failed: ")).isEmpty());
}

// An empty application version is reported as 1.0.0, as if the application were that version.
TEST_F(AutoUpdaterTest, TheMissingApplicationVersionCountsAsOneZeroZero)
{
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(updater().currentVersion(), QStringLiteral("1.0.0"));
}

// Answer 1 picks the second button. On a mandatory update that button reads quit and calls the
// quit collaborator once, and the alert refuses dismissal without a button.
TEST_F(AutoUpdaterTest, TheSecondButtonQuitsOnlyForAMandatoryUpdate)
{
    prompts.answers = {1};
    QCoro::waitFor(
        updater().showUpdateDialog(QStringLiteral("2.0.0"), QStringLiteral("https://127.0.0.1:1/v.dmg"), true));
    EXPECT_EQ(prompts.alerts[0].buttons[1], QStringLiteral("退出"));
    EXPECT_EQ(prompts.alerts[0].dismissal, UpdatePrompts::Dismissal::refused) << "only its two answers";
    EXPECT_EQ(quits, 1);

    prompts.answers = {1};
    QCoro::waitFor(
        updater().showUpdateDialog(QStringLiteral("2.0.0"), QStringLiteral("https://127.0.0.1:1/v.dmg"), false));
    // The alerts accumulate across both dialogs, so the normal update's alert sits at index 1; its
    // second button only postpones, and quits stays at 1.
    EXPECT_EQ(prompts.alerts[1].buttons[1], QStringLiteral("稍后"));
    EXPECT_EQ(prompts.alerts[1].dismissal, UpdatePrompts::Dismissal::allowed);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(prompts.windows.isEmpty());
    EXPECT_TRUE(opener.opened.isEmpty());
}

// An alert that ends without one of its buttons (Escape or the close button of a normal one; a
// mandatory one only as the application quits) is no answer: nothing is downloaded or opened,
// and the application goes on.
TEST_F(AutoUpdaterTest, AnAlertEndedWithoutAButtonDoesNothing)
{
    // Each of the four combinations below builds a fresh updater, while the shared fakes keep
    // recording, so every assertion expects the recordings to stay empty throughout.
    const QString image = imageUrl().toString();
    for (const bool force : {false, true}) {
        for (const auto& address : {std::optional<QString>(image), std::optional<QString>()}) {
            SCOPED_TRACE(std::string(force ? "mandatory" : "normal") + (address ? ", with an address" : ", none"));
            // An answer of -1 stands for an alert ended without choosing any button.
            prompts.answers = {-1};
            QCoro::waitFor(updater().showUpdateDialog(QStringLiteral("2.0.0"), address, force));
            ASSERT_FALSE(prompts.alerts.isEmpty());
            EXPECT_TRUE(prompts.windows.isEmpty());
            EXPECT_TRUE(opener.opened.isEmpty());
            EXPECT_EQ(quits, 0);
        }
    }
}

// Five opens are expected. One comes from the dialog's first button with no address, and one comes
// from each rejected address: unparsable, plain HTTP, FTP and file. None of them opens a window or
// creates anything under workParent.
TEST_F(AutoUpdaterTest, WithoutAUsableHttpsAddressTheMainWebAddressOpens)
{
    prompts.answers = {0};
    QCoro::waitFor(updater().showUpdateDialog(QStringLiteral("2.0.0"), std::nullopt, false));
    for (const char* address : {"not a url", "http://127.0.0.1:1/v.dmg", "ftp://127.0.0.1/v.dmg", "file:///etc/passwd"})
        updater().downloadWithProgress(QString::fromUtf8(address), QStringLiteral("2.0.0"));
    EXPECT_EQ(opener.opened, QList<QUrl>(5, QUrl(kMainWeb)));
    EXPECT_TRUE(prompts.windows.isEmpty());
    EXPECT_TRUE(QDir(workParent.path()).isEmpty());
}

// A 3 MiB body gives the transfer room to report progress more than once. The fractions must never
// decrease and must end at exactly 1.0.
TEST_F(AutoUpdaterTest, TheDownloadIsStoredPrivatelyWithProgress)
{
    QSignalSpy started(&hub, &AppEvents::downloadStarted);
    QSignalSpy progress(&hub, &AppEvents::downloadProgress);
    const QByteArray image(3 * 1024 * 1024, 'd');
    const auto path = downloadStored(image);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(started.size(), 1);
    ASSERT_EQ(prompts.windows.size(), 1);
    EXPECT_EQ(prompts.windows[0].version, QStringLiteral("2.4.1"));
    EXPECT_FALSE(prompts.windows[0].closed);

    QFileInfo stored(path);
    // The stored name embeds the version passed to downloadWithProgress, with a "v" prefix, not
    // the name in the address.
    EXPECT_EQ(stored.fileName(), QStringLiteral("Velmorand-v2.4.1.dmg"));
    // section(0, -2) drops the last path component, so the file's directory must sit directly
    // under workParent.
    EXPECT_EQ(stored.absolutePath().section(QLatin1Char('/'), 0, -2), QFileInfo(workParent.path()).absoluteFilePath());
    // 0x0077 masks the group and other permission bits of QFileDevice::Permissions, so only the
    // owner may have access.
    EXPECT_EQ(QFileInfo(stored.absolutePath()).permissions() & 0x0077, 0) << "the directory is private";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), image);

    ASSERT_FALSE(progress.isEmpty());
    // Starts at zero, so the first emitted fraction only has to be non-negative.
    double previous = 0;
    for (const auto& signal : progress) {
        EXPECT_GE(signal.first().toDouble(), previous);
        previous = signal.first().toDouble();
    }
    EXPECT_DOUBLE_EQ(previous, 1.0);
}

// Cancelling only closes the progress window. The transfer keeps running and still emits
// downloadComplete with a file that exists.
TEST_F(AutoUpdaterTest, CancellingClosesTheWindowButTheDownloadIsStillStored)
{
    answer(QStringLiteral("/downloads/Velmorand.dmg"), 200, QByteArray(512 * 1024, 'x'));
    QSignalSpy complete(&hub, &AppEvents::downloadComplete);
    updater().downloadWithProgress(imageUrl().toString(), QStringLiteral("2.4.1"));
    // The window exists as soon as downloadWithProgress returns, before the event loop has run.
    ASSERT_EQ(prompts.windows.size(), 1);
    prompts.windows[0].onCancel();
    EXPECT_TRUE(prompts.windows[0].closed);
    ASSERT_TRUE(complete.wait(10000));
    EXPECT_TRUE(QFileInfo::exists(complete.first().first().toString()));
}

// A refusal is no disk image, and the log tells it as the server's answer ("HTTP 404"), not as a
// stall: with a page, with no body at all, and with a body that stops coming within the idle limit.
TEST_F(AutoUpdaterTest, AnErrorStatusIsNoDiskImage)
{
    // A 500 ms limit keeps the halfway-stopping row short; even that row must be reported by its
    // status, not as idle.
    idleLimit = 500ms;
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        // Defaults to none, so only the third row stops its body partway.
        BodyBreak bodyBreak = BodyBreak::none;
    };
    const Case cases[] = {
        {"a page", 404, "<html>not found</html>"},
        {"no body", 404, ""},
        {"a page that stops halfway", 404, QByteArray(256 * 1024, 'p'), BodyBreak::silent},
        {"a server error", 503, "busy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The status and body come from the row, and the break is applied before the override is
        // installed.
        auto refused = answerOverride(QStringLiteral("/downloads/Velmorand.dmg"), c.status, c.body);
        refused.bodyBreak = c.bodyBreak;
        service.setOverride(QStringLiteral("/downloads/Velmorand.dmg"), refused);
        opener.opened.clear();
        prompts.windows.clear();
        CapturedLog log;
        QSignalSpy complete(&hub, &AppEvents::downloadComplete);
        const auto url = imageUrl();
        updater().downloadWithProgress(url.toString(), QStringLiteral("2.4.1"));
        // On failure the updater hands the download address itself to the browser; that open is
        // the signal that the failure path has finished.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !opener.opened.isEmpty(); }, 10000));
        EXPECT_EQ(opener.opened, QList<QUrl>{url});
        EXPECT_TRUE(prompts.windows[0].closed);
        EXPECT_TRUE(complete.isEmpty());
        EXPECT_TRUE(QDir(workParent.path()).isEmpty()) << "the working directory is removed";
        const auto failures = log.lines().filter(QStringLiteral("[AutoUpdater] Download failed: "));
        ASSERT_EQ(failures.size(), 1) << log.lines().join(QLatin1Char('|')).toStdString();
        // The line must end with the status number, which rules out the idle message for the
        // stalling row.
        EXPECT_TRUE(failures[0].endsWith(QStringLiteral("Download failed: HTTP ") + QString::number(c.status)))
            << failures[0].toStdString();
    }
}

// The idle limit the updater gives a download's request when none is set: 20 s.
TEST_F(AutoUpdaterTest, TheIdleLimitIsTwentySecondsByDefault)
{
    // A stalled body keeps the request alive, so its reply can be inspected while it is still
    // running.
    auto stalled = answerOverride(QStringLiteral("/downloads/Velmorand.dmg"), 200, QByteArray(256 * 1024, 'd'));
    stalled.bodyBreak = BodyBreak::silent;
    service.setOverride(QStringLiteral("/downloads/Velmorand.dmg"), stalled);
    auto& running = updater();
    running.downloadWithProgress(imageUrl().toString(), QStringLiteral("2.4.1"));
    // The reply is a child of the updater, so findChildren finds the single live request.
    const auto replies = running.findChildren<QNetworkReply*>();
    ASSERT_EQ(replies.size(), 1);
    // transferTimeout is given in milliseconds, so 20000 is twenty seconds.
    EXPECT_EQ(replies[0]->request().transferTimeout(), 20000);
    // Aborting ends the request now instead of after twenty seconds; the wait below then sees the
    // failure path open the address.
    replies[0]->abort();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !opener.opened.isEmpty(); }, 10000));
}

// A download that receives nothing for the idle limit takes the transport-failure path: the
// window, open from the start, closes and the address opens in the browser. On its own the network
// would give up on a dropped connect after minutes, and never on a server that stays silent.
TEST_F(AutoUpdaterTest, ADownloadThatReceivesNothingEndsAfterTheIdleLimit)
{
    idleLimit = 500ms;
    // Its port serves the row whose connect never completes.
    const SilentPort dropping;
    const QString stalledPath = QStringLiteral("/downloads/stalled.dmg");
    auto stalled = answerOverride(stalledPath, 200, QByteArray(256 * 1024, 'd'));
    stalled.bodyBreak = BodyBreak::silent;
    service.setOverride(stalledPath, stalled);
    struct Case {
        const char* name;
        QUrl url;
    };
    const Case cases[] = {
        {"the connect never completes", QUrl(QStringLiteral("https://127.0.0.1:%1/v.dmg").arg(dropping.port()))},
        {"the server accepts and never answers",
         QUrl(QStringLiteral("https://127.0.0.1:%1/v.dmg").arg(service.listenSilent()))},
        {"the body stops halfway", imageUrl(stalledPath)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opener.opened.clear();
        prompts.windows.clear();
        QSignalSpy complete(&hub, &AppEvents::downloadComplete);
        CapturedLog log;
        updater().downloadWithProgress(c.url.toString(), QStringLiteral("2.4.1"));
        // Before the event loop has run: nothing can have been sent or answered yet.
        ASSERT_EQ(prompts.windows.size(), 1);
        EXPECT_FALSE(prompts.windows[0].closed);

        // Allows far more than the 500 ms limit, leaving margin for connection setup on a loaded
        // machine.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !opener.opened.isEmpty(); }, 15000));
        EXPECT_EQ(opener.opened, QList<QUrl>{c.url});
        EXPECT_TRUE(prompts.windows[0].closed);
        // The message quotes the configured limit, which is why it reads 500 ms here.
        EXPECT_TRUE(log.contains(QStringLiteral("[AutoUpdater] Download failed: nothing received for 500 ms")))
            << log.lines().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(complete.isEmpty());
        EXPECT_TRUE(QDir(workParent.path()).isEmpty()) << "the working directory is removed";
    }
}

// Each pause is shorter than the 1500 ms idle limit, so every chunk restarts the idle timer, and
// the whole transfer may outlast the limit without being cut.
TEST_F(AutoUpdaterTest, ASlowDownloadThatKeepsReceivingIsNotCut)
{
    idleLimit = 1500ms;
    const QByteArray image(64 * 1024, 's');
    const QString path = QStringLiteral("/downloads/Velmorand.dmg");
    // Seven pauses of 300 ms: longer in all than the limit, never idle for long.
    auto slow = answerOverride(path, 200, image);
    slow.bodyPause = 300ms;
    service.setOverride(path, slow);
    QSignalSpy complete(&hub, &AppEvents::downloadComplete);
    QElapsedTimer clock;
    clock.start();
    updater().downloadWithProgress(imageUrl(path).toString(), QStringLiteral("2.4.1"));

    ASSERT_TRUE(complete.wait(15000));
    // Shows that the transfer really outlasted the limit, so the test covers the case it claims
    // to.
    EXPECT_GT(clock.elapsed(), idleLimit->count()) << "the download took longer than the limit";
    QFile file(complete.first().first().toString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), image);
    EXPECT_TRUE(opener.opened.isEmpty());
    // A completed download leaves the progress window open and opens nothing in the browser.
    EXPECT_FALSE(prompts.windows[0].closed);
}

// Installing submits one admin script that removes and then submits a launchd job under one label.
// The script also holds the generated install script and the stored path. The download's working
// directory is removed, and quit is called once.
TEST_F(AutoUpdaterTest, InstallingSubmitsTheScriptAndQuits)
{
    const auto path = downloadStored("image");
    ASSERT_FALSE(path.isEmpty());
    const auto workDir = QFileInfo(path).absolutePath();
    prompts.windows[0].onInstall();
    EXPECT_TRUE(prompts.windows[0].closed);

    ASSERT_EQ(admin.scripts.size(), 1);
    // Captures the label after each "launchctl remove" or "launchctl submit -l"; exactly two
    // labels must be found, and they must be equal.
    static const QRegularExpression labels(QStringLiteral("launchctl (?:remove|submit -l) (\\S+)"));
    QStringList seen;
    for (auto it = labels.globalMatch(admin.scripts[0]); it.hasNext();)
        seen.append(it.next().captured(1));
    ASSERT_EQ(seen.size(), 2) << admin.scripts[0].toStdString();
    EXPECT_EQ(seen[0], seen[1]);
    // The label is the fixed prefix followed by exactly eight uppercase hexadecimal digits,
    // anchored at both ends.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("\\Acom\\.velmorand\\.updater[0-9A-F]{8}\\z")).match(seen[0]).hasMatch());
    EXPECT_TRUE(admin.scripts[0].contains(UpdateInstaller::scriptText(QStringLiteral("2.4.1"))));
    EXPECT_TRUE(admin.scripts[0].contains(path));
    EXPECT_FALSE(QFileInfo::exists(workDir)) << "the job copied the disk image; the download goes";
    EXPECT_EQ(quits, 1);
}

// The runner reports failure with a message, as when the administrator prompt is cancelled.
TEST_F(AutoUpdaterTest, ARefusedSubmissionKeepsTheApplicationRunning)
{
    admin.handler = [](const QString&) { return AdminScriptResult{false, {}, QStringLiteral("User cancelled.")}; };
    CapturedLog log;
    const auto path = downloadStored("image");
    ASSERT_FALSE(path.isEmpty());
    prompts.windows[0].onInstall();
    EXPECT_EQ(admin.scripts.size(), 1);
    EXPECT_EQ(quits, 0);
    // After the refusal the stored image is opened locally instead, so the user can still install
    // it by hand.
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    EXPECT_TRUE(log.contains(QStringLiteral("[AutoUpdater] 自动安装提权失败: User cancelled.")));
}

// In openDownloadOnly mode no admin script runs and nothing quits. The working directory is
// opened, and an alert tells where the image lies.
TEST_F(AutoUpdaterTest, WithoutAnInstallerTheDownloadIsShownInstead)
{
    const auto path = downloadStored("image", Mode::openDownloadOnly);
    ASSERT_FALSE(path.isEmpty());
    const auto workDir = QFileInfo(path).absolutePath();
    prompts.windows[0].onInstall();
    EXPECT_TRUE(admin.scripts.isEmpty());
    EXPECT_EQ(quits, 0);
    // No install script is written into the working directory in this mode.
    EXPECT_FALSE(QFileInfo::exists(workDir + QStringLiteral("/velmorand_auto_install.sh")));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(workDir)});
    ASSERT_EQ(prompts.alerts.size(), 1);
    EXPECT_EQ(prompts.alerts[0].message, QStringLiteral("无法自动安装"));
    EXPECT_TRUE(prompts.alerts[0].informativeText.endsWith(workDir + QStringLiteral("/Velmorand-v2.4.1.dmg")));
}

// Two calls in a row must differ, and the suffix after the fixed prefix must be eight characters
// long.
TEST(UpdateInstaller, JobLabelsAreFreshAndEightCharactersLong)
{
    const auto first = UpdateInstaller::newJobLabel();
    const auto second = UpdateInstaller::newJobLabel();
    EXPECT_TRUE(first.startsWith(QStringLiteral("com.velmorand.updater")));
    EXPECT_EQ(first.size(), QStringLiteral("com.velmorand.updater").size() + 8);
    EXPECT_NE(first, second);
}

// Only an absolute path free of spaces, quotes, substitutions, newlines and parent references is
// accepted; the empty string is rejected.
TEST(UpdateInstaller, OnlyPlainAbsoluteWorkDirsGoIntoTheScript)
{
    EXPECT_TRUE(UpdateInstaller::isSafeWorkDir(QStringLiteral("/var/folders/x_/T/velmorand-update-a1B2c3")));
    for (const char* bad :
         {"relative/dir", "/tmp/a b", "/tmp/a\"b", "/tmp/$(id)", "/tmp/a\nb", "/tmp/../etc", "/tmp/`x`", ""})
        EXPECT_FALSE(UpdateInstaller::isSafeWorkDir(QString::fromUtf8(bad))) << bad;
}

// The shell's verdict on the text, without running it.
QString syntaxErrors(const QString& text)
{
    // bash -n parses standard input without running it. Closing the write channel ends that input
    // so bash can exit. An empty result means the text parsed, and a timeout or a nonzero exit
    // yields a message.
    QProcess bash;
    bash.start(QStringLiteral("/bin/bash"), {QStringLiteral("-n")});
    bash.write(text.toUtf8());
    bash.closeWriteChannel();
    if (!bash.waitForFinished(10000))
        return QStringLiteral("bash did not end");
    return bash.exitCode() == 0 ? QString()
                                : QString::fromUtf8(bash.readAllStandardError()) + QStringLiteral(" (exit status)");
}

// The directory and label are fixed values, so the expected lines can be spelled out in full.
TEST(UpdateInstaller, TheRootJobRunsOnlyItsOwnCopiesFromADirectoryOnlyRootCanWrite)
{
    const QString userDir = QStringLiteral("/private/tmp/velmorand-update-Ab12Cd");
    const QString label = QStringLiteral("com.velmorand.updaterAB12CD34");
    const auto script = UpdateInstaller::scriptText(QStringLiteral("2.4.1"));
    const auto submission = UpdateInstaller::submissionScript(label, userDir, QStringLiteral("2.4.1"));
    // Both generated texts must parse under bash before their content is inspected.
    EXPECT_EQ(syntaxErrors(script), QString());
    EXPECT_EQ(syntaxErrors(submission), QString());

    // The job directory is made fresh by root; the user's directory is only read, once, for the
    // disk image; the script is carried in the command and written there.
    const auto submissionLines = submission.split(QLatin1Char('\n'));
    EXPECT_TRUE(
        submissionLines.contains(QStringLiteral("WORK=$(/usr/bin/mktemp -d /private/tmp/velmorand-install.XXXXXX)")));
    // The user's directory appears only once, in the cp line, so nothing else in the job reads or
    // runs from it.
    EXPECT_EQ(submission.count(userDir), 1);
    EXPECT_TRUE(submissionLines.contains(QStringLiteral("/bin/cp -- '") + userDir
                                         + QStringLiteral("/Velmorand-v2.4.1.dmg' \"$WORK/Velmorand-v2.4.1.dmg\"")));
    // With the delimiter quoted, bash expands nothing inside the here-document, so the script
    // arrives exactly as generated.
    EXPECT_TRUE(submission.contains(QStringLiteral("<<'VELMORAND_INSTALLER'\n") + script
                                    + QStringLiteral("\nVELMORAND_INSTALLER\n")));
    EXPECT_TRUE(submission.endsWith(QStringLiteral("/bin/launchctl submit -l ") + label
                                    + QStringLiteral(" -- /bin/bash \"$WORK/velmorand_auto_install.sh\"\n")));

    // Every file of the job lies in its own directory.
    EXPECT_TRUE(script.contains(QStringLiteral("\nWORK=\"$(/usr/bin/dirname \"$0\")\"\n")));
    // The multiline option anchors each assignment at a line start. Each file variable must be
    // rooted at $WORK, and they must appear in exactly this order.
    static const QRegularExpression fileVariable(QStringLiteral("^(LOG|DMG|STAGING|MOUNT_POINT)=(.*)$"),
                                                 QRegularExpression::MultilineOption);
    QStringList variables;
    for (auto it = fileVariable.globalMatch(script); it.hasNext();) {
        const auto match = it.next();
        variables.append(match.captured(1));
        EXPECT_TRUE(match.captured(2).startsWith(QStringLiteral("\"$WORK/"))) << match.captured(0).toStdString();
    }
    EXPECT_EQ(variables,
              (QStringList{QStringLiteral("LOG"), QStringLiteral("DMG"), QStringLiteral("STAGING"),
                           QStringLiteral("MOUNT_POINT")}));
    // No /tmp path in the script itself: its files all derive from its own directory.
    EXPECT_FALSE(script.contains(QStringLiteral("/tmp")));

    // The new copy must carry our team's signature before the old one is removed.
    const auto verification = script.indexOf(
        QStringLiteral(
            "/usr/bin/codesign --verify --deep --strict -R='anchor apple generic and certificate leaf[subject.OU] = \"")
        + UpdateInstaller::teamIdentifier + QStringLiteral("\"' \"$STAGING/$APP_NAME\""));
    EXPECT_GE(verification, 0);
    // The signature check must come before the removal of the installed application, so a failing
    // check leaves the old copy in place.
    EXPECT_LT(verification, script.indexOf(QStringLiteral("rm -rf \"$APP_PATH\"")));
    // The script only verifies signatures and never signs anything.
    EXPECT_FALSE(script.contains(QStringLiteral("--sign")));
}

// The install script run by bash from a job directory, with stand-ins for the macOS tools that
// record their calls; codesign, called by its absolute path, is missing here and so refuses.
class InstallScriptRun : public ::testing::Test {
protected:
    // Each stubbed tool succeeds and records its call. The script is written into job, so the
    // dirname of $0 in the script resolves to the job directory.
    void SetUp() override
    {
        ASSERT_TRUE(QDir(tools.path()).mkpath(QStringLiteral(".")));
        for (const auto* tool : {"hdiutil", "ditto", "killall", "xattr", "open"})
            stub(QLatin1String(tool), 0);
        stub(QStringLiteral("pgrep"), 1); // the old application has ended
        // The same file name that the submission writes and launchd runs.
        const auto scriptPath = job.filePath(QStringLiteral("velmorand_auto_install.sh"));
        QFile script(scriptPath);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(UpdateInstaller::scriptText(QStringLiteral("2.4.1")).toUtf8());
    }

    // A tool that records its arguments and ends with the status.
    void stub(const QString& name, int status)
    {
        // The generated sh script appends the tool name and its arguments to the calls file, then
        // exits with the given status. Owner read, write and execute permission is enough for bash
        // to run it.
        QFile file(tools.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> '%2'\nexit %3\n")
                       .arg(name, calls(), QString::number(status))
                       .toUtf8());
        // Rewriting an existing stub, as the hdiutil test does, replaces its status.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString calls() const { return tools.filePath(QStringLiteral("calls")); }

    // Runs the script; its exit status, the calls and the log's last line.
    int run()
    {
        QProcess bash;
        auto environment = QProcessEnvironment::systemEnvironment();
        // The stubs come first, so every tool the script calls by bare name resolves to a
        // recording stub before any system copy.
        environment.insert(QStringLiteral("PATH"), tools.path() + QStringLiteral(":/usr/bin:/bin"));
        bash.setProcessEnvironment(environment);
        bash.start(QStringLiteral("/bin/bash"), {job.filePath(QStringLiteral("velmorand_auto_install.sh"))});
        // -1 marks a timeout; bash's own exit statuses are never negative.
        if (!bash.waitForFinished(20000))
            return -1;
        return bash.exitCode();
    }

    QStringList recorded(const QString& fileName) const
    {
        QFile file(fileName);
        // A missing file yields an empty list, for example when no tool was ever called.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir tools;
    QTemporaryDir job;
};

// Making hdiutil fail stops the job after two recorded calls, the second being the attach of the
// image inside the job directory; the log's last line names the abort.
TEST_F(InstallScriptRun, AFailedMountStopsTheJob)
{
    stub(QStringLiteral("hdiutil"), 1);
    EXPECT_NE(run(), 0);
    const auto calls = recorded(this->calls());
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(
        calls[1].startsWith(QStringLiteral("hdiutil attach ") + job.path() + QStringLiteral("/Velmorand-v2.4.1.dmg")));
    EXPECT_TRUE(recorded(job.filePath(QStringLiteral("velmorand_install.log")))
                    .last()
                    .endsWith(QStringLiteral("mount failed, aborting")));
}

// With no codesign present, the single ditto copy into staging still happens, but nothing touches
// /Applications, and the log ends on the signature failure.
TEST_F(InstallScriptRun, AnApplicationWithoutOurSignatureIsNeverInstalled)
{
    EXPECT_NE(run(), 0);
    const auto calls = recorded(this->calls());
    EXPECT_TRUE(calls.filter(QStringLiteral("/Applications")).isEmpty()) << calls.join(QLatin1Char('|')).toStdString();
    // Exactly one ditto call: the copy that stages the new application before verification.
    EXPECT_EQ(calls.filter(QStringLiteral("ditto ")).size(), 1);
    EXPECT_TRUE(recorded(job.filePath(QStringLiteral("velmorand_install.log")))
                    .last()
                    .endsWith(QStringLiteral("signature check failed, aborting")));
}

} // namespace
