/*
 * Implements the base of the screens' view of the connection. Each protected setter stores its
 * value through assign(), which emits the change signal even when the value is unchanged.
 * setState() and publishKillSwitchEnabled() also clear the kill switch's not-in-force reason once
 * a state change or loaded rules make it stale. formatDuration() turns elapsed seconds into clock
 * text, and addLog() keeps the log newest first and bounded.
 */
#include "vpn_connection.h"

#include "xray_manager.h"

#include <QDateTime>
#include <QUuid>

#include <cmath>
#include <cstdio>
#include <limits>

// The build stops if these ports drift from the core's, since the system proxies would then point
// at ports the core does not listen on.
static_assert(VpnConnection::proxyPort == XrayManager::proxyPort && VpnConnection::httpPort == XrayManager::httpPort,
              "the system proxies point at the core's own ports");

const QList<VpnConnection::ProxyMode> VpnConnection::allProxyModes{ProxyMode::socks, ProxyMode::tun};

QString VpnConnection::rawValue(ProxyMode mode)
{
    return mode == ProxyMode::tun ? QStringLiteral("tun") : QStringLiteral("socks");
}

QString VpnConnection::formatDuration(double seconds)
{
    // A clock that went backwards or an unset start must not print garbage.
    long long total = 0;
    // NaN, infinities and values of zero or less all give 0. A double at or beyond the long long
    // range is clamped, because casting it would be undefined; fractions are truncated.
    if (std::isfinite(seconds) && seconds > 0)
        total = seconds >= double(std::numeric_limits<long long>::max()) ? std::numeric_limits<long long>::max()
                                                                         : static_cast<long long>(seconds);
    char text[48];
    // 59.5 gives "00:59", and 3725.9 gives "1:02:05". 48 bytes hold even the clamped maximum's
    // hours with ":MM:SS".
    if (total < 3600)
        std::snprintf(text, sizeof text, "%02lld:%02lld", (total / 60) % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, (total / 60) % 60, total % 60);
    return QString::fromLatin1(text);
}

VpnConnection::VpnConnection(QObject* parent)
    : QObject(parent)
{
}

void VpnConnection::setState(ConnectionState state)
{
    // The change is read before assign() overwrites m_state, so repeating the same state keeps the
    // reason, even though it still notifies stateChanged.
    const bool changed = state != m_state;
    assign(m_state, state, &VpnConnection::stateChanged);
    if (changed && state != ConnectionState::connected && !m_killSwitchNotInForce.isEmpty())
        publishKillSwitchNotInForce({});
}

void VpnConnection::setTrafficDown(qint64 bytes) { assign(m_trafficDown, bytes, &VpnConnection::trafficDownChanged); }

void VpnConnection::setTrafficUp(qint64 bytes) { assign(m_trafficUp, bytes, &VpnConnection::trafficUpChanged); }

void VpnConnection::setConnectedNode(const std::optional<Node>& node)
{
    assign(m_connectedNode, node, &VpnConnection::connectedNodeChanged);
}

void VpnConnection::setConnectionDuration(double seconds)
{
    assign(m_connectionDuration, seconds, &VpnConnection::connectionDurationChanged);
}

void VpnConnection::setTrafficSpeedDown(qint64 bytesPerSecond)
{
    assign(m_trafficSpeedDown, bytesPerSecond, &VpnConnection::trafficSpeedDownChanged);
}

void VpnConnection::setTrafficSpeedUp(qint64 bytesPerSecond)
{
    assign(m_trafficSpeedUp, bytesPerSecond, &VpnConnection::trafficSpeedUpChanged);
}

void VpnConnection::setTrafficHistoryDown(const QList<qint64>& speeds)
{
    assign(m_trafficHistoryDown, speeds, &VpnConnection::trafficHistoryDownChanged);
}

void VpnConnection::setTrafficHistoryUp(const QList<qint64>& speeds)
{
    assign(m_trafficHistoryUp, speeds, &VpnConnection::trafficHistoryUpChanged);
}

void VpnConnection::setConnectionLog(const QList<ConnectionLogEntry>& entries)
{
    assign(m_connectionLog, entries, &VpnConnection::connectionLogChanged);
}

void VpnConnection::setProxyRunning(bool running)
{
    assign(m_isProxyRunning, running, &VpnConnection::isProxyRunningChanged);
}

void VpnConnection::setSystemProxyEnabled(bool enabled)
{
    assign(m_systemProxyEnabled, enabled, &VpnConnection::systemProxyEnabledChanged);
}

void VpnConnection::publishProxyMode(ProxyMode mode) { assign(m_proxyMode, mode, &VpnConnection::proxyModeChanged); }

void VpnConnection::publishRoutingMode(const QString& mode)
{
    assign(m_routingMode, mode, &VpnConnection::routingModeChanged);
}

void VpnConnection::publishAutoReconnectEnabled(bool enabled)
{
    assign(m_autoReconnectEnabled, enabled, &VpnConnection::autoReconnectEnabledChanged);
}

void VpnConnection::publishKillSwitchEnabled(bool loaded)
{
    assign(m_killSwitchEnabled, loaded, &VpnConnection::killSwitchEnabledChanged);
    // The emptiness check spares a notification when there is no reason to clear.
    if (loaded && !m_killSwitchNotInForce.isEmpty())
        publishKillSwitchNotInForce({});
}

void VpnConnection::publishKillSwitchWanted(bool wanted)
{
    assign(m_killSwitchWanted, wanted, &VpnConnection::killSwitchWantedChanged);
}

void VpnConnection::publishKillSwitchRulesOurs(bool ours)
{
    // Unlike the other setters, this one notifies only on a real change.
    if (ours != m_killSwitchRulesOurs)
        assign(m_killSwitchRulesOurs, ours, &VpnConnection::killSwitchRulesOursChanged);
}

void VpnConnection::publishKillSwitchNotInForce(const QString& reason, NotInForceSince since)
{
    // The reason is kept only in the matching state with no rules loaded, and is otherwise stored
    // empty. For example, a launch load that fails while disconnected keeps its text, while the
    // same call made when connected stores an empty string.
    const auto holdsIn
        = since == NotInForceSince::connected ? ConnectionState::connected : ConnectionState::disconnected;
    const bool holds = m_state == holdsIn && !m_killSwitchEnabled;
    assign(m_killSwitchNotInForce, holds ? reason : QString(), &VpnConnection::killSwitchNotInForceChanged);
}

void VpnConnection::publishSplitTunnelApps(const QStringList& paths)
{
    assign(m_splitTunnelApps, paths, &VpnConnection::splitTunnelAppsChanged);
}

void VpnConnection::publishSplitTunnelLetOut(const QStringList& paths)
{
    assign(m_splitTunnelLetOut, paths, &VpnConnection::splitTunnelLetOutChanged);
}

void VpnConnection::addLog(ConnectionLogEntry::LogType type, const QString& message,
                           const std::optional<QString>& nodeName)
{
    // The newest entry goes to the front, so trimming the tail drops the oldest.
    m_connectionLog.prepend({QUuid::createUuid(), QDateTime::currentDateTime(), type, message, nodeName});
    emit connectionLogChanged();
    // At 100 entries, adding one makes 101, which is cut back to 100. In that case
    // connectionLogChanged fires twice: once for the insert and once for the trim.
    if (m_connectionLog.size() > maxLogEntries) {
        m_connectionLog.resize(maxLogEntries);
        emit connectionLogChanged();
    }
}
