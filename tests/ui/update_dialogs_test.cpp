#include "outside_text.h"
#include "support/event_waits.h"
#include "support/screenshot.h"
#include "ui/common/button.h"
#include "ui/shell/download_progress_view.h"
#include "ui/shell/update_dialogs.h"

#include "api/api_service.h"
#include "app/app_events.h"
#include "app/auto_updater.h"
#include "app/updater_fakes.h"
#include "platform/fakes/recording_admin_script_runner.h"
#include "support/loopback_ports.h"
#include "support/temp_settings.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QMessageBox* openBox()
{
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    }
    return nullptr;
}

TEST(UpdateDialogs, AnAlertAnswersTheButtonPressed)
{
    struct Case {
        int press; // -1: closed with Escape
        int answer;
    };
    for (const auto& c : {Case{0, 0}, Case{1, 1}, Case{-1, -1}}) {
        SCOPED_TRACE(testing::Message() << "press " << c.press);
        AppEvents hub;
        UpdateDialogs dialogs(hub);
        auto task = dialogs.alert(QStringLiteral("发现新版本 v9.9.9"), QStringLiteral("当前版本: v1.0.0"),
                                  {QStringLiteral("下载更新"), QStringLiteral("稍后")});
        QMessageBox* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = openBox()) != nullptr; }, 2000));
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("下载更新"));
        EXPECT_EQ(box->informativeText(), QStringLiteral("当前版本: v1.0.0"));
        if (c.press >= 0)
            box->buttons()[c.press]->click();
        else
            QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_EQ(QCoro::waitFor(std::move(task)), c.answer);
    }
}

TEST(UpdateDialogs, EscapeAndTheCloseButtonDismissWithoutPressingQuit)
{
    for (const bool escape : {true, false}) {
        AppEvents hub;
        UpdateDialogs dialogs(hub);
        auto task = dialogs.alert(QStringLiteral("发现新版本 v9.9.9"), QStringLiteral("当前版本: v1.0.0"),
                                  {QStringLiteral("下载更新"), QStringLiteral("退出")});
        QMessageBox* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = openBox()) != nullptr; }, 2000));
        if (escape)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
        EXPECT_EQ(QCoro::waitFor(std::move(task)), -1) << (escape ? "Escape" : "close button");
    }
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

    auto task = updater.showUpdateDialog(QStringLiteral("2.4.1"), url.toString(), false);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = openBox()) != nullptr; }, 2000));
    box->defaultButton()->click();
    QCoro::waitFor(std::move(task));

    ASSERT_TRUE(windowAtStart);
    EXPECT_EQ(windowAtStart->windowTitle(), QStringLiteral("正在下载 v2.4.1"));
    // A dropped connect alone would hold for minutes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.opened.isEmpty(); }, 15000));
    EXPECT_EQ(opener.opened, QList<QUrl>{url});
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowAtStart.isNull(); }, 2000)) << "the window closes";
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
                              {QStringLiteral("下载更新"), QStringLiteral("稍后")});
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
