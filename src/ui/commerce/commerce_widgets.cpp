/*
 * Builds the small widgets of the commerce sheets: a filled capsule label, a label that allows
 * selection only while its text fits whole, rounded button panels, and a switch that shows one
 * page at a time. OutlinedButton paints only the panel, from the Look its subclass returns in
 * look(). PlanRow and WayButton lay labels and symbols over that panel and make them transparent
 * to the mouse so presses reach the button. SelectableText rechecks its fit whenever its text or
 * size changes, and switches between a wrapped, selectable label and a cut one-line label.
 */
#include "commerce_widgets.h"

#include "plan_rules.h"
#include "platform/text_table.h"
#include "ui/common/one_line_text.h"
#include "ui/common/symbol_view.h"
#include "ui/common/text_label.h"
#include "ui/common/themed_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// The colour is taken by value, so the caller's colour keeps its alpha; setAlphaF takes 0 to 1,
// e.g. 0.5 for half-transparent.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// Children of a button are its face: clicks on them press the button.
void makeFace(QWidget* widget) { widget->setAttribute(Qt::WA_TransparentForMouseEvents); }
} // namespace

QLabel* makeCapsule(const QString& text, const QColor& fill, TextStyle style, QWidget* parent)
{
    // The text comes from the service: one line, given up before what stands beside it.
    auto* label = makeOneLineLabel(text, style, QFont::Bold, TextColor::Primary, parent);
    // The style sheet sets the text to white, over the colour makeOneLineLabel picked, and rounds
    // the fill 8 pixels around 2×6 pixels of padding.
    label->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: %1; border-radius: 8px; padding: 2px 6px; }")
            .arg(cssColor(fill)));
    return label;
}

SelectableText::SelectableText(int maxLines, QWidget* parent)
    : TextLabel(QString(), parent)
    , m_maxLines(maxLines)
{
    // Run once on the empty text so the label starts in the mode and interaction that text calls
    // for.
    followRoom();
}

void SelectableText::setWholeText(const QString& text)
{
    setText(text);
    followRoom();
}

void SelectableText::resizeEvent(QResizeEvent* event)
{
    TextLabel::resizeEvent(event);
    // A width change can make the text fit or stop fitting, so every resize checks again.
    followRoom();
}

bool SelectableText::fitsWhole() const
{
    // A text that oneLine changes, by a line break or a direction control, never counts as whole,
    // whatever the room.
    if (text() != oneLine(text()))
        return false;
    // Laid out as the label lays out selectable text: broken at words only.
    const int room = contentsRect().width() - 2 * margin();
    const auto size = wrappedText().wholeWordsAt(room);
    // Both limits must hold: with m_maxLines 2, a text that wraps to 3 lines at 192 pixels shows
    // cut on one line.
    return size.width <= room && size.lines <= m_maxLines;
}

void SelectableText::followRoom()
{
    const bool whole = fitsWhole();
    const auto interaction = whole ? Qt::TextSelectableByMouse : Qt::NoTextInteraction;
    // Nothing is set again when the mode and the flags already match.
    if (whole == isWhole() && textInteractionFlags() == interaction)
        return;
    setOneLine(!whole);
    if (whole) {
        // Wrapping is on only when more than one line is allowed; with m_maxLines 1 the whole text
        // stays on a single line.
        setWordWrap(m_maxLines > 1);
        // Only the vertical policy is reset; the horizontal one the caller chose is kept.
        setSizePolicy(sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    }
    setTextInteractionFlags(interaction);
}

OutlinedButton::OutlinedButton(Theme& theme, QWidget* parent)
    : QAbstractButton(parent)
    , m_theme(theme)
{
    setCursor(Qt::PointingHandCursor);
    // look() reads the palette at paint time, so a repaint on each theme change is enough.
    connect(&theme, &Theme::changed, this, qOverload<>(&QWidget::update));
}

// The subclasses install a layout, so their hint is their content's size.
QSize OutlinedButton::sizeHint() const { return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint(); }

void OutlinedButton::paintEvent(QPaintEvent*)
{
    const auto shape = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so the rectangle is inset by half its width, 0.75 for a
    // width of 1.5, to keep the stroke inside the widget.
    const auto inset = shape.width / 2;
    painter.setPen(QPen(shape.outline, shape.width));
    // While pressed, the fill is drawn 5% darker.
    painter.setBrush(isDown() ? shape.fill.darker(105) : shape.fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), shape.radius, shape.radius);
}

PlanRow::PlanRow(const Plan& plan, Theme& theme, QWidget* parent)
    : OutlinedButton(theme, parent)
    , m_plan(plan)
{
    const auto& colors = theme.palette();
    // As wide as the list, never wider: a button keeps at least the width of its content.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(Spacing::m);
    // A tag that is absent or empty adds no capsule.
    if (plan.tag && !plan.tag->isEmpty()) {
        auto* tag = makeCapsule(*plan.tag, colors.accent, TextStyle::Caption2, this);
        // A tag is a word or two; a longer one is cut rather than taking the title's room.
        tag->setMaximumWidth(tag->fontMetrics().averageCharWidth() * tagCharacters);
        row->addWidget(tag, 0, Qt::AlignVCenter);
    }

    // The title (the plan's name when its period is not one the row names) and the limits give
    // way: the price and the chevron always show whole.
    auto* middle = new QVBoxLayout;
    middle->setSpacing(Spacing::xxs);
    m_title
        = makeOneLineLabel(PlanRules::periodLabel(plan), TextStyle::Body, QFont::DemiBold, TextColor::Primary, this);
    m_limits = makeOneLineLabel(PlanRules::limitsLine(plan), TextStyle::Caption, TextColor::Secondary, this);
    middle->addWidget(m_title);
    middle->addWidget(m_limits);
    // The stretch of 1 gives this column the width the other items leave, so it is the part that
    // shrinks.
    row->addLayout(middle, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(Spacing::xxs);
    // A price of 0 shows only the green label and leaves m_hint null, so hintLabel() returns
    // nullptr for such a plan.
    if (plan.price != 0) {
        m_price = makeLabel(PlanRules::priceText(plan.price), TextStyle::Title3, QFont::Bold, TextColor::Primary, this);
        m_hint = makeLabel(PlanRules::perMonthHint(plan), TextStyle::Caption2, TextColor::Secondary, this);
        right->addWidget(m_price, 0, Qt::AlignRight);
        right->addWidget(m_hint, 0, Qt::AlignRight);
    } else {
        m_price = makeLabel(i18n::tr(QStringLiteral("免费")), TextStyle::Title3, QFont::Bold, TextColor::Green, this);
        right->addWidget(m_price, 0, Qt::AlignRight);
    }
    row->addLayout(right);
    row->addWidget(new SymbolView(QStringLiteral("chevron.right"), 11, TextColor::Secondary, this));
    // This runs after every child exists; a widget added later would take its own clicks.
    for (auto* child : findChildren<QWidget*>())
        makeFace(child);
}

OutlinedButton::Look PlanRow::look() const
{
    const auto& colors = m_theme.palette();
    // Highlighted plans get a 1.5-wide, half-alpha accent outline; the others get a 1.0-wide,
    // faint outline; both have a radius of 12.
    if (PlanRules::isHighlighted(m_plan))
        return {colors.card, withAlpha(colors.accent, 0.5), 1.5, 12};
    return {colors.card, withAlpha(colors.secondaryText, 0.12), 1.0, 12};
}

WayButton::WayButton(PaymentMethod method, const QString& title, const QString& symbol, Theme& theme, QWidget* parent)
    : OutlinedButton(theme, parent)
    , m_method(method)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 10, 4, 10);
    column->setSpacing(Spacing::xs);
    column->addWidget(new SymbolView(symbol, 18, TextColor::Primary, this), 0, Qt::AlignHCenter);
    column->addWidget(makeLabel(title, TextStyle::Caption, TextColor::Primary, this), 0, Qt::AlignHCenter);
    // The panel draws no text; the title is kept as the button's text for code that reads it.
    setText(title);
    for (auto* child : findChildren<QWidget*>())
        makeFace(child);
}

void WayButton::setSelected(bool selected)
{
    m_selected = selected;
    // look() reads m_selected, so a repaint shows the change.
    update();
}

OutlinedButton::Look WayButton::look() const
{
    const auto& colors = m_theme.palette();
    if (m_selected)
        return {withAlpha(colors.accent, 0.15), colors.accent, 1.5, 8};
    return {Qt::transparent, withAlpha(colors.secondaryText, 0.2), 1.0, 8};
}

PageSwitch::PageSwitch(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
}

void PageSwitch::addPage(QWidget* page)
{
    // layout() is the column made in the constructor.
    layout()->addWidget(page);
    m_pages.append(page);
    // The first page added becomes current.
    if (m_current < 0)
        m_current = 0;
    // Only the first page starts visible; pages added later start hidden.
    page->setVisible(m_pages.size() == 1);
}

void PageSwitch::setCurrentIndex(int index)
{
    // The index is not checked: one outside the list hides every page and is still returned by
    // currentIndex().
    m_current = index;
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(i == index);
}
