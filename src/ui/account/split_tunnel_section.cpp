/*
 * Shows the engine's list of programs that bypass the tunnel, one row each, and adds to it through
 * the application picker. The constructor starts two background jobs: reading the desktop entries,
 * and judging each listed path with the refusal check. Each answer lands in m_installed or
 * m_refusals and asks for a refresh. A refresh rebuilds the whole rows widget from the engine's
 * list, on the next turn of the event loop. The picker waits for the entries, so a click made
 * before they are read is remembered in m_pickerAsked and acted on when they arrive.
 */
#include "split_tunnel_section.h"

#include "connection/vpn_connection.h"
#include "platform/off_thread.h"
#include "platform/text_table.h"
#include "platform/while_alive.h"
#include "ui/account/app_picker_dialog.h"
#include "ui/common/button.h"
#include "ui/common/plain_tool_tip.h"
#include "ui/common/text_label.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardPaths>

namespace {
constexpr int iconSize = 24;

// The reason comes in untranslated and is translated here, after the lead-in.
QString notLetOutLine(const QString& reason) { return i18n::tr(QStringLiteral("未绕过 VPN：")) + i18n::tr(reason); }
} // namespace

SplitTunnelSection::SplitTunnelSection(VpnConnection& connection, QStringList applicationDirectories, QWidget* parent,
                                       DesktopApps::RefusalCheck refusalOf)
    : Section(i18n::tr(QStringLiteral("分应用代理")), parent)
    , m_connection(connection)
    , m_directories(std::move(applicationDirectories))
    , m_refusalOf(std::move(refusalOf))
{
    // The holder keeps the rows' place above the add button; each refresh swaps a new rows widget
    // into it.
    auto* holder = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(holder);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    addRow(holder);
    auto* add = new Button(i18n::tr(QStringLiteral("添加应用...")), Button::Style::Bordered, this);
    add->setObjectName(QStringLiteral("addSplitApp"));
    connect(add, &QPushButton::clicked, this, &SplitTunnelSection::openPicker);
    auto* addRowLayout = new QHBoxLayout;
    addRowLayout->addWidget(add);
    addRowLayout->addStretch();
    addRow(addRowLayout);
    // A changed list holds paths not yet judged, so it is judged anew; the let-out set and the
    // kill switch only affect the second test of refusalShown, so a redraw is enough for them.
    connect(&m_connection, &VpnConnection::splitTunnelAppsChanged, this, [this] {
        judgeListed();
        scheduleRefresh();
    });
    connect(&m_connection, &VpnConnection::splitTunnelLetOutChanged, this, &SplitTunnelSection::scheduleRefresh);
    connect(&m_connection, &VpnConnection::killSwitchEnabledChanged, this, &SplitTunnelSection::scheduleRefresh);
    // The first refresh runs at once: until the answers come, rows show file names and no refusal,
    // since m_installed is empty and m_refusals holds nothing.
    readInstalledApps();
    judgeListed();
    refresh();
}

void SplitTunnelSection::readInstalledApps()
{
    // Read once per screen: the entries do not change while the form is open.
    auto reading = offThread([directories = m_directories, refusalOf = m_refusalOf] {
        // QStandardPaths::findExecutable gives an empty string when the name is not on the search
        // path, as FindExecutable requires.
        const auto findExecutable = [](const QString& program) { return QStandardPaths::findExecutable(program); };
        return DesktopApps::scan(directories, findExecutable, refusalOf);
    });
    // The entries are kept, the rows redrawn with their names and icons, and a picker asked for
    // before this point is opened now.
    whileAlive(this, std::move(reading), [this](QList<DesktopApp> apps) {
        m_installed = std::move(apps);
        scheduleRefresh();
        if (m_pickerAsked)
            openPicker();
    });
}

void SplitTunnelSection::judgeListed()
{
    // Judgements are numbered so a late answer is dropped: if 1 and 2 are asked and 2 answers
    // first, m_judgementShown becomes 2 and answer 1 then fails the test.
    const auto judgement = ++m_judgementsAsked;
    // The paths are taken when asked, so each answer matches the list of its own moment.
    auto judging = offThread([paths = m_connection.splitTunnelApps(), refusalOf = m_refusalOf] {
        QHash<QString, ExemptedProgram::Refusal> refusals;
        for (const auto& path : paths)
            refusals.insert(path, refusalOf(path));
        return refusals;
    });
    whileAlive(this, std::move(judging), [this, judgement](QHash<QString, ExemptedProgram::Refusal> refusals) {
        if (judgement < m_judgementShown)
            return;
        m_judgementShown = judgement;
        m_refusals = std::move(refusals);
        scheduleRefresh();
    });
}

QString SplitTunnelSection::refusalShown(const QString& path) const
{
    // An entry refused or missing as its file stands now stays listed until the user removes it;
    // the engine leaves it out of the exemption.
    if (const auto refusal = m_refusals.value(path, ExemptedProgram::Refusal::none);
        refusal != ExemptedProgram::Refusal::none)
        return notLetOutLine(ExemptedProgram::reasonText(refusal));
    // While the block holds, an entry the rules in force do not let out (the root side left it
    // out, or the exemption could not be loaded) is blocked with everything else.
    if (m_connection.killSwitchEnabled() && !m_connection.splitTunnelLetOut().contains(path))
        return notLetOutLine(QStringLiteral("当前规则未放行"));
    // Empty: the row shows only its name.
    return {};
}

void SplitTunnelSection::scheduleRefresh()
{
    // A row's own remove button changes the list: its row goes after the click is handled.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // The flag collapses several changes in one turn into one rebuild, e.g. a list change followed
    // by a judgement arriving before the queued call runs.
    QMetaObject::invokeMethod(this, &SplitTunnelSection::refresh, Qt::QueuedConnection);
}

void SplitTunnelSection::refresh()
{
    // Cleared first, so a change made after this point queues another rebuild.
    m_refreshQueued = false;
    // The old rows are hidden at once but deleted later, since a remove button inside them may
    // still be handling its click.
    if (m_rows) {
        m_rows->hide();
        m_rows->deleteLater();
    }
    m_rows = new QWidget(m_rowsLayout->parentWidget());
    m_rowsLayout->addWidget(m_rows);
    auto* column = new QVBoxLayout(m_rows);
    column->setContentsMargins(0, 0, 0, 0);
    const auto paths = m_connection.splitTunnelApps();
    if (paths.isEmpty()) {
        column->addWidget(
            makeLabel(i18n::tr(QStringLiteral("未选择应用")), TextStyle::Subheadline, TextColor::Secondary, m_rows));
        return;
    }
    // Before the entries are read, no path matches an entry and each row shows its file name and a
    // placeholder icon.
    const auto installed = m_installed.value_or(QList<DesktopApp>());
    for (const auto& path : paths) {
        // A program no desktop entry names shows by its file name, as the engine stores it.
        const auto app = DesktopApps::findByExecutable(installed, path);
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel(m_rows);
        icon->setPixmap(DesktopApps::iconFor(app ? app->icon : QString(), iconSize).pixmap(iconSize, iconSize));
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = makeOneLineLabel(app ? app->name : QFileInfo(path).fileName(), TextStyle::Subheadline,
                                      TextColor::Primary, m_rows);
        name->setObjectName(QStringLiteral("splitAppName"));
        name->setToolTip(plainToolTip(path));
        texts->addWidget(name);
        if (const auto refusal = refusalShown(path); !refusal.isEmpty()) {
            auto* refused = makeOneLineLabel(refusal, TextStyle::Caption, TextColor::Red, m_rows);
            refused->setObjectName(QStringLiteral("splitAppRefusal"));
            // Cut to one line in a narrow window: the whole reason on hover.
            refused->setToolTip(plainToolTip(refusal));
            texts->addWidget(refused);
        }
        row->addLayout(texts, 1);
        auto* remove = new Button(i18n::tr(QStringLiteral("移除")), Button::Style::Plain, m_rows);
        remove->setTint(TextColor::Red);
        remove->setObjectName(QStringLiteral("removeSplitApp"));
        // Removal goes through the engine; its splitTunnelAppsChanged signal brings the rejudging
        // and the rebuild.
        connect(remove, &QPushButton::clicked, this, [this, path] { m_connection.removeSplitTunnelApp(path); });
        row->addWidget(remove);
        column->addLayout(row);
    }
}

QStringList SplitTunnelSection::shownNames() const
{
    QStringList names;
    if (m_rows) {
        // The rows are made in list order, so the names come back in that order.
        for (const auto* label : m_rows->findChildren<QLabel*>(QStringLiteral("splitAppName")))
            names.append(label->text());
    }
    return names;
}

QStringList SplitTunnelSection::shownRefusals() const
{
    QStringList refusals;
    if (!m_rows)
        return refusals;
    // A row's labels are made in order: its name, then what it says of its entry, if anything.
    for (const auto* label : m_rows->findChildren<QLabel*>()) {
        // Each name opens a new slot and a refusal label fills the last one; e.g. name A, name B
        // with a refusal gives "", then B's refusal.
        if (label->objectName() == QLatin1String("splitAppName"))
            refusals.append(QString());
        else if (label->objectName() == QLatin1String("splitAppRefusal") && !refusals.isEmpty())
            refusals.last() = label->text();
    }
    return refusals;
}

void SplitTunnelSection::openPicker()
{
    // One picker at a time: the QPointer reads null once the dialog is destroyed, and then a new
    // one may open.
    if (m_picker)
        return;
    // Entries not read yet: the wish is kept, and readInstalledApps calls this again when they
    // arrive.
    if (!m_installed) {
        m_pickerAsked = true;
        return;
    }
    m_pickerAsked = false;
    m_picker = new AppPickerDialog(*m_installed, window());
    connect(m_picker, &AppPickerDialog::appChosen, this,
            [this](const DesktopApp& app) { m_connection.addSplitTunnelApp(app.executable); });
    m_picker->open();
}
