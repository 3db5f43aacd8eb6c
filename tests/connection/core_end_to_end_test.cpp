// The proxy core for real, on loopback: the wrapped v2ray as our core, a second v2ray as the
// Trojan server, a local HTTP server as the destination.
#include "connection/xray_error.h"
#include "connection/xray_manager.h"
#include "platform/paths.h"
#include "platform/settings_keys.h"
#include "support/child_processes.h"
#include "support/core_ports_claim.h"
#include "support/core_test_environment.h"
#include "support/local_http_server.h"
#include "support/proxy_client.h"
#include "support/qt_printers.h"
#include "support/task_failure.h"
#include "support/temp_settings.h"
#include "support/trojan_server.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QHostAddress kLoopback(QHostAddress::LocalHost);

// Each test gets a fresh fixture. SetUp starts the Trojan server and builds core options rooted in
// a temporary runtime directory, so no configuration or data file carries over between tests.
class CoreEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAKE_CORE_PORTS_OR_END_TEST(ports);
        QString why;
        // A fatal failure here stops SetUp, and googletest then skips the test body; why carries
        // the reason into the failure message.
        ASSERT_TRUE(trojan.start(&why)) << why.toStdString();
        // The core trusts the test authority that signed the Trojan server's certificate.
        qputenv("SSL_CERT_FILE", TrojanServer::caCertificate().toUtf8());
        const auto options = loopbackCoreOptions(runtime.path(), &why);
        ASSERT_TRUE(options) << why.toStdString();
        coreOptions = *options;
    }

    QString configDir() const { return coreOptions.configDir; }

    // The routing mode is written to the temporary settings store before the manager is built.
    // resourcesDir can be swapped so a test can hand the manager a directory with a different set
    // of files.
    std::unique_ptr<XrayManager> makeManager(const QString& mode, const QString& resourcesDir = Paths::resourcesDir())
    {
        settings.store->setValue(SettingsKeys::mihomoMode, mode);
        XrayManager::Options options = coreOptions;
        options.resourcesDir = resourcesDir;
        return std::make_unique<XrayManager>(*settings.store, *launcher, options);
    }

    // failureOf turns the start task's outcome into an optional error: empty means the core
    // started, which is why tests assert it is false.
    std::optional<XrayError> start(XrayManager& manager)
    {
        return failureOf<XrayError>(manager.start(trojan.node(), QStringLiteral("127.0.0.1")));
    }

    // QCoro::waitFor runs the event loop until the fetch finishes; an empty result marks a failed
    // fetch.
    std::optional<HttpAnswer> fetchViaSocks(const QString& path = QStringLiteral("/hello"))
    {
        return QCoro::waitFor(fetchThroughSocks5(XrayManager::proxyPort, kLoopback, http.port(), path));
    }

    // Whether the Trojan server has carried a connection to the HTTP server.
    bool tunnelled()
    {
        // The Trojan server's output only grows, so once this turns true it stays true for the
        // rest of the test. That is why the rule-mode check runs before any tunnelled fetch.
        return trojan.output().contains(QByteArray("accepted tcp:127.0.0.1:" + QByteArray::number(http.port())));
    }

    // First made, last gone: the ports stay ours until everything that used them has ended.
    CorePortsClaim ports;
    QTemporaryDir runtime;
    std::unique_ptr<ChildProcessLauncher> launcher = ChildProcessLauncher::makeNative();
    XrayManager::Options coreOptions;
    TempSettings settings;
    TrojanServer trojan;
    LocalHttpServer http;
};

TEST_F(CoreEndToEndTest, ATrojanNodeTunnelsThroughBothLocalProxies)
{
    auto manager = makeManager(QStringLiteral("global"));
    const auto error = start(*manager);
    ASSERT_FALSE(error) << error->description().toStdString();
    ASSERT_TRUE(manager->isRunning());

    const auto viaSocks = fetchViaSocks();
    ASSERT_TRUE(viaSocks);
    EXPECT_EQ(viaSocks->status, 200);
    EXPECT_EQ(viaSocks->body, LocalHttpServer::greeting());
    // The server's log line can arrive after the response has already reached the client, hence
    // the wait of up to 5 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tunnelled(); }, 5000)) << trojan.output().toStdString();

    const auto viaHttp = QCoro::waitFor(
        fetchThroughHttpProxy(XrayManager::httpPort, kLoopback, http.port(), QStringLiteral("/over-http")));
    ASSERT_TRUE(viaHttp);
    EXPECT_EQ(viaHttp->status, 200);
    EXPECT_EQ(viaHttp->body, LocalHttpServer::greeting());
    // Exactly two requests, one per local proxy, show that each fetch reached the server once.
    EXPECT_EQ(http.requests().size(), 2);
    manager->stop();
}

TEST_F(CoreEndToEndTest, TheRoutingModeDecidesAndAModeChangeRestartsTheCore)
{
    auto manager = makeManager(QStringLiteral("rule"));
    QSignalSpy kernelLog(manager.get(), &XrayManager::kernelLog);
    ASSERT_FALSE(start(*manager));
    const auto firstCore = manager->processId();

    // Rule mode: "CN" (here 127.0.0.0/8) goes direct, past the Trojan server.
    ASSERT_TRUE(fetchViaSocks());
    EXPECT_FALSE(tunnelled());

    QCoro::waitFor(manager->setMode(QStringLiteral("global")));
    ASSERT_TRUE(manager->isRunning());
    EXPECT_NE(manager->processId(), firstCore);
    // On Linux a /proc entry exists while the process (or its zombie) does, so its absence means
    // the first core has ended.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(*firstCore))) << "the first core has ended";
    ASSERT_TRUE(fetchViaSocks());
    EXPECT_TRUE(QTest::qWaitFor([&] { return tunnelled(); }, 5000));
    manager->stop();

    // Each core's log tells where its connection went: first direct, then through the tunnel.
    const auto destination = QStringLiteral("accepted tcp:127.0.0.1:%1 ").arg(http.port());
    QStringList routes;
    // qWaitFor calls this repeatedly, so it clears routes and rescans every captured emission; one
    // emission may hold several log lines.
    const auto collect = [&] {
        routes.clear();
        for (const auto& arguments : kernelLog) {
            for (const auto& line : arguments.at(0).toString().split(QLatin1Char('\n')))
                if (const auto at = line.indexOf(destination); at >= 0)
                    routes.append(line.mid(at + destination.size()));
        }
        return routes.size() >= 2;
    };
    EXPECT_TRUE(QTest::qWaitFor(collect, 5000));
    // The order follows the cores: the rule-mode core logged first, the global-mode core second.
    EXPECT_EQ(routes, (QStringList{QStringLiteral("[direct]"), QStringLiteral("[proxy]")}));
}

TEST_F(CoreEndToEndTest, TheTrafficCountersShowADownload)
{
    constexpr qint64 size = 10 * 1024 * 1024;
    auto manager = makeManager(QStringLiteral("global"));
    ASSERT_FALSE(start(*manager));
    const auto answer = fetchViaSocks(QStringLiteral("/bytes/%1").arg(size));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->body.size(), size);
    EXPECT_EQ(answer->body, LocalHttpServer::bytesBody(size));
    // The monitor reports once a second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return manager->lastTraffic().down >= size * 9 / 10; }, 5000));
    const auto traffic = manager->lastTraffic();
    EXPECT_LE(traffic.down, size * 11 / 10);
    EXPECT_GT(traffic.up, 0);
    // Upload must be nonzero but below 1048576 bytes, a tenth of the download.
    EXPECT_LT(traffic.up, size / 10);
    manager->stop();
    // Stopping resets the traffic reading to zero.
    EXPECT_EQ(manager->lastTraffic().down, 0);
}

TEST_F(CoreEndToEndTest, StopLeavesNoChildProcessBehind)
{
    const auto before = childProcesses();
    auto manager = makeManager(QStringLiteral("global"));
    ASSERT_FALSE(start(*manager));
    // The core and its traffic monitor.
    EXPECT_TRUE(QTest::qWaitFor([&] { return childProcesses().size() == before.size() + 2; }, 5000));
    EXPECT_TRUE(childProcesses().contains(*manager->processId()));
    manager->stop();
    EXPECT_FALSE(manager->isRunning());
    // Equality with the earlier snapshot means no child outlived stop, and none were added.
    EXPECT_EQ(childProcesses(), before);
}

TEST_F(CoreEndToEndTest, ACoreWithoutItsGeodataFailsToStart)
{
    // Resources holding the core but no data files, and no copies in the directory.
    QTemporaryDir resources;
    // Only the core binary is linked into the fresh directory, and the configuration directory's
    // copies are removed below, so no geodata is reachable.
    ASSERT_TRUE(
        QFile::link(Paths::resourcesDir() + QStringLiteral("/xray"), resources.filePath(QStringLiteral("xray"))));
    QFile::remove(configDir() + QStringLiteral("/geoip.dat"));
    QFile::remove(configDir() + QStringLiteral("/geosite.dat"));
    auto manager = makeManager(QStringLiteral("rule"), resources.path());
    const auto error = start(*manager);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), XrayError::exitedAtStart);
    // Only the prefix is compared; the text that follows it is left unchecked.
    EXPECT_TRUE(error->description().startsWith(QStringLiteral("xray 内核启动后立即退出: ")))
        << error->description().toStdString();
    EXPECT_FALSE(manager->isRunning());
}

} // namespace
