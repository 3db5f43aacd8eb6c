/*
 * Asks the service for the newest version, offers a newer one in an alert, downloads its disk
 * image into a fresh private directory while a window shows progress, and installs it through an
 * administrator script before quitting. Control runs from check to showUpdateDialog to
 * downloadWithProgress, whose window's install action calls installDownloadedUpdate. The
 * coroutines hold a QPointer to the updater and stop once it is gone while an alert or request is
 * pending. Each refusal or failure falls back to showing the user the main web address, the
 * download address, or the downloaded file or its directory.
 */
#include "auto_updater.h"

#include "api/api_service.h"
#include "api/domain_pool.h"
#include "app/app_events.h"
#include "app/update_download.h"
#include "app/update_installer.h"
#include "app/update_prompts.h"
#include "app/url_opener.h"
#include "app/version_compare.h"
#include "platform/admin_script_runner.h"
#include "platform/connection_cache.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <cstdlib>

namespace {

// The updater's texts.
const QString kOk = QStringLiteral("确定");
const QString kDownload = QStringLiteral("下载更新");
const QString kQuit = QStringLiteral("退出");
const QString kLater = QStringLiteral("稍后");

QString upToDateText(const QString& current) { return QStringLiteral("已是最新版本 (") + current + QLatin1Char(')'); }

QString newVersionText(const QString& version) { return QStringLiteral("发现新版本 v") + version; }

QString newVersionDetails(const QString& current)
{
    return QStringLiteral("当前版本: v") + current + QStringLiteral("\n\n新增功能与优化，是否立即下载？");
}

} // namespace

AutoUpdater::AutoUpdater(Collaborators collaborators, QObject* parent)
    : QObject(parent)
    , m_collaborators(std::move(collaborators))
{
    closeConnectionsOnQuit(m_network);
}

AutoUpdater::InstallMode AutoUpdater::nativeInstallMode()
{
#ifdef Q_OS_MACOS
    return InstallMode::submitInstallerScript;
#else
    return InstallMode::openDownloadOnly;
#endif
}

QString AutoUpdater::currentVersion() const
{
    const auto version = QCoreApplication::applicationVersion();
    // An unset application version counts as "1.0.0", so a remote "1.2.0" is still offered.
    return version.isEmpty() ? QStringLiteral("1.0.0") : version;
}

void AutoUpdater::log(const QString& line) { qInfo().noquote() << QStringLiteral("[AutoUpdater] ") + line; }

QCoro::Task<int> AutoUpdater::alert(QString message, QString informativeText, QStringList buttons,
                                    UpdatePrompts::Dismissal dismissal)
{
    // Without prompts nothing is asked: -1 matches no button index, so showUpdateDialog takes
    // neither the download nor the quit branch.
    if (!m_collaborators.prompts) {
        log(message + QLatin1Char(' ') + informativeText);
        co_return -1;
    }
    co_return co_await m_collaborators.prompts->alert(std::move(message), std::move(informativeText),
                                                      std::move(buttons), dismissal);
}

void AutoUpdater::openMainWebAddress() { m_collaborators.urlOpener.open(QUrl(m_collaborators.mainWebAddress)); }

QCoro::Task<> AutoUpdater::check(bool forceNotify)
{
    // checkVersion waits on the network; if the updater is destroyed meanwhile, the check below
    // ends the coroutine before any member is used.
    QPointer<AutoUpdater> self(this);
    std::optional<AppVersionResponse> answer;
    try {
        // The same platform name is sent by every build, whatever nativeInstallMode says.
        answer = co_await m_collaborators.api.checkVersion(QStringLiteral("macos"));
    } catch (const std::exception& error) {
        log(QStringLiteral("Update check failed: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    if (!self)
        co_return;
    // A failed answer, one with no version, an equal or older version, or a refused one all fall
    // through to the forceNotify confirmation.
    if (answer && answer->ok && answer->version) {
        const auto remote = *answer->version;
        // The version goes into file names and the installer script: plain dotted numbers only.
        if (!Versions::isStrictDotted(remote)) {
            log(QStringLiteral("Ignoring a version that is not dotted numbers: ") + remote);
        } else if (Versions::compare(remote, currentVersion()) > 0) {
            co_await showUpdateDialog(remote, answer->downloadUrl, answer->force.value_or(false));
            // Returning here keeps the up-to-date alert from following the update offer.
            co_return;
        }
    }
    if (forceNotify) {
        // Built before the co_await: GCC 12 cannot keep a braced list alive across one.
        const QStringList buttons{kOk};
        co_await alert(upToDateText(currentVersion()), QString(), buttons);
    }
}

QCoro::Task<> AutoUpdater::showUpdateDialog(QString version, std::optional<QString> downloadURL, bool force)
{
    QPointer<AutoUpdater> self(this);
    // Button indexes matter below: 0 downloads, 1 quits a mandatory update or postpones an
    // optional one.
    const QStringList buttons{kDownload, force ? kQuit : kLater};
    // A mandatory update's alert has only its two answers: it cannot be dismissed.
    const int choice = co_await alert(newVersionText(version), newVersionDetails(currentVersion()), buttons,
                                      force ? UpdatePrompts::Dismissal::refused : UpdatePrompts::Dismissal::allowed);
    if (!self)
        co_return;
    // Any other result (-1 without prompts, or postponing) does nothing; the user can check again
    // later.
    if (choice == 0) {
        if (downloadURL)
            downloadWithProgress(*downloadURL, version);
        else
            openMainWebAddress();
    } else if (choice == 1 && force) {
        m_collaborators.quit();
    }
}

QString AutoUpdater::makePrivateWorkDir() const
{
    // mkdtemp replaces the trailing XXXXXX in place in this encoded buffer, so decoding it
    // afterwards yields the directory actually made.
    auto pattern = QFile::encodeName(m_collaborators.workDirParent + QStringLiteral("/velmorand-update-XXXXXX"));
    // mkdtemp makes the directory 0700 under a name nobody could have prepared.
    if (!::mkdtemp(pattern.data()))
        return {};
    return QFile::decodeName(pattern);
}

void AutoUpdater::downloadWithProgress(const QString& urlString, const QString& version)
{
    const QUrl url(urlString, QUrl::StrictMode);
    // StrictMode leaves malformed addresses invalid; those and addresses without a host go to the
    // main web address instead.
    if (!url.isValid() || url.host().isEmpty()) {
        openMainWebAddress();
        return;
    }
    // A disk image that ends up installed as root is fetched over an authenticated channel only.
    if (url.scheme() != QLatin1String("https")) {
        log(QStringLiteral("Refusing a download address that is not https: ") + url.toDisplayString());
        openMainWebAddress();
        return;
    }
    if (!Versions::isStrictDotted(version)) {
        log(QStringLiteral("Refusing to download a version that is not dotted numbers: ") + version);
        openMainWebAddress();
        return;
    }
    const auto workDir = makePrivateWorkDir();
    // With no private directory the disk image is never written locally; the browser downloads it.
    if (workDir.isEmpty()) {
        log(QStringLiteral("No private directory for the download; opening it in the browser"));
        m_collaborators.urlOpener.open(url);
        return;
    }

    // Shared and initially a no-op so callers work without prompts; the window's callbacks call
    // through the pointer, so they run the window's own close function stored just after they are
    // made.
    auto closeWindow = std::make_shared<std::function<void()>>([] {});
    if (m_collaborators.prompts) {
        QPointer<AutoUpdater> self(this);
        *closeWindow = m_collaborators.prompts->openDownloadWindow(
            version, [closeWindow] { (*closeWindow)(); },
            [self, closeWindow, version, workDir] {
                (*closeWindow)();
                // The install runs only if the updater still exists when the user chooses it from
                // the window.
                if (self)
                    self->installDownloadedUpdate(version, workDir);
            });
    }

    QNetworkRequest request(url);
    request.setSslConfiguration(m_collaborators.sslConfiguration);
    // Redirects are followed, but never from https down to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The idle limit in milliseconds: with the default 20000 a transfer that receives nothing for
    // 20 s fails.
    request.setTransferTimeout(static_cast<int>(m_collaborators.downloadIdleLimit.count()));
    // The image path is the same one installDownloadedUpdate later derives from workDir and
    // version; the download is owned by the updater.
    auto* download = new UpdateDownload(m_network.get(request), UpdateInstaller::diskImagePath(workDir, version), this);
    connect(download, &UpdateDownload::progress, &m_collaborators.notifier, &AppEvents::downloadProgress);
    connect(download, &UpdateDownload::stored, this,
            [this](const QString& path) { emit m_collaborators.notifier.downloadComplete(path); });
    connect(download, &UpdateDownload::transferFailed, this, [this, closeWindow, url, workDir](const QString& reason) {
        log(QStringLiteral("Download failed: ") + reason);
        // The partial download's directory is removed before the browser takes over the address.
        QDir(workDir).removeRecursively();
        (*closeWindow)();
        m_collaborators.urlOpener.open(url);
    });
    connect(download, &UpdateDownload::storingFailed, this, [this, workDir](const QString& reason) {
        log(QStringLiteral("Could not store the download: ") + reason);
        // The stored-part failure keeps the directory and shows it, leaving the window as it is.
        m_collaborators.urlOpener.open(QUrl::fromLocalFile(workDir));
    });
    emit m_collaborators.notifier.downloadStarted();
}

void AutoUpdater::installDownloadedUpdate(const QString& version, const QString& workDir)
{
    const auto diskImage = UpdateInstaller::diskImagePath(workDir, version);
    // The alert is started but not awaited; its answer changes nothing.
    if (m_collaborators.installMode == InstallMode::openDownloadOnly) {
        log(QStringLiteral("This system has no installer for the disk image; opening the download"));
        m_collaborators.urlOpener.open(QUrl::fromLocalFile(workDir));
        alert(QStringLiteral("无法自动安装"),
              QStringLiteral("此系统不支持自动覆盖安装，已打开下载的文件所在位置: ") + diskImage, QStringList{kOk});
        return;
    }
    // Both values go into a root script, so they are checked again here rather than trusted from
    // the caller.
    if (!Versions::isStrictDotted(version) || !UpdateInstaller::isSafeWorkDir(workDir)) {
        log(QStringLiteral("Refusing to write an installer for ") + diskImage);
        m_collaborators.urlOpener.open(QUrl::fromLocalFile(diskImage));
        return;
    }
    const auto label = UpdateInstaller::newJobLabel();
    // The script is run synchronously; on success the job owns the install, which proceeds after
    // the quit below.
    const auto result = m_collaborators.adminScripts.run(UpdateInstaller::submissionScript(label, workDir, version));
    if (!result.succeeded) {
        // The old application stays: quitting now would leave the user with no install at all.
        log(QStringLiteral("自动安装提权失败: ") + result.error);
        m_collaborators.urlOpener.open(QUrl::fromLocalFile(diskImage));
        return;
    }
    // The job has its own copy of the disk image.
    QDir(workDir).removeRecursively();
    m_collaborators.quit();
}
