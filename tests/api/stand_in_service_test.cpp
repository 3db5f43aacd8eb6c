// The stand-in service's own rules, seen from a plain HTTP client: what it refuses and what it
// records; and what a purchase does to its account. (Its answers to the client's calls are
// covered by the call tests.)
#include "api/app_sign.h"

#include "api_test_support.h"
#include "stand_in_service/http_message.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoroNetworkReply>

using namespace api_test;

namespace {

// A status of 0 means the reply carried no HTTP status; json stays empty when the body is not a
// JSON object.
struct RawAnswer {
    int status = 0;
    QJsonObject json;
};

QCoro::Task<RawAnswer> rawPost(QNetworkAccessManager* network, QUrl url, QList<QPair<QByteArray, QByteArray>> headers,
                               QByteArray body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // The reply is owned here and deleted once its status and body have been read.
    std::unique_ptr<QNetworkReply> reply(co_await network->post(request, body));
    co_return RawAnswer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                        QJsonDocument::fromJson(reply->readAll()).object()};
}

} // namespace

class StandInServiceTest : public ApiTest {
protected:
    RawAnswer post(const QString& path, const QList<QPair<QByteArray, QByteArray>>& headers)
    {
        const QUrl target(url + path);
        // Every call posts the same login body; only the path and headers vary between cases.
        return awaitTask(
            rawPost(&network, target, headers, R"({"email":"demo@velmorand.test","password":"velmorand-demo"})"));
    }
    // The headers come in a fixed order (app, timestamp, signature), which lets a case drop the
    // app header with removeFirst. A non-empty sign replaces the computed signature.
    static QList<QPair<QByteArray, QByteArray>> signature(qint64 seconds, QByteArray sign = {})
    {
        const auto ts = AppSign::timestampText(seconds);
        return {{"X-Velmorand-App", "1"},
                {"X-Velmorand-App-Ts", ts},
                {"X-Velmorand-App-Sign", sign.isEmpty() ? AppSign::signature(ts) : sign}};
    }

    QNetworkAccessManager network;
};

TEST_F(StandInServiceTest, EveryPostNeedsAFreshValidSignature)
{
    const auto now = QDateTime::currentSecsSinceEpoch();
    struct Case {
        const char* name;
        QList<QPair<QByteArray, QByteArray>> headers;
        int status;
    };
    auto withoutApp = signature(now);
    // Removes the first header, "X-Velmorand-App", while keeping a valid timestamp and signature.
    withoutApp.removeFirst();
    // Each refusal must come from a single fault. The stale case signs correctly but uses a
    // timestamp one hour old, and the wrong case sends 64 'a' characters.
    const Case cases[] = {
        {"valid", signature(now), 200},
        {"missing", {}, 403},
        {"without the app header", withoutApp, 403},
        {"wrong signature", signature(now, QByteArray(64, 'a')), 403},
        {"stale timestamp", signature(now - 3600), 403},
    };
    for (const auto& c : cases) {
        const auto answer = post(QStringLiteral("/api/login"), c.headers);
        EXPECT_EQ(answer.status, c.status) << c.name;
        // Every refused case has to carry the same refusal message, not just the status.
        if (c.status == 403) {
            EXPECT_EQ(answer.json.value(QLatin1String("msg")), QStringLiteral("签名校验失败")) << c.name;
        }
    }
}

TEST_F(StandInServiceTest, AccountCallsNeedTheSession)
{
    const auto now = QDateTime::currentSecsSinceEpoch();
    // Correctly signed but never logged in, so the refusal comes from the missing session rather
    // than the signature.
    const auto answer = post(QStringLiteral("/api/order/create"), signature(now));
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.json,
              (QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("msg"), QStringLiteral("请先登录")}}));
    auto forged = signature(now);
    // A session cookie the service never issued must be refused like no cookie at all.
    forged.append(qMakePair(QByteArray("Cookie"), QByteArray("velmorand_session=0123456789abcdef")));
    EXPECT_EQ(post(QStringLiteral("/api/order/create"), forged).status, 401);
    // With a valid signature, an unknown path yields 404, which tells it apart from a signature
    // refusal.
    EXPECT_EQ(post(QStringLiteral("/api/nowhere"), signature(now)).status, 404);
}

TEST_F(StandInServiceTest, TheLogHoldsMethodTargetHeadersAndBody)
{
    post(QStringLiteral("/api/login?via=test"), signature(QDateTime::currentSecsSinceEpoch()));

    // Expects the fixture's service to start each test with an empty log, so the single post is
    // its only entry.
    ASSERT_EQ(service.requests().size(), 1);
    const auto& request = service.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, QByteArray("/api/login?via=test"));
    EXPECT_EQ(request.path(), QStringLiteral("/api/login"));
    EXPECT_EQ(request.queryItem(QStringLiteral("via")), QStringLiteral("test"));
    // Looked up in lower case while sent as "X-Velmorand-App", so the lookup has to ignore case.
    EXPECT_EQ(request.header("x-velmorand-app"), QByteArray("1"));
    EXPECT_TRUE(request.body.contains("velmorand-demo"));
    EXPECT_EQ(request.localPort, port);
}

TEST_F(StandInServiceTest, OverridesApplyAsManyTimesAsAsked)
{
    StandInService::Override once;
    once.status = 503;
    once.body = "{}";
    // Applied to one request only; the second post gets the service's normal answer.
    once.times = 1;
    service.setOverride(QStringLiteral("/api/login"), once);
    const auto now = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(post(QStringLiteral("/api/login"), signature(now)).status, 503);
    EXPECT_EQ(post(QStringLiteral("/api/login"), signature(now)).status, 200);
}

TEST(StandInRequestParser, ARequestArrivingInAnyPiecesParsesTheSame)
{
    const QByteArray request = "POST /api/x?token=a%20b HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: session=s1; other=2\r\n"
                               "Content-Length: 5\r\n\r\nhello";
    // Piece sizes that do and do not divide the request, down to a byte at a time, and the whole
    // request at once.
    for (const qsizetype piece : std::initializer_list<qsizetype>{1, 2, 3, 4, 7, request.size()}) {
        HttpRequestParser parser;
        auto state = HttpRequestParser::State::incomplete;
        for (qsizetype at = 0; at < request.size(); at += piece) {
            // Checked before each feed, so the parser may report complete only after the last
            // piece, the fifth body byte that Content-Length 5 asks for.
            ASSERT_EQ(state, HttpRequestParser::State::incomplete) << piece;
            state = parser.feed(request.mid(at, piece));
        }
        ASSERT_EQ(state, HttpRequestParser::State::complete) << piece;
        EXPECT_EQ(parser.request().path(), QStringLiteral("/api/x"));
        EXPECT_EQ(parser.request().queryItem(QStringLiteral("token")), QStringLiteral("a b"));
        // Of the two cookies only session's value comes back, and the query's %20 is decoded to a
        // space.
        EXPECT_EQ(parser.request().cookies("session"), QList<QByteArray>{"s1"});
        EXPECT_EQ(parser.request().body, QByteArray("hello"));
    }
}

TEST(StandInRequestParser, AHeadWithoutEndIsRefusedPastItsLimit)
{
    HttpRequestParser parser;
    // The request line is fed without the blank line that ends a head. The loop below adds up to
    // 70 KiB and stops as soon as the state leaves incomplete.
    auto state = parser.feed("GET / HTTP/1.1\r\n");
    // A byte at a time, as a slow client sends it; each piece is scanned once.
    for (int i = 0; i < 70 * 1024 && state == HttpRequestParser::State::incomplete; ++i)
        state = parser.feed("x");
    EXPECT_EQ(state, HttpRequestParser::State::malformed);
}

TEST(StandInPurchase, ABoughtPlanLengthensThePlanFromItsEndOrFromTodayOnceItHasPassed)
{
    // Read around the purchase, so that a day that turns meanwhile still counts as today.
    const auto endText = [](const QDate& date) { return date.toString(Qt::ISODate); };
    struct Case {
        const char* name;
        QString expireBefore;
        QString plan;
        int days;
        bool fromToday; // else from the end it had
    };
    // Worked: 66 days left plus 30 days gives today + 96; 40 days past plus 91 days gives today +
    // 91.
    const auto ahead = [&](int days) { return endText(QDate::currentDate().addDays(days)); };
    const Case cases[] = {
        {"a month added to a plan with time left", ahead(66), QStringLiteral("标准版"), 30, false},
        {"a year added to a plan with time left", ahead(3), QStringLiteral("旗舰版"), 365, false},
        {"a quarter counted from today after the end has passed", ahead(-40), QStringLiteral("高级版"), 91, true},
        {"a month counted from today when the plan ends today", ahead(0), QStringLiteral("基础版"), 30, true},
        {"a month counted from today without a readable end", QStringLiteral("永久"), QStringLiteral("基础版"), 30,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = StandInState::seeded();
        state.account.expire = c.expireBefore;
        const auto before = QDate::currentDate();
        state.activatePlan(c.plan);
        const auto after = QDate::currentDate();
        QStringList expected;
        // Two accepted dates, from before and after the purchase, so a date that turns mid-call
        // still matches.
        if (c.fromToday)
            expected = {endText(before.addDays(c.days)), endText(after.addDays(c.days))};
        else
            expected = {endText(QDate::fromString(c.expireBefore, Qt::ISODate).addDays(c.days))};
        // When both dates are equal the list holds the same end twice, which contains matches just
        // the same.
        EXPECT_TRUE(expected.contains(state.account.expire)) << qPrintable(state.account.expire);
        EXPECT_EQ(state.account.plan, c.plan);
    }
}
