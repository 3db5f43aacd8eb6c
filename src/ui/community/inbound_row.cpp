/*
 * Builds the row for one inbound of the server from its InboundInfo. The top line holds a dot
 * (green when the inbound is enabled, red when not), the remark and the protocol in a tinted
 * badge. The bottom line holds the port, the client count and the download and upload totals. Each
 * label gets an object name, so each part can be found by name.
 */
#include "inbound_row.h"

#include "platform/count_text.h"
#include "platform/text_table.h"
#include "ui/common/fair_share_row.h"
#include "ui/common/number_formats.h"
#include "ui/common/status_dot.h"
#include "ui/common/symbol_label.h"
#include "ui/common/text_label.h"
#include "ui/common/themed_sheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The protocol in a small rounded box on a faint blue, on one line; its text and its fill follow
// the appearance.
QString protocolBadgeSheet(const ThemePalette& colors)
{
    // The fill is the palette's blue at 10% opacity rather than a colour of its own, so it stays
    // faint on either background.
    return QStringLiteral("QLabel { color: %1; background: %2; border-radius: 4px; padding: 2px 6px; }")
        .arg(cssColor(colors.text), cssColor(withOpacity(colors.blue, 0.1)));
}

QLabel* protocolBadge(const QString& protocol, QWidget* parent)
{
    // The protocol is shown upper-cased, so "vmess" reads "VMESS", on one line so that a long name
    // does not wrap.
    auto* badge = makeOneLineLabel(protocol.toUpper(), TextStyle::Caption, TextColor::Primary, parent);
    badge->setObjectName(QStringLiteral("protocol"));
    setThemedStyleSheet(badge, &protocolBadgeSheet);
    return badge;
}

} // namespace

// A down triangle before the formatted count marks the direction; NumberFormat::byteCount picks
// the number and unit.
QString InboundRow::downloadText(qint64 bytes) { return QStringLiteral("▼ ") + NumberFormat::byteCount(bytes); }

QString InboundRow::uploadText(qint64 bytes) { return QStringLiteral("▲ ") + NumberFormat::byteCount(bytes); }

InboundRow::InboundRow(const InboundInfo& inbound, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("inboundRow"));
    auto* column = new QVBoxLayout(this);
    // Rows are 6 px from top and bottom, tighter than the Spacing::s at the sides.
    column->setContentsMargins(Spacing::s, 6, Spacing::s, 6);
    column->setSpacing(Spacing::s);

    // The remark and the protocol come from the server: each keeps its share of the line.
    auto* top = new FairShareRow;
    top->setSpacing(Spacing::s);
    auto* dot = new StatusDot(8, this);
    dot->setObjectName(QStringLiteral("enabledDot"));
    dot->setColor(inbound.enable ? TextColor::Green : TextColor::Red);
    top->addWidget(dot);
    auto* remark = makeOneLineLabel(inbound.remark, TextStyle::Body, QFont::Medium, TextColor::Primary, this);
    remark->setObjectName(QStringLiteral("remark"));
    top->addWidget(remark);
    // The stretch sends the badge to the right end, while the remark stays beside the dot.
    top->addStretch();
    top->addWidget(protocolBadge(inbound.proto, this));
    column->addLayout(top);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(Spacing::s);
    auto* port = new SymbolLabel(QStringLiteral("arrow.down.to.line"), QString::number(inbound.port),
                                 TextStyle::Caption, TextColor::Secondary, this);
    port->setObjectName(QStringLiteral("port"));
    // With a Maximum policy the port label takes no more width than its text, so the client count
    // follows right after it.
    port->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    bottom->addWidget(port);
    auto* clients = makeLabel(i18n::countText(QStringLiteral("%d 个客户端"), inbound.clients),
                              TextStyle::Caption, TextColor::Secondary, this);
    clients->setObjectName(QStringLiteral("clients"));
    bottom->addWidget(clients);
    // The stretch sends both totals to the right end of the line.
    bottom->addStretch();
    // The totals in the face of the port and the clients beside them, whose digits are of one
    // width.
    auto* down = makeLabel(downloadText(inbound.down), TextStyle::Caption, TextColor::Blue, this);
    down->setObjectName(QStringLiteral("down"));
    bottom->addWidget(down);
    auto* up = makeLabel(uploadText(inbound.up), TextStyle::Caption, TextColor::Orange, this);
    up->setObjectName(QStringLiteral("up"));
    bottom->addWidget(up);
    column->addLayout(bottom);
}
