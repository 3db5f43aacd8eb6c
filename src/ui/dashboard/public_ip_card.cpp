/*
 * Shows the public address in a card with a header holding a refresh button, a body of three pages
 * and a footer note. The owner calls display with the latest lookup result, whether a lookup is
 * running and whether the connection is up. display picks the address page when there is a result,
 * else the fetching or the unknown page, and fits the body to the chosen page. The refresh button
 * only emits refreshRequested; the card starts no lookup itself.
 */
#include "public_ip_card.h"

#include "platform/text_table.h"
#include "ui/common/icon_button.h"
#include "ui/common/spinner.h"
#include "ui/common/symbol_label.h"
#include "ui/common/text_label.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Bold title-size font whose digits have equal widths, so an address does not change width as its
// digits change.
QFont addressFont(const QWidget* label)
{
    QFont font = Theme::of(label).monospacedDigitFont(TextStyle::Title3);
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

PublicIPCard::PublicIPCard(QWidget* parent)
    : ModernCard(Qt::AlignLeft, 12, parent)
{
    auto* header = new QHBoxLayout;
    header->addWidget(new SymbolLabel(QStringLiteral("network"), i18n::tr(QStringLiteral("本机 IP")),
                                      TextStyle::Headline, TextColor::Accent, this));
    header->addStretch();
    m_refresh = new IconButton(QStringLiteral("arrow.clockwise"), 14, this);
    // The button only forwards the click; the owner decides whether a lookup runs.
    connect(m_refresh, &QToolButton::clicked, this, &PublicIPCard::refreshRequested);
    header->addWidget(m_refresh);
    addWideRow(header);

    m_body = new QStackedWidget(this);
    m_addressBody = new QWidget(m_body);
    auto* addressColumn = new QVBoxLayout(m_addressBody);
    addressColumn->setContentsMargins(0, 0, 0, 0);
    addressColumn->setSpacing(2);
    // The lookup's answer is text from outside: each on one line, cut to the card.
    m_address = makeOneLineLabel(QString(), TextStyle::Title3, TextColor::Primary, m_addressBody);
    // setFont replaces the font that the label style gave it.
    m_address->setFont(addressFont(m_address));
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_location = makeOneLineLabel(QString(), TextStyle::Caption, TextColor::Secondary, m_addressBody);
    addressColumn->addWidget(m_address);
    addressColumn->addWidget(m_location);

    m_fetchingBody = new QWidget(m_body);
    auto* fetchingRow = new QHBoxLayout(m_fetchingBody);
    fetchingRow->setContentsMargins(0, 0, 0, 0);
    fetchingRow->addWidget(new Spinner(14, m_fetchingBody));
    fetchingRow->addWidget(
        makeLabel(i18n::tr(QStringLiteral("获取中...")), TextStyle::Caption, TextColor::Secondary, m_fetchingBody));
    fetchingRow->addStretch();

    // The placeholder shares the address font, so it takes the address's place in the same style.
    m_unknownBody = makeLabel(QStringLiteral("--"), TextStyle::Title3, TextColor::Secondary, m_body);
    m_unknownBody->setFont(addressFont(m_unknownBody));

    // display selects pages by pointer, not by index.
    m_body->addWidget(m_addressBody);
    m_body->addWidget(m_fetchingBody);
    m_body->addWidget(m_unknownBody);
    addWideRow(m_body);

    m_footer = makeLabel(i18n::tr(QStringLiteral("当前为代理出口 IP")), TextStyle::Caption2, TextColor::Green, this);
    addRow(m_footer);

    // Starts on the unknown page: no result, no lookup, not connected.
    display(std::nullopt, false, false);
}

QWidget* PublicIPCard::currentBody() const { return m_body->currentWidget(); }

void PublicIPCard::display(const std::optional<PublicIPInfo>& info, bool isFetching, bool connected)
{
    // The button is disabled while fetching, so this card cannot ask again during a lookup.
    m_refresh->setEnabled(!isFetching);
    if (info) {
        m_address->setText(info->ip);
        const QString place = info->locationText();
        m_location->setText(place);
        // A result without location text hides the second line instead of leaving an empty row.
        m_location->setVisible(!place.isEmpty());
        m_body->setCurrentWidget(m_addressBody);
    } else {
        // With no result, a running lookup shows the spinner, otherwise the placeholder. The cast
        // gives both branches of the conditional one type.
        m_body->setCurrentWidget(isFetching ? m_fetchingBody : static_cast<QWidget*>(m_unknownBody));
    }
    // A stacked widget is as tall as its tallest page; keep only the shown page's height.
    for (int i = 0; i < m_body->count(); ++i)
        m_body->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                         m_body->widget(i) == m_body->currentWidget() ? QSizePolicy::Preferred
                                                                                      : QSizePolicy::Ignored);
    // adjustSize applies the new page's height at once.
    m_body->adjustSize();
    // The footer shows only when connected with an address known. For example, a failed lookup
    // while connected hides it.
    m_footer->setVisible(connected && info);
}
