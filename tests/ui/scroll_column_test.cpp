#include "support/event_waits.h"
#include "ui/common/scroll_column.h"

#include <QCursor>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// A row that would rather be `height` tall and can be squeezed to half of it.
class Row : public QWidget {
public:
    explicit Row(int height)
        : m_height(height)
    {
    }

    void setHeight(int height)
    {
        m_height = height;
        updateGeometry();
    }

    QSize sizeHint() const override { return {100, m_height}; }
    QSize minimumSizeHint() const override { return {0, m_height / 2}; }

private:
    int m_height;
};

// Eight rows 100 high, no spacing, in a view 300 high: row i spans i*100 to i*100+100.
class PlaceKeepingColumn : public ::testing::Test {
protected:
    PlaceKeepingColumn()
    {
        for (int index = 0; index < 8; ++index) {
            rows.append(new Row(100));
            area.column()->addWidget(rows.last());
        }
        area.column()->addStretch();
        area.keepPlaceWhileRowsChange();
        area.resize(200, 300);
        area.show();
        deliverPostedEvents();
    }

    void scrollTo(int value)
    {
        area.verticalScrollBar()->setValue(value);
        deliverPostedEvents();
    }

    // The pointer over the middle of `row`, or beside the view.
    void pointAt(std::optional<int> row)
    {
        const QPoint inArea
            = row ? rows[*row]->mapTo(&area, rows[*row]->rect().center()) : QPoint(area.width() + 40, 150);
        QCursor::setPos(area.mapToGlobal(inArea));
        ASSERT_EQ(QCursor::pos(), area.mapToGlobal(inArea));
    }

    int topOnScreen(int row) const { return rows[row]->mapTo(&area, QPoint(0, 0)).y(); }
    int scrolled() const { return area.verticalScrollBar()->value(); }

    ScrollColumn area{0, QMargins()};
    QList<Row*> rows;
};

} // namespace

TEST_F(PlaceKeepingColumn, TheRowUnderThePointerElseTheFirstInViewStaysWhereItIsOnTheScreen)
{
    struct Case {
        const char* name;
        int scrolledTo;
        std::optional<int> pointer;
        std::function<void(QList<Row*>&)> change;
        // The row that keeps its place on the screen; none: the view stays at its top.
        std::optional<int> held;
    };
    const QList<Case> cases{
        {"a row above the pointer grows", 350, 5, [](auto& rows) { rows[1]->setHeight(180); }, 5},
        {"a row above the pointer shrinks", 350, 5, [](auto& rows) { rows[2]->setHeight(30); }, 5},
        {"a row above the pointer goes", 350, 5, [](auto& rows) { rows[1]->hide(); }, 5},
        {"a row in view above the pointer grows", 350, 5, [](auto& rows) { rows[4]->setHeight(160); }, 5},
        {"the pointer away: a row above the view grows", 350, std::nullopt, [](auto& rows) { rows[1]->setHeight(180); },
         3},
        {"the pointer away: a row in view grows", 350, std::nullopt, [](auto& rows) { rows[4]->setHeight(160); }, 3},
        {"the row under the pointer goes: the next one holds", 350, 5,
         [](auto& rows) {
             rows[5]->hide();
             rows[1]->setHeight(180);
         },
         6},
        {"at the top", 0, 2, [](auto& rows) { rows[0]->setHeight(240); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto* row : std::as_const(rows)) {
            row->setHeight(100);
            row->show();
        }
        deliverPostedEvents();
        scrollTo(c.scrolledTo);
        pointAt(c.pointer);
        const int before = c.held ? topOnScreen(*c.held) : 0;
        c.change(rows);
        deliverPostedEvents();
        if (c.held)
            EXPECT_EQ(topOnScreen(*c.held), before);
        else
            EXPECT_EQ(scrolled(), 0);
    }
}

// Rows above the place shrink by more than the view is scrolled: the view can only show the
// column's start. When they are back, so is the place. At the column's end the view follows the rows
// below the place, and stays when they come back, as does a place the user scrolled to.
TEST_F(PlaceKeepingColumn, ThePlaceIsTakenUpAgainWhenRowsAboveItThatShrankPastTheStartAreBack)
{
    scrollTo(250);
    pointAt(4);
    const int before = topOnScreen(4);
    for (int row = 0; row < 3; ++row)
        rows[row]->hide();
    deliverPostedEvents();
    ASSERT_EQ(scrolled(), 0);
    for (int row = 0; row < 3; ++row)
        rows[row]->show();
    deliverPostedEvents();
    EXPECT_EQ(topOnScreen(4), before);

    scrollTo(area.verticalScrollBar()->maximum());
    pointAt(6);
    rows[7]->setHeight(20);
    deliverPostedEvents();
    const int atTheEnd = topOnScreen(6);
    ASSERT_GT(atTheEnd, before);
    rows[7]->setHeight(100);
    deliverPostedEvents();
    EXPECT_EQ(topOnScreen(6), atTheEnd);

    scrollTo(120);
    pointAt(2);
    const int chosen = topOnScreen(2);
    rows[0]->setHeight(60);
    deliverPostedEvents();
    EXPECT_EQ(topOnScreen(2), chosen);
}

// A row whose height follows its width (wrapped text) comes and goes: the rows keep their
// preferred heights all along instead of being squeezed while it is away.
TEST_F(PlaceKeepingColumn, RowsKeepTheirPreferredHeightsWhileARowOfWrappedTextComesAndGoes)
{
    auto* wrapped = new QLabel(QStringLiteral("A line long enough to wrap in a narrow column, and wrap again."));
    wrapped->setWordWrap(true);
    area.column()->insertWidget(0, wrapped);
    for (const bool shown : {true, false, true, false}) {
        SCOPED_TRACE(shown);
        wrapped->setVisible(shown);
        deliverPostedEvents();
        for (auto* row : std::as_const(rows))
            EXPECT_EQ(row->height(), 100);
    }
}
