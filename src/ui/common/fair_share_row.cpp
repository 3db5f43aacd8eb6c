/*
 * Lays items out in one row by filling them like water: `shares` finds the highest level at which
 * every item, held between its minimum and wanted width, still fits the room. It then gives the
 * pixels left over, one each, to items at that level. `setGeometry` gathers the asks of shown
 * items that are not stretches and takes the gaps off the room. It places the items left to right
 * with those widths and splits what remains among the stretches. `sizeHint` and `minimumSize` add
 * the items' sizes side by side. The layout owns its items.
 */
#include "fair_share_row.h"

#include <QSpacerItem>
#include <QWidget>

#include <algorithm>
#include <numeric>

namespace {

int sum(const QList<int>& widths) { return std::accumulate(widths.cbegin(), widths.cend(), 0); }

// Each item's width at the water level `level`: the level, but no less than its minimum and no
// more than it wants.
QList<int> atLevel(const QList<FairShareRow::Ask>& asks, int level)
{
    QList<int> widths;
    widths.reserve(asks.size());
    // Taking the max of minimum and wanted keeps the clamp's range valid, so an item that wants
    // less than its minimum gets its minimum at every level.
    for (const auto& ask : asks)
        widths.append(std::clamp(level, ask.minimum, std::max(ask.minimum, ask.wanted)));
    return widths;
}

} // namespace

FairShareRow::FairShareRow(QWidget* parent)
    : QLayout(parent)
{
}

// `takeAt` also detaches a child layout before each item is deleted.
FairShareRow::~FairShareRow()
{
    while (auto* item = takeAt(0))
        delete item;
}

QList<int> FairShareRow::shares(const QList<Ask>& asks, int room)
{
    // Above `highest`, every level gives the same widths.
    int highest = 0;
    for (const auto& ask : asks)
        highest = std::max({highest, ask.minimum, ask.wanted});
    // The highest level whose widths fit: the room's edge lies between it and the next.
    int low = 0;
    int high = highest;
    // With asks {20, 100} and {20, 300} in a room of 250, level 150 gives 100 + 150 = 250, which
    // fits, and level 151 gives 251, which does not, so low is 150.
    while (low < high) {
        // Rounding up makes `low = level` always move, so the loop ends.
        const int level = low + (high - low + 1) / 2;
        if (sum(atLevel(asks, level)) <= room)
            low = level;
        else
            high = level - 1;
    }
    // When the minimums alone exceed the room, low stays 0 and every item gets its minimum.
    QList<int> widths = atLevel(asks, low);
    // The pixels short of the room go one each to items still below what they want.
    int left = room - sum(widths);
    // Level low + 1 did not fit, so fewer pixels are left than there are items at the level. At
    // `highest`, every item already has what it wants.
    for (qsizetype i = 0; i < asks.size() && left > 0 && low < highest; ++i) {
        if (widths[i] == low && low < asks[i].wanted) {
            ++widths[i];
            --left;
        }
    }
    return widths;
}

// A zero-size spacer that expands horizontally; `setGeometry` gives it its part of the spare room.
void FairShareRow::addStretch() { addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum)); }

void FairShareRow::addLayout(QLayout* layout)
{
    addChildLayout(layout);
    addItem(layout);
}

void FairShareRow::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

int FairShareRow::count() const { return int(m_items.size()); }

// `value` gives null past the end, which ends the toolkit's walks over the items.
QLayoutItem* FairShareRow::itemAt(int index) const { return m_items.value(index); }

QLayoutItem* FairShareRow::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    auto* item = m_items.takeAt(index);
    // The caller owns the taken item, so a child layout stops being this one's child.
    if (auto* layout = item->layout())
        layout->setParent(nullptr);
    invalidate();
    return item;
}

bool FairShareRow::isStretch(QLayoutItem* item) { return item->spacerItem() != nullptr; }

int FairShareRow::gapsWidth() const
{
    // Hidden items take no gap. The toolkit's spacers report themselves empty, so stretches add
    // none either.
    const auto shown
        = std::count_if(m_items.cbegin(), m_items.cend(), [](const QLayoutItem* item) { return !item->isEmpty(); });
    // A negative spacing counts as none. Three shown items with spacing 6 take 12.
    return std::max(0, spacing()) * std::max<int>(0, int(shown) - 1);
}

QSize FairShareRow::sideBySide(QSize (QLayoutItem::*size)() const) const
{
    QSize total(gapsWidth(), 0);
    for (const auto* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize one = (item->*size)();
        total = QSize(total.width() + one.width(), std::max(total.height(), one.height()));
    }
    return total.grownBy(contentsMargins());
}

QSize FairShareRow::sizeHint() const { return sideBySide(&QLayoutItem::sizeHint); }

QSize FairShareRow::minimumSize() const { return sideBySide(&QLayoutItem::minimumSize); }

Qt::Orientations FairShareRow::expandingDirections() const { return Qt::Horizontal; }

void FairShareRow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect room = rect.marginsRemoved(contentsMargins());
    QList<Ask> asks;
    int stretches = 0;
    // Hidden items are skipped, so `asks` lines up in order with the shown items that `nextItem`
    // indexes below.
    for (auto* item : m_items) {
        if (isStretch(item))
            ++stretches;
        else if (!item->isEmpty())
            asks.append({item->minimumSize().width(), item->sizeHint().width()});
    }
    const int itemsRoom = room.width() - gapsWidth();
    const QList<int> widths = shares(asks, itemsRoom);
    // This is zero when the minimums overflow the room.
    const int spare = std::max(0, itemsRoom - sum(widths));
    const int gap = std::max(0, spacing());
    int x = room.left();
    int nextItem = 0;
    int stretchesPlaced = 0;
    for (auto* item : m_items) {
        if (isStretch(item)) {
            // The spare room in equal parts, the first stretches taking a pixel more.
            const int part = spare / stretches + (stretchesPlaced < spare % stretches ? 1 : 0);
            // With 10 spare pixels and 3 stretches, the parts are 4, 3 and 3. A stretch exists
            // here, so `stretches` is not zero.
            ++stretchesPlaced;
            item->setGeometry(QRect(x, room.top(), part, room.height()));
            x += part;
            continue;
        }
        if (item->isEmpty())
            continue;
        // A gap goes before every shown item but the first, even with a stretch between them.
        if (nextItem > 0)
            x += gap;
        const int width = widths[nextItem++];
        item->setGeometry(QRect(x, room.top(), width, room.height()));
        x += width;
    }
}
