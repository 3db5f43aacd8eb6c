/*
 * Chooses and swaps the main window's whole content, called its face: lock, loading, sign-in,
 * compact, or the full layout with a sidebar, toolbar and tab screen. App-state and settings
 * signals all lead to scheduleFaceUpdate, which queues a single updateFace. updateFace recomputes
 * currentFace, builds a new widget through buildFace and deletes the old one later. In the full
 * face, tab changes go through setSelectedTab and showDetail, which rebuild the detail screen. A
 * tab requested by navigateToTab is held until the full face is built. Unlocking and session locks
 * flip m_isUnlocked, which feeds back through the same face update.
 */
#include "content_view.h"

#include "app/app_events.h"
#include "app/app_state.h"
#include "platform/biometric_auth.h"
#include "platform/settings_keys.h"
#include "platform/settings_store.h"
#include "platform/text_table.h"
#include "ui/common/application_modal.h"
#include "ui/common/icons.h"
#include "ui/common/spinner.h"
#include "ui/common/text_label.h"
#include "ui/common/theme.h"
#include "ui/shell/app_lock_view.h"
#include "ui/shell/main_toolbar.h"
#include "ui/shell/session_lock_watcher.h"
#include "ui/shell/sidebar_view.h"
#include "ui/shell/tab_shortcut.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Fixed size of the lock and loading faces, which is also the window's minimum while they are
// shown.
constexpr QSize fixedFaceSize(320, 400);

// A face of fixed size, centred in the window.
QWidget* centred(QWidget* content, QWidget* parent)
{
    // The stretches above and below centre the content vertically, and AlignHCenter centres it
    // horizontally. The content is reparented to the holder.
    auto* holder = new QWidget(parent);
    auto* outer = new QVBoxLayout(holder);
    outer->addStretch();
    content->setParent(holder);
    content->setFixedSize(fixedFaceSize);
    outer->addWidget(content, 0, Qt::AlignHCenter);
    outer->addStretch();
    return holder;
}

} // namespace

ContentView::ContentView(Services services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("contentView"));
    // Must stay the view's only layout, because updateFace casts layout() back to QStackedLayout.
    new QStackedLayout(this);
    // The id of the last announcement seen, 0 when none is stored, narrowed to int.
    m_hasSeenAnnouncements = int(m_services.settings.intOr(SettingsKeys::lastSeenAnnouncementId, 0));

    auto& appState = m_services.appState;
    connect(&appState, &AppState::isLoadingChanged, this, &ContentView::scheduleFaceUpdate);
    // A login change affects both the face and the sidebar's account.
    connect(&appState, &AppState::isLoggedInChanged, this, [this] {
        scheduleFaceUpdate();
        refreshAccount();
    });
    connect(&appState, &AppState::profileChanged, this, &ContentView::refreshAccount);
    connect(&appState, &AppState::announcementsChanged, this, &ContentView::refreshToolbar);
    connect(&m_services.settings, &SettingsStore::valueChanged, this, &ContentView::onSettingChanged);
    connect(&m_services.hub, &AppEvents::navigateToTab, this, &ContentView::navigateToTab);
    // The theme is applied before the first face is built.
    applyTheme();
    // The first face is built right away rather than queued, so the view has content from the
    // start.
    updateFace();
}

ContentView::~ContentView()
{
    // The filter is removed only if buildFullFace installed it.
    if (m_keyMonitorInstalled)
        qApp->removeEventFilter(this);
}

// Checks run in priority order. Lock wins while the touch ID setting is on and the view is not
// unlocked, then loading. A logged-in user gets compact or full according to the setting, and
// anyone else gets sign-in.
ContentView::Face ContentView::currentFace() const
{
    const auto& settings = m_services.settings;
    const auto& appState = m_services.appState;
    if (settings.boolOr(SettingsKeys::touchIdEnabled, false) && !m_isUnlocked)
        return Face::lock;
    if (appState.isLoading())
        return Face::loading;
    if (appState.isLoggedIn() && settings.boolOr(SettingsKeys::windowIsCompact, false))
        return Face::compact;
    if (appState.isLoggedIn())
        return Face::full;
    return Face::signIn;
}

void ContentView::scheduleFaceUpdate()
{
    // Several signals in one event-loop turn lead to a single rebuild. updateFace clears the flag
    // when it runs.
    if (m_faceUpdateQueued)
        return;
    m_faceUpdateQueued = true;
    QMetaObject::invokeMethod(this, &ContentView::updateFace, Qt::QueuedConnection);
}

void ContentView::updateFace()
{
    m_faceUpdateQueued = false;
    const Face face = currentFace();
    // The same face with an existing widget is kept as it is, so a profile change does not
    // recreate the full face. The widget check makes the first call build a face in any case.
    if (face == m_face && m_faceWidget)
        return;
    auto* stack = static_cast<QStackedLayout*>(layout());
    QWidget* old = m_faceWidget;
    m_face = face;
    m_faceWidget = buildFace(face);
    // The new face is added and made current before the old one is removed, so the stack always
    // has a widget on show.
    stack->addWidget(m_faceWidget);
    stack->setCurrentWidget(m_faceWidget);
    if (old) {
        stack->removeWidget(old);
        old->hide();
        // The old face is deleted on a later pass of the event loop, not here.
        old->deleteLater();
    }
    // Face::none leaves the previous minimum in place.
    switch (face) {
    case Face::lock:
    case Face::loading:
        m_faceMinimum = fixedFaceSize;
        break;
    case Face::signIn:
        m_faceMinimum = QSize(480, 600);
        break;
    case Face::compact:
        m_faceMinimum = QSize(400, 300);
        break;
    case Face::full:
        m_faceMinimum = QSize(700, 500);
        break;
    case Face::none:
        break;
    }
    setMinimumSize(m_faceMinimum);
    emit faceChanged(face);
}

void ContentView::fitFaceInto(const QSize& room)
{
    // The face's minimum is capped to the available room but never set below the layout's own
    // minimum. For example, a full-face minimum of 700x500 in a room of 800x450 gives 700x450.
    setMinimumSize(m_faceMinimum.boundedTo(room).expandedTo(layout()->minimumSize()));
}

QWidget* ContentView::buildFace(Face face)
{
    switch (face) {
    case Face::lock:
        return buildLockFace();
    case Face::loading:
        return buildLoadingFace();
    case Face::signIn:
        return m_services.makeSignIn(this);
    case Face::compact:
        return m_services.makeCompact(this);
    case Face::full:
        return buildFullFace();
    case Face::none:
        break;
    }
    // Face::none, or any unlisted value, yields an empty widget.
    return new QWidget(this);
}

QWidget* ContentView::buildLockFace()
{
    // Created without a parent, then reparented by centred. Any earlier biometric error is shown
    // at once.
    m_lockView = new AppLockView;
    m_lockView->setError(m_biometricError);
    connect(m_lockView, &AppLockView::unlockRequested, this, &ContentView::authenticate);
    // Skipping unlocks without any authentication.
    connect(m_lockView, &AppLockView::skipRequested, this, [this] { setUnlocked(true); });
    return centred(m_lockView, this);
}

QWidget* ContentView::buildLoadingFace()
{
    auto* face = new QWidget;
    auto* column = new QVBoxLayout(face);
    column->setSpacing(Spacing::xxl);
    column->addStretch();
    auto* icon = new QLabel(face);
    // The icon is drawn at this widget's device pixel ratio.
    icon->setPixmap(Icons::appIcon(80, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addWidget(new Spinner(24, face), 0, Qt::AlignHCenter);
    auto* text = makeLabel(i18n::tr(QStringLiteral("加载中...")), TextStyle::Body, TextColor::Secondary, face);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addStretch();
    return centred(face, this);
}

QWidget* ContentView::buildFullFace()
{
    auto* face = new QWidget(this);
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new SidebarView(face);
    connect(m_sidebar, &SidebarView::tabSelected, this, &ContentView::setSelectedTab);
    row->addWidget(m_sidebar);

    auto* detailColumn = new QVBoxLayout;
    detailColumn->setSpacing(0);
    m_toolbar = new MainToolbar(face);
    connect(m_toolbar, &MainToolbar::compactRequested, this, [this] {
        auto& settings = m_services.settings;
        settings.setValue(SettingsKeys::windowIsCompact, !settings.boolOr(SettingsKeys::windowIsCompact, false));
    });
    connect(m_toolbar, &MainToolbar::appearanceRequested, this, [this] {
        const QList<QString> looks{QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("dark")};
        const auto current = m_services.settings.stringOr(SettingsKeys::appearanceOverride, QStringLiteral("system"));
        m_services.settings.setValue(SettingsKeys::appearanceOverride, cyclicNext(looks, current));
    });
    connect(m_toolbar, &MainToolbar::announcementsRequested, this, &ContentView::openAnnouncements);
    detailColumn->addWidget(m_toolbar);
    m_detailHost = new QWidget(face);
    auto* hostLayout = new QVBoxLayout(m_detailHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    detailColumn->addWidget(m_detailHost, 1);
    row->addLayout(detailColumn, 1);

    // The full layout opens on the dashboard, or on the tab a navigation request asked for.
    m_selectedTab = m_pendingTab.value_or(MainTab::dashboard);
    // The pending tab is used up, so a later rebuild of the full face opens on the tab last
    // selected.
    m_pendingTab.reset();
    // The full face can be built many times, but the application-wide key filter is installed only
    // once.
    if (!m_keyMonitorInstalled) {
        qApp->installEventFilter(this);
        m_keyMonitorInstalled = true;
    }
    // The sidebar and toolbar are refreshed before showDetail, which then sets the toolbar title
    // and the sidebar's selected tab.
    refreshAccount();
    refreshToolbar();
    showDetail();
    emit selectedTabChanged(m_selectedTab);
    return face;
}

void ContentView::setSelectedTab(MainTab tab)
{
    // The screen on show stays as it is (an open log, a finished look-up, a user's disconnect).
    if (tab == m_selectedTab && m_face == Face::full && m_detail)
        return;
    m_selectedTab = tab;
    // Outside the full face, only the tab is recorded.
    if (m_face == Face::full)
        showDetail();
    emit selectedTabChanged(tab);
}

void ContentView::showDetail()
{
    // There is no host until the full face has been built.
    if (!m_detailHost)
        return;
    if (m_detail) {
        // The old screen's filter is removed first, so its title changes no longer reach the
        // toolbar.
        m_detail->removeEventFilter(this);
        m_detail->hide();
        m_detail->deleteLater();
    }
    m_detail = m_services.makeTabScreen(m_selectedTab, m_detailHost);
    m_detailHost->layout()->addWidget(m_detail);
    // The filter catches WindowTitleChange, so the toolbar title follows the screen's title.
    m_detail->installEventFilter(this);
    m_sidebar->setSelectedTab(m_selectedTab);
    m_toolbar->setTitle(m_detail->windowTitle());
}

void ContentView::refreshAccount()
{
    if (m_sidebar)
        m_sidebar->setAccount(m_services.appState.isLoggedIn(), m_services.appState.profile());
}

bool ContentView::hasUnreadAnnouncements() const
{
    const auto& announcements = m_services.appState.announcements();
    // Only the first announcement's id is compared with the last one seen.
    return !announcements.isEmpty() && announcements.first().id > m_hasSeenAnnouncements;
}

void ContentView::refreshToolbar()
{
    if (!m_toolbar)
        return;
    m_toolbar->setAppearance(m_services.settings.stringOr(SettingsKeys::appearanceOverride, QStringLiteral("system")));
    m_toolbar->setUnreadAnnouncements(hasUnreadAnnouncements());
}

void ContentView::openAnnouncements()
{
    const auto& announcements = m_services.appState.announcements();
    // The sheet is created only while none is held. Its parent is the current face.
    if (!m_announcementsSheet) {
        // Over the full face and gone with it, like the screens' own sheets: a lock face that
        // takes over leaves no sheet open above it.
        m_announcementsSheet = m_services.makeAnnouncements(announcements, m_faceWidget);
        m_announcementsSheet->open();
    }
    // With no announcements, the previous seen id is stored again unchanged.
    if (!announcements.isEmpty())
        m_hasSeenAnnouncements = int(announcements.first().id);
    m_services.settings.setValue(SettingsKeys::lastSeenAnnouncementId, m_hasSeenAnnouncements);
    refreshToolbar();
}

void ContentView::applyTheme()
{
    auto& theme = m_services.theme;
    theme.setAppearance(m_services.settings.stringOr(SettingsKeys::appearanceOverride, QStringLiteral("system")));
    theme.setAccent(m_services.settings.stringOr(SettingsKeys::accentColor, QStringLiteral("blue")));
}

void ContentView::onSettingChanged(const QString& key)
{
    // Theme keys re-theme the view and refresh the toolbar. The lock and compact keys change the
    // face.
    if (key == SettingsKeys::appearanceOverride || key == SettingsKeys::accentColor) {
        applyTheme();
        refreshToolbar();
    } else if (key == SettingsKeys::touchIdEnabled || key == SettingsKeys::windowIsCompact) {
        scheduleFaceUpdate();
    }
}

void ContentView::navigateToTab(MainTab tab)
{
    if (m_face == Face::full) {
        setSelectedTab(tab);
    } else {
        // Shown when the full layout appears, instead of the dashboard.
        m_pendingTab = tab;
        // Also recorded so the tab is known before the full face exists.
        m_selectedTab = tab;
    }
    // Navigating leaves compact mode. Clearing the setting triggers a face update through
    // onSettingChanged.
    if (m_services.settings.boolOr(SettingsKeys::windowIsCompact, false))
        m_services.settings.setValue(SettingsKeys::windowIsCompact, false);
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show adds the lock observer and prompts for authentication.
    if (m_appeared)
        return;
    m_appeared = true;
    addScreenLockObserver();
    if (m_services.settings.boolOr(SettingsKeys::touchIdEnabled, false))
        authenticate();
}

bool ContentView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_detail && event->type() == QEvent::WindowTitleChange && m_toolbar) {
        m_toolbar->setTitle(m_detail->windowTitle());
    } else if (event->type() == QEvent::KeyPress && m_face == Face::full
               // Keys typed at an alert that must be answered first are the alert's alone.
               && !applicationModalWindow()) {
        // A key that maps to a tab is consumed.
        if (const auto tab = tabForShortcut(*static_cast<QKeyEvent*>(event))) {
            setSelectedTab(*tab);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ContentView::addScreenLockObserver()
{
    // The observer is added only if the touch ID setting is on at the first show. UniqueConnection
    // prevents a second connection.
    if (!m_services.sessionWatcher || !m_services.settings.boolOr(SettingsKeys::touchIdEnabled, false))
        return;
    connect(m_services.sessionWatcher, &SessionLockWatcher::sessionWillLock, this, &ContentView::lockAgain,
            Qt::UniqueConnection);
}

void ContentView::authenticate()
{
    auto& biometric = m_services.biometric;
    // Without biometrics, an error is shown and the view stays locked.
    if (!biometric.isAvailable()) {
        setBiometricError(i18n::tr(QStringLiteral("不支持生物识别")));
        return;
    }
    // Any previous error is cleared before a new attempt.
    setBiometricError(std::nullopt);
    biometric.authenticate(i18n::tr(QStringLiteral("解锁 Velmorand")),
                           [view = QPointer(this)](bool success, const QString& error) {
                               if (!view)
                                   return;
                               if (success)
                                   view->setUnlocked(true);
                               else
                                   view->setBiometricError(error.isEmpty() ? std::nullopt : std::optional(error));
                           });
}

void ContentView::lockAgain() { setUnlocked(false); }

void ContentView::setUnlocked(bool unlocked)
{
    // The face changes on the next event-loop turn, not here.
    m_isUnlocked = unlocked;
    scheduleFaceUpdate();
}

void ContentView::setBiometricError(const std::optional<QString>& error)
{
    // The error is kept even with no lock view, so the next lock face shows it.
    m_biometricError = error;
    if (m_lockView)
        m_lockView->setError(error);
}
