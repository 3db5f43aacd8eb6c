#include "stand_in_service.h"

#include "api/app_sign.h"
#include "stand_in_session.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

#include <algorithm>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing file gives empty bytes, which listenHttps then reports as an unreadable
    // certificate or key.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Matches "/api/tickets/{id}/messages" against a path; the number goes to `id`.
bool matches(const QString& pattern, const QString& path, qint64& id)
{
    // "/api/tickets/7/messages" splits into "", "api", "tickets", "7" and "messages". The segment
    // counts must be equal, so a trailing slash makes a path miss. An "{id}" segment must parse as
    // a whole number: "7" sets id to 7, and "x7" fails.
    const auto want = pattern.split(QLatin1Char('/'));
    const auto have = path.split(QLatin1Char('/'));
    if (want.size() != have.size())
        return false;
    for (qsizetype i = 0; i < want.size(); ++i) {
        if (want[i] == QLatin1String("{id}")) {
            bool isNumber = false;
            // id may already be written when a later segment fails; route() resets it to 0 for
            // each candidate.
            id = have[i].toLongLong(&isNumber);
            if (!isNumber)
                return false;
        } else if (want[i] != have[i]) {
            return false;
        }
    }
    return true;
}

bool hasValidSignature(const HttpRequest& request)
{
    const auto app = request.header(AppSign::appHeader);
    const auto ts = request.header(AppSign::timestampHeader);
    const auto sign = request.header(AppSign::signatureHeader);
    // The app header must be exactly "1", and both the timestamp and the signature must be
    // present.
    if (app != QByteArray("1") || !ts || !sign)
        return false;
    bool isNumber = false;
    const auto seconds = ts->toLongLong(&isNumber);
    // The absolute difference accepts timestamps that are too old or too far ahead equally. With a
    // window of W seconds, a timestamp W+1 seconds old fails.
    if (!isNumber || std::llabs(QDateTime::currentSecsSinceEpoch() - seconds) > StandInService::signatureWindowSeconds)
        return false;
    // The expected signature depends only on the timestamp text as sent.
    return *sign == AppSign::signature(*ts);
}

} // namespace

StandInService::StandInService(QObject* parent)
    : QObject(parent)
    , m_state(StandInState::seeded())
{
    // Order matters: route() uses the first route whose pattern and method both match.
    for (const auto& group : {accountRoutes(), catalogRoutes(), commerceRoutes(), supportRoutes(), communityRoutes()})
        m_routes += group;
}

quint16 StandInService::start(HttpListener* listener, quint16 port)
{
    // A listener that cannot bind is deleted and never listed. 0 means failure, because a
    // successful listen reports a real port.
    if (!listener->listen(port)) {
        m_lastError = listener->errorString();
        delete listener;
        return 0;
    }
    m_listeners.append(listener);
    return listener->port();
}

quint16 StandInService::listenHttp(quint16 port)
{
    // The handler captures this; the listener is the service's child, so it does not outlive the
    // service.
    auto handler = [this](const HttpRequest& request) { return handle(request); };
    return start(new HttpListener(HttpListener::Mode::answering, handler, std::nullopt, this), port);
}

quint16 StandInService::listenHttps(const QString& certificateFile, const QString& keyFile, quint16 port)
{
    const auto certificates = QSslCertificate::fromData(readFile(certificateFile), QSsl::Pem);
    // The key is read only as RSA in PEM format; any other key gives a null key and the error
    // below.
    const QSslKey key(readFile(keyFile), QSsl::Rsa, QSsl::Pem);
    if (certificates.isEmpty() || key.isNull()) {
        m_lastError
            = QStringLiteral("certificate or key not readable: ") + certificateFile + QStringLiteral(", ") + keyFile;
        return 0;
    }
    auto tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificates.first());
    tls.setPrivateKey(key);
    // The server asks clients for no certificate.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto handler = [this](const HttpRequest& request) { return handle(request); };
    return start(new HttpListener(HttpListener::Mode::answering, handler, tls, this), port);
}

quint16 StandInService::listenSilent(quint16 port)
{
    // The empty handler is never called, because a silent listener never serves.
    return start(new HttpListener(HttpListener::Mode::silent, {}, std::nullopt, this), port);
}

quint16 StandInService::closedPort()
{
    QTcpServer probe;
    // Binds an unused port, reads it, and frees it, giving a port that nothing listens on right
    // afterwards. Another process may still take it later.
    probe.listen(QHostAddress::LocalHost, 0);
    const auto port = probe.serverPort();
    probe.close();
    return port;
}

QString StandInService::baseUrl(quint16 port) const
{
    // https only when a TLS listener holds that port; an unknown port gives http. The host is
    // always 127.0.0.1.
    const bool tls = std::any_of(m_listeners.begin(), m_listeners.end(), [port](const HttpListener* listener) {
        return listener->port() == port && listener->isTls();
    });
    return (tls ? QStringLiteral("https") : QStringLiteral("http")) + QStringLiteral("://127.0.0.1:")
        + QString::number(port);
}

QStringList StandInService::baseUrls() const
{
    QStringList urls;
    for (const auto* listener : m_listeners) {
        // Silent listeners are left out; the URLs follow the order in which the listeners started.
        if (listener->mode() == HttpListener::Mode::answering)
            urls.append(baseUrl(listener->port()));
    }
    return urls;
}

void StandInService::offerUpdate(const QString& version, const QByteArray& image, std::chrono::milliseconds pause)
{
    // The version check then answers this version, and its URL points at the override set below.
    m_state.latestVersion = version;
    Override download;
    download.method = "GET";
    download.status = 200;
    download.body = image;
    download.contentType = "application/octet-stream";
    download.bodyPause = pause;
    setOverride(updateImagePath(version), download);
}

void StandInService::setOverride(const QString& path, const Override& override)
{
    // Appends rather than replaces: earlier overrides for the same path stay, and matchingOverride
    // prefers the latest.
    m_overrides.append({path, override});
}

QList<HttpRequest> StandInService::requestsTo(const QString& path) const
{
    QList<HttpRequest> found;
    for (const auto& request : m_requests) {
        if (request.path() == path)
            found.append(request);
    }
    return found;
}

StandInService::Override* StandInService::matchingOverride(const HttpRequest& request)
{
    // The latest override set for a path wins.
    for (auto it = m_overrides.rbegin(); it != m_overrides.rend(); ++it) {
        auto& [path, override] = *it;
        // A times of 0 means used up. A negative count is never decremented by handle(), so it
        // never runs out.
        if (path != request.path() || override.times == 0)
            continue;
        // An unset method or port matches any.
        if (override.method && *override.method != request.method)
            continue;
        if (override.port && *override.port != request.localPort)
            continue;
        return &override;
    }
    return nullptr;
}

HttpReply StandInService::handle(const HttpRequest& request)
{
    // Every request is recorded and announced, including ones that an override answers, delays or
    // drops.
    m_requests.append(request);
    emit requestReceived(request);

    auto* override = matchingOverride(request);
    if (!override)
        return {route(request)};
    if (override->times > 0)
        --override->times;
    HttpReply reply;
    reply.delay = override->delay;
    reply.drop = override->drop;
    reply.bodyBreak = override->bodyBreak;
    reply.bodyPause = override->bodyPause;
    // If an override sets status or body, it gives a canned answer: status defaults to 200 and
    // body to empty. Otherwise the normal route answers, still shaped by delay, drop, break and
    // pause.
    if (override->status || override->body) {
        reply.response = HttpResponse::text(override->status.value_or(200), override->body.value_or(QByteArray()),
                                            override->contentType);
    } else {
        reply.response = route(request);
    }
    // Cookies are added to the canned answer and to the routed answer alike.
    for (const auto& cookie : override->setCookies)
        reply.response.addHeader("Set-Cookie", cookie);
    return reply;
}

HttpResponse StandInService::route(const HttpRequest& request)
{
    const auto path = request.path();
    bool pathKnown = false;
    for (const auto& candidate : m_routes) {
        qint64 id = 0;
        if (!matches(candidate.pattern, path, id))
            continue;
        // A path that matches some pattern but never the method gives 405 instead of 404.
        pathKnown = true;
        if (candidate.method != request.method)
            continue;
        // The signature is checked before the session, so an unsigned POST gets 403 even without a
        // session. GET requests are never signature-checked.
        if (request.method == "POST" && !hasValidSignature(request))
            return refusal(403, QStringLiteral("签名校验失败"));
        if (candidate.needsSession && !StandInSession::isSignedIn(m_state, request))
            return refusal(401, QStringLiteral("请先登录"));
        const auto own = baseUrl(request.localPort);
        // A body that is not a JSON object, or not valid JSON, gives an empty object.
        RouteContext context{m_state, request, QJsonDocument::fromJson(request.body).object(), id, own, baseUrls()};
        return candidate.handler(context);
    }
    return pathKnown ? refusal(405, QStringLiteral("请求方法不支持")) : refusal(404, QStringLiteral("接口不存在"));
}
