#include "scroll_column.h"

#include <QCursor>
#include <QEvent>
#include <QLayoutItem>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

void makeSeeThrough(QScrollArea* area)
{
    area->setFrameShape(QFrame::NoFrame);
    area->viewport()->setAutoFillBackground(false);
}

void setSeeThroughWidget(QScrollArea* area, QWidget* content)
{
    area->setWidget(content);
    content->setAutoFillBackground(false);
}

// What the column scrolls. Asked to, it is never squeezed below its rows' preferred heights: the
// scroll area gives rows their least heights while none has a height that follows its width, and
// their preferred ones while one has, so every row below would move as such a row comes and goes.
// Its width stays the view's: a row's preferred width (a long text's whole line) never widens it.
class ScrollColumn::Content : public QWidget {
public:
    using QWidget::QWidget;

    bool keepsRowHeights = false;

    QSize minimumSizeHint() const override
    {
        const QSize least = QWidget::minimumSizeHint();
        if (keepsRowHeights && !layout()->hasHeightForWidth())
            return {least.width(), sizeHint().height()};
        return least;
    }
};

ScrollColumn::ScrollColumn(int spacing, QMargins margins, QWidget* parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new Content(this);
    m_content = content;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(margins);
    m_margins = margins;
    m_column->setSpacing(spacing);
    makeSeeThrough(this);
    setSeeThroughWidget(this, content);
}

void ScrollColumn::clear()
{
    while (auto* item = m_column->takeAt(0)) {
        if (auto* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void ScrollColumn::setScrollBarInMargin()
{
    m_scrollBarInMargin = true;
    viewport()->installEventFilter(this);
    fitRightMargin();
}

void ScrollColumn::keepPlaceWhileRowsChange()
{
    m_keepsPlace = true;
    m_content->keepsRowHeights = true;
    m_content->updateGeometry();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_relaying)
            notePlaceChosen();
    });
    notePlaceChosen();
}

bool ScrollColumn::event(QEvent* event)
{
    // A row that changed its size has the column laid out anew, and the scroll area fits its
    // range to it.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::StyleChange)
        return keepingPlace([&] { return QScrollArea::event(event); });
    return QScrollArea::event(event);
}

bool ScrollColumn::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport narrows and widens as the scroll bar comes and goes.
    if (m_scrollBarInMargin && watched == viewport() && event->type() == QEvent::Resize)
        fitRightMargin();
    if (watched == widget() && event->type() == QEvent::Resize)
        return keepingPlace([&] { return QScrollArea::eventFilter(watched, event); });
    return QScrollArea::eventFilter(watched, event);
}

void ScrollColumn::resizeEvent(QResizeEvent* event)
{
    keepingPlace([&] {
        QScrollArea::resizeEvent(event);
        return true;
    });
}

template <typename Relayout>
bool ScrollColumn::keepingPlace(Relayout relayout)
{
    if (!m_keepsPlace || m_relaying)
        return relayout();
    const QScopedValueRollback relaying(m_relaying, true);
    const bool handled = relayout();
    returnToPlace();
    return handled;
}

void ScrollColumn::notePlaceChosen()
{
    const auto* bar = verticalScrollBar();
    m_place.wanted = bar->value();
    m_place.atTop = bar->value() == bar->minimum();
    notePlace();
}

void ScrollColumn::notePlace()
{
    m_place.shown = verticalScrollBar()->value();
    m_place.rows.clear();
    for (int index = 0; index < m_column->count(); ++index) {
        auto* row = m_column->itemAt(index)->widget();
        if (row && row->isVisibleTo(widget()))
            m_place.rows.append({row, row->y(), row->geometry().bottom() + 1});
    }
}

void ScrollColumn::returnToPlace()
{
    if (!m_place.atTop) {
        if (const auto* held = rowHoldingPlace())
            m_place.wanted += held->row->y() - held->top;
        auto* bar = verticalScrollBar();
        bar->setValue(m_place.wanted);
        // Only what rows above took away past the column's start is owed. At the column's end the
        // view follows the rows below the place, as a view does.
        m_place.wanted = std::min(m_place.wanted, bar->value());
    }
    notePlace();
}

const ScrollColumn::RowPlace* ScrollColumn::rowHoldingPlace() const
{
    // The line the user looks at: the pointer resting over the view, else the view's top edge.
    const QPoint pointer = viewport()->mapFromGlobal(QCursor::pos());
    const int line = m_place.shown + (viewport()->rect().contains(pointer) ? pointer.y() : 0);
    const auto rows = m_place.rows.cend();
    auto held
        = std::find_if(m_place.rows.cbegin(), rows, [line](const RowPlace& place) { return place.bottom > line; });
    // A row that has gone since hands the place on to the next one still shown.
    held = std::find_if(held, rows,
                        [this](const RowPlace& place) { return place.row && place.row->isVisibleTo(widget()); });
    return held != rows ? &*held : nullptr;
}

void ScrollColumn::fitRightMargin()
{
    const int barRoom = std::max(0, contentsRect().width() - viewport()->width());
    auto margins = m_margins;
    margins.setRight(std::max(0, m_margins.right() - barRoom));
    if (m_column->contentsMargins() != margins)
        m_column->setContentsMargins(margins);
}
