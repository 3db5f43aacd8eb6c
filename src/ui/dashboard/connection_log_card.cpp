/*
 * A collapsible card that lists the connection log of a VpnConnection: its header button opens and
 * closes a body holding a scrolling list of the log's first maxShown entries and a button that
 * clears the log. Every connectionLogChanged signal marks the list stale, but rows are built only
 * while the card is open, or when it is next opened, so a closed card builds none. A rebuild is
 * skipped when the ids of the entries to show match those already listed. The list's height
 * follows its rows up to maxListHeight and scrolls past that.
 */
#include "connection_log_card.h"

#include "connection/vpn_connection.h"
#include "platform/text_table.h"
#include "ui/common/divider.h"
#include "ui/common/row_button.h"
#include "ui/common/scroll_column.h"
#include "ui/common/symbol_label.h"
#include "ui/common/symbol_view.h"
#include "ui/common/text_label.h"
#include "ui/common/themed_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Starts from the theme's Caption2 font, or its variant whose digits share one width, and changes
// only the pixel size, so the text stays in the theme's family at 9 or 11 px.
QFont sizedFont(const QWidget* label, int pixelSize, bool monospacedDigits)
{
    const auto& theme = Theme::of(label);
    QFont font = monospacedDigits ? theme.monospacedDigitFont(TextStyle::Caption2) : theme.font(TextStyle::Caption2);
    font.setPixelSize(pixelSize);
    return font;
}

// The node's name in the accent colour on a faint tint of it; both follow the appearance and the
// accent.
QString nodeBadgeSheet(const ThemePalette& colors)
{
    return QStringLiteral("QLabel { color: %1; background: %2; border-radius: 3px; padding: 0 4px; }")
        .arg(cssColor(colors.accent), cssColor(withOpacity(colors.accent, 0.1)));
}

// The tinted badge of the node an entry concerns.
QLabel* nodeBadge(const QString& name, QWidget* parent)
{
    auto* badge = makeOneLineLabel(name, TextStyle::Caption2, TextColor::Primary, parent);
    badge->setObjectName(QStringLiteral("nodeBadge"));
    // The font is set after the label exists because sizedFont reads the theme through the widget
    // it is given.
    badge->setFont(sizedFont(badge, 9, false));
    setThemedStyleSheet(badge, &nodeBadgeSheet);
    return badge;
}

QWidget* entryRow(const ConnectionLogEntry& entry, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);

    // A fixed 14 px frame puts every symbol in one column, so the times of all rows start at the
    // same x whatever symbol a row has.
    auto* symbolFrame = new QWidget(row);
    symbolFrame->setFixedWidth(14);
    auto* symbolBox = new QVBoxLayout(symbolFrame);
    // The 2 px top margin lowers the symbol against the time line; top alignment keeps it there
    // when the message wraps onto more lines.
    symbolBox->setContentsMargins(0, 2, 0, 0);
    symbolBox->addWidget(new SymbolView(ConnectionLogCard::symbolFor(entry.type), 10,
                                        ConnectionLogCard::colorFor(entry.type), symbolFrame),
                         0, Qt::AlignHCenter | Qt::AlignTop);
    line->addWidget(symbolFrame, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    auto* time
        = makeLabel(ConnectionLogCard::timeText(entry.timestamp), TextStyle::Caption2, TextColor::Secondary, row);
    time->setObjectName(QStringLiteral("time"));
    // Digits of one width make the times of all rows the same width.
    time->setFont(sizedFont(time, 9, true));
    first->addWidget(time);
    // An entry without a node name shows its time alone.
    if (entry.nodeName)
        first->addWidget(nodeBadge(*entry.nodeName, row));
    first->addStretch();
    column->addLayout(first);
    auto* message = makeLabel(entry.message, TextStyle::Caption, TextColor::Primary, row);
    message->setObjectName(QStringLiteral("message"));
    message->setFont(sizedFont(message, 11, false));
    // The message wraps rather than widening the card, since the list has no horizontal scroll
    // bar.
    message->setWordWrap(true);
    column->addWidget(message);
    line->addLayout(column, 1);
    return row;
}

} // namespace

ConnectionLogCard::ConnectionLogCard(VpnConnection& connection, QWidget* parent)
    : ModernCard(Qt::AlignHCenter, 0, parent)
    , m_connection(connection)
{
    m_header = new RowButton(Button::Style::Plain, this);
    m_header->setObjectName(QStringLiteral("logHeader"));
    m_header->addPart(new SymbolLabel(QStringLiteral("text.alignleft"), i18n::tr(QStringLiteral("连接日志")),
                                      TextStyle::Headline, TextColor::Accent, m_header),
                      0, Qt::AlignVCenter);
    m_header->addStretch();
    m_chevron = new SymbolView(QStringLiteral("chevron.down"), 11, TextColor::Secondary, m_header);
    m_header->addPart(m_chevron, 0, Qt::AlignVCenter);
    connect(m_header, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
    addWideRow(m_header);

    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 8, 0, 0);
    body->setSpacing(0);
    m_list = new QScrollArea(m_body);
    makeSeeThrough(m_list);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    body->addWidget(m_list);
    m_clear = new Button(i18n::tr(QStringLiteral("清空日志")), Button::Style::Plain, m_body);
    m_clear->setSymbol(QStringLiteral("trash"));
    m_clear->setTint(TextColor::Secondary);
    m_clear->setFont(Theme::of(this).font(TextStyle::Caption));
    // The card clears nothing itself: its list changes only through the connectionLogChanged
    // connection below.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_connection.clearConnectionLog(); });
    body->addSpacing(4);
    body->addWidget(m_clear, 0, Qt::AlignHCenter);
    addWideRow(m_body);

    connect(&m_connection, &VpnConnection::connectionLogChanged, this, &ConnectionLogCard::refresh);
    // The card starts closed: only the header shows until it is clicked.
    m_body->hide();
}

QString ConnectionLogCard::timeText(const QDateTime& timestamp)
{
    // The timestamp is turned into local time first, so the time of day shown is the user's, with
    // seconds.
    return timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

QString ConnectionLogCard::symbolFor(ConnectionLogEntry::LogType type)
{
    switch (type) {
    case ConnectionLogEntry::LogType::connected:
        return QStringLiteral("power.circle.fill");
    case ConnectionLogEntry::LogType::disconnected:
        // The hollow counterpart of a connect's symbol: the plain power symbol is the connect
        // buttons'.
        return QStringLiteral("power.circle");
    case ConnectionLogEntry::LogType::error:
        return QStringLiteral("exclamationmark.circle.fill");
    case ConnectionLogEntry::LogType::warning:
        return QStringLiteral("exclamationmark.triangle.fill");
    case ConnectionLogEntry::LogType::info:
        return QStringLiteral("info.circle.fill");
    }
    // Reached only by a value outside the listed types, which gets the info symbol.
    return QStringLiteral("info.circle.fill");
}

TextColor ConnectionLogCard::colorFor(ConnectionLogEntry::LogType type)
{
    switch (type) {
    case ConnectionLogEntry::LogType::connected:
        return TextColor::Green;
    case ConnectionLogEntry::LogType::disconnected:
        return TextColor::Orange;
    case ConnectionLogEntry::LogType::error:
        return TextColor::Red;
    case ConnectionLogEntry::LogType::warning:
        return TextColor::Yellow;
    case ConnectionLogEntry::LogType::info:
        return TextColor::Secondary;
    }
    // Reached only by a value outside the listed types, which gets the info colour.
    return TextColor::Secondary;
}

void ConnectionLogCard::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_chevron->setSymbol(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
    // The list is rebuilt before the body is shown, so opening the card never shows the rows from
    // before the last change.
    if (expanded && m_listStale)
        rebuildList();
    m_body->setVisible(expanded);
}

void ConnectionLogCard::refresh()
{
    m_listStale = true;
    if (m_expanded)
        rebuildList();
}

void ConnectionLogCard::rebuildList()
{
    m_listStale = false;
    const auto log = m_connection.connectionLog();
    // mid takes at most maxShown entries from the front; a shorter log is taken whole, an empty
    // one gives no rows.
    const auto shown = log.mid(0, maxShown);
    QList<QUuid> ids;
    for (const auto& entry : shown)
        ids.append(entry.id);
    // The clear button follows the whole log, not just the shown entries, and is set even when the
    // rebuild below is skipped.
    m_clear->setVisible(!log.isEmpty());
    // Only ids are compared, so rows stay as they are while the same entries are listed; with no
    // list built yet the rows are always built.
    if (m_entries && ids == m_listedIds)
        return;

    auto* entries = new QWidget;
    auto* column = new QVBoxLayout(entries);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // One divider goes between each pair of rows, so 5 entries give 4 dividers and 0 or 1 entries
    // give none.
    m_dividers = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (i > 0) {
            auto* divider = new Divider(entries);
            divider->setOpacity(0.3);
            column->addWidget(divider);
            ++m_dividers;
        }
        column->addWidget(entryRow(shown[i], entries));
    }
    // The stretch holds the rows at the top when the area is taller than they are.
    column->addStretch();
    // Replaces (and deletes) the previous list.
    setSeeThroughWidget(m_list, entries);
    m_entries = entries;
    m_listedIds = ids;
    // The list is as tall as its rows up to maxListHeight: rows 300 px tall with a maximum of 200
    // give a 200 px list that scrolls.
    m_list->setFixedHeight(qMin(entries->sizeHint().height(), maxListHeight));
}
