#include "vpn_manager.h"

#include "platform/admin_script_runner.h"
#include "platform/boot_session.h"
#include "platform/process_runner.h"
#include "platform/settings_keys.h"
#include "platform/settings_store.h"
#include "xray_manager.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <cmath>
#include <cstdio>
#include <limits>

VpnManager::VpnManager(SettingsStore& settings, ProcessRunner& processes, XrayManager& xray,
                       AdminScriptRunner& adminScripts, VpnTimings timings, QObject* parent)
    : VpnConnection(parent)
    , m_settings(settings)
    , m_systemProxy(processes, m_commands)
    , m_packetFilter([this]() -> AdminScriptRunner& { return m_prompts; }, m_commands, timings.resolve,
                     timings.nameLookupLimit, timings.blockProbe)
    , m_xray(xray)
    , m_prompts(adminScripts)
    , m_timings(std::move(timings))
{
    publishProxyMode(settings.stringValue(SettingsKeys::proxyMode) == QLatin1String("tun") ? ProxyMode::tun
                                                                                           : ProxyMode::socks);
    publishAutoReconnectEnabled(settings.boolOr(SettingsKeys::autoReconnectEnabled, true));
    publishRoutingMode(m_xray.mode());
    followKillSwitchWanted();
    // Rules an earlier run left are ours to release, before any recovery has looked at them.
    publishKillSwitchRulesOurs(settings.boolOr(SettingsKeys::killSwitchRulesLoaded, false));
    connect(this, &VpnConnection::killSwitchEnabledChanged, this, &VpnManager::publishSplitTunnelLetOutInForce);
    connect(&m_xray, &XrayManager::modeChanged, this, [this] { publishRoutingMode(m_xray.mode()); });
    // However the application ends, a connection in any state goes with it: a core left running
    // and proxies pointing at it would outlive us.
    if (auto* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, this, &VpnManager::prepareForQuit);
}

VpnManager::~VpnManager()
{
    // The queued commands use the system proxy and the packet filter, which go with this object.
    m_commands.waitForDone();
}

void VpnManager::setProxyMode(ProxyMode mode)
{
    m_settings.setValue(SettingsKeys::proxyMode, rawValue(mode));
    publishProxyMode(mode);
}

void VpnManager::setAutoReconnectEnabled(bool enabled)
{
    m_settings.setValue(SettingsKeys::autoReconnectEnabled, enabled);
    publishAutoReconnectEnabled(enabled);
}

QCoro::Task<> VpnManager::setRoutingMode(QString mode) { return m_xray.setMode(std::move(mode)); }

void VpnManager::setKillSwitchEnabled(bool enabled)
{
    // Runtime state only: releasing the rules at a disconnect must not erase the user's choice.
    m_blockRemovedByOther = false;
    publishKillSwitchEnabled(enabled);
    markRulesOurs(enabled);
    // The release of the block empties the split anchor too.
    if (!enabled)
        m_settings.remove(SettingsKeys::splitTunnelRulesLoaded);
}

void VpnManager::markRulesOurs(bool ours)
{
    if (ours != m_settings.boolOr(SettingsKeys::killSwitchRulesLoaded, false)) {
        if (ours)
            m_settings.setValue(SettingsKeys::killSwitchRulesLoaded, true);
        else
            m_settings.remove(SettingsKeys::killSwitchRulesLoaded);
    }
    // The record names the run of the system whose kernel it speaks of.
    const auto boot = ours ? std::optional(BootSession::current()) : std::nullopt;
    if (m_settings.stringValue(SettingsKeys::killSwitchRulesBoot) != boot) {
        if (boot)
            m_settings.setValue(SettingsKeys::killSwitchRulesBoot, *boot);
        else
            m_settings.remove(SettingsKeys::killSwitchRulesBoot);
    }
    publishKillSwitchRulesOurs(ours);
    // Looked at for as long as the rules are ours: a block another program removed may come back.
    if (!ours || !m_timings.blockProbe) {
        m_blockCheckTimer.reset();
    } else if (!m_blockCheckTimer) {
        m_blockCheckTimer = std::make_unique<QTimer>(this);
        m_blockCheckTimer->setObjectName(QStringLiteral("blockCheckTimer"));
        connect(m_blockCheckTimer.get(), &QTimer::timeout, this, &VpnManager::checkBlockStillHolds);
        m_blockCheckTimer->start(m_timings.blockCheckInterval);
    }
}

bool VpnManager::rulesRecordedInAnEarlierBoot() const
{
    const auto boot = BootSession::current();
    const auto recorded = m_settings.stringValue(SettingsKeys::killSwitchRulesBoot);
    return !boot.isEmpty() && recorded && !recorded->isEmpty() && *recorded != boot;
}

void VpnManager::setSplitTunnelApps(const QStringList& paths)
{
    m_settings.setValue(SettingsKeys::splitTunnelApps, QJsonArray::fromStringList(paths));
    publishSplitTunnelApps(paths);
}
