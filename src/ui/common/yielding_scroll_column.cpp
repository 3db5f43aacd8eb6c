#include "yielding_scroll_column.h"

#include <QEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

YieldingScrollColumn::YieldingScrollColumn(QWidget* parent)
    : ScrollColumn(0, {}, parent)
{
    // What the column asks for is its most: the room beyond it goes to its neighbours.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void YieldingScrollColumn::holdHeight(bool held)
{
    m_heldHeight = held ? std::optional(height()) : std::nullopt;
    updateGeometry();
    showScrollBarOnlyWhenShort();
}

QSize YieldingScrollColumn::sizeHint() const
{
    return {ScrollColumn::sizeHint().width(), m_heldHeight ? *m_heldHeight : wholeColumnHeight()};
}

QSize YieldingScrollColumn::minimumSizeHint() const
{
    return {ScrollColumn::minimumSizeHint().width(), firstRowHeight() + 2 * frameWidth()};
}

int YieldingScrollColumn::wholeColumnHeight() const
{
    // As the scroll area lays the column out: at least its least height, which a wrapping label
    // may make taller than it needs at this width.
    const auto* layout = column();
    const int width = contentsRect().width();
    return std::max(layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height(),
                    layout->totalMinimumSize().height())
        + 2 * frameWidth();
}

int YieldingScrollColumn::firstRowHeight() const
{
    const auto* layout = column();
    const auto* first = layout->itemAt(0);
    if (!first)
        return 0;
    const QMargins margins = layout->contentsMargins();
    const int width = contentsRect().width() - margins.left() - margins.right();
    return margins.top() + (first->hasHeightForWidth() ? first->heightForWidth(width) : first->sizeHint().height());
}

void YieldingScrollColumn::showScrollBarOnlyWhenShort()
{
    // Shown by the toolkit's own measure, the bar would stay once it came: the column it narrows
    // wraps its text onto more lines, which then do not fit.
    setVerticalScrollBarPolicy(height() >= wholeColumnHeight() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

bool YieldingScrollColumn::eventFilter(QObject* watched, QEvent* event)
{
    // The column's layout asks again: so does this area, of the layout it stands in.
    if (watched == content() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        showScrollBarOnlyWhenShort();
    }
    return ScrollColumn::eventFilter(watched, event);
}

void YieldingScrollColumn::resizeEvent(QResizeEvent* event)
{
    ScrollColumn::resizeEvent(event);
    // Text that wraps asks for another height at another width.
    if (event->oldSize().width() != event->size().width())
        updateGeometry();
    showScrollBarOnlyWhenShort();
}
