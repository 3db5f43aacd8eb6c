/*
 * Accepts loopback connections on a plain or TLS server and reads one HTTP request per connection
 * through a parser, which is fed until the request is complete. It passes the request to the
 * handler and writes the HttpReply back. The reply's fields decide how it goes out: the connection
 * dropped, the answer delayed, the body cut in half, or the body paced out in eighths. Sockets
 * become children of the listener and delete themselves on disconnect. In silent mode, connections
 * are accepted and kept but never read.
 */
#include "http_listener.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

HttpListener::HttpListener(Mode mode, Handler handler, std::optional<QSslConfiguration> tls, QObject* parent)
    : QObject(parent)
    , m_mode(mode)
    , m_handler(std::move(handler))
    , m_isTls(tls.has_value())
{
    if (tls) {
        // QSslServer derives from QTcpServer, so m_server and every later call work the same for
        // both modes.
        auto* server = new QSslServer(this);
        server->setSslConfiguration(*tls);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &HttpListener::takeConnections);
}

// Bound to the loopback address only, so other machines cannot reach it. port() reads back the
// port actually bound when 0 was asked for.
bool HttpListener::listen(quint16 port) { return m_server->listen(QHostAddress::LocalHost, port); }

quint16 HttpListener::port() const { return m_server->serverPort(); }

QString HttpListener::errorString() const { return m_server->errorString(); }

void HttpListener::takeConnections()
{
    // One signal may stand for several queued connections, so the loop drains them all.
    while (auto* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (m_mode == Mode::answering)
            serve(socket);
    }
}

void HttpListener::serve(QTcpSocket* socket)
{
    // Held by shared_ptr because the parser must outlive this call; the readyRead lambda keeps it,
    // along with the bytes fed so far.
    auto parser = std::make_shared<HttpRequestParser>();
    auto readRequest = [this, socket, parser] {
        const auto state = parser->feed(socket->readAll());
        // A partial request returns and waits for the next readyRead; the parser keeps what it
        // already has.
        if (state == HttpRequestParser::State::incomplete)
            return;
        // Cuts every socket connection whose receiver is this listener, including readyRead, so
        // later bytes are never parsed (one request per connection). The disconnected→deleteLater
        // link has the socket as its receiver and stays.
        socket->disconnect(this);
        if (state == HttpRequestParser::State::malformed) {
            answer(socket, {HttpResponse::text(400, "malformed request\n", "text/plain")});
            return;
        }
        auto request = parser->request();
        // The accepting port lets overrides filter by listener and lets route() build this
        // listener's base URL.
        request.localPort = port();
        const auto reply = m_handler(request);
        if (reply.delay.count() > 0) {
            // Using the socket as context means that if the socket is destroyed during the delay,
            // the answer is never run. The reply is captured by value.
            QTimer::singleShot(reply.delay, socket, [this, socket, reply] { answer(socket, reply); });
        } else {
            answer(socket, reply);
        }
    };
    connect(socket, &QTcpSocket::readyRead, this, readRequest);
    // Bytes that arrived before readyRead was connected would emit no further signal, so they are
    // read once here.
    if (socket->bytesAvailable() > 0)
        readRequest();
}

void HttpListener::answer(QTcpSocket* socket, const HttpReply& reply)
{
    if (reply.drop) {
        // abort resets the connection without sending anything. deleteLater frees the socket at
        // once rather than waiting for disconnected.
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto bytes = reply.response.serialize();
    // Pacing applies only when the body is not broken off; a broken body ignores bodyPause.
    if (reply.bodyBreak == BodyBreak::none && reply.bodyPause.count() > 0) {
        answerPaced(socket, bytes, reply.bodyPause);
        return;
    }
    if (reply.bodyBreak != BodyBreak::none) {
        // bodyStart is the first byte after the blank line. For example, with the blank line at
        // index 96, bodyStart is 100; a 110-byte message is cut to 105, leaving half of the
        // 10-byte body.
        const auto bodyStart = bytes.indexOf("\r\n\r\n") + 4;
        bytes.truncate(bodyStart + (bytes.size() - bodyStart) / 2);
    }
    socket->write(bytes);
    // A silent break leaves the connection open after half the body, so the client waits for bytes
    // that never come.
    if (reply.bodyBreak != BodyBreak::silent)
        socket->disconnectFromHost();
}

void HttpListener::answerPaced(QTcpSocket* socket, const QByteArray& bytes, std::chrono::milliseconds pause)
{
    constexpr qsizetype pieces = 8;
    const auto bodyStart = bytes.indexOf("\r\n\r\n") + 4;
    // The piece is the body length divided by 8 and rounded up, never less than 1. A 4 MiB body
    // gives eight pieces of 524288 bytes. A 10-byte body gives pieces of 2, so only five pieces
    // are sent. An empty body sends the head, then closes on the first tick.
    const auto piece = std::max<qsizetype>(1, (bytes.size() - bodyStart + pieces - 1) / pieces);
    socket->write(bytes.left(bodyStart + piece));
    // Shared so that each timer tick shrinks the same remaining buffer.
    auto rest = std::make_shared<QByteArray>(bytes.mid(bodyStart + piece));
    // As a child of the socket, the timer dies with it, and its ticks stop if the socket goes away
    // first.
    auto* timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, socket, [socket, timer, rest, piece] {
        socket->write(rest->left(piece));
        rest->remove(0, piece);
        if (rest->isEmpty()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start(pause);
}
