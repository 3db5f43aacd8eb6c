#pragma once

#include <QList>
#include <QPointer>
#include <QScrollArea>

class QVBoxLayout;

// Makes `area` show the window behind it: no frame, no fill; its scroll bar keeps the toolkit's look.
void makeSeeThrough(QScrollArea* area);
// Puts `content` into a see-through `area`, unfilled (a scroll area fills what it is given).
void setSeeThroughWidget(QScrollArea* area, QWidget* content);

// A vertical scroll area (indicator shown when needed) holding one column that its screen fills
// and rebuilds.
class ScrollColumn : public QScrollArea {
    Q_OBJECT
public:
    ScrollColumn(int spacing, QMargins margins, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return m_column; }
    QWidget* content() const { return widget(); }
    // Removes every row (rows are widgets and spaces). The row widgets are deleted once control is back in the event
    // loop, so a row may clear the column from its own handler.
    void clear();
    // The scroll bar, while shown, stands in the column's right margin instead of narrowing the
    // rows: they keep the right edge of what stands above or below the scroll area.
    void setScrollBarInMargin();
    // Keeps the user's place while rows above it grow, shrink, come or go: the row under the
    // pointer resting over the view (else the first row in view) stays where it is on the screen.
    // Scrolled to the top, the view stays at the top.
    void keepPlaceWhileRowsChange();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Content;
    struct RowPlace {
        QPointer<QWidget> row;
        int top;
        int bottom;
    };
    // Where the rows stood when the view last settled, and where the user wants to be: the
    // scroll position the user chose, moved along with the row that holds the place. It may lie
    // before the start while rows above have shrunk, and is reached again when they are back.
    struct Place {
        int shown = 0;
        int wanted = 0;
        bool atTop = true;
        QList<RowPlace> rows;
    };

    void fitRightMargin();
    // Runs the scroll area's own relayout, then scrolls back to the user's place.
    template <typename Relayout>
    bool keepingPlace(Relayout relayout);
    void notePlace();
    void notePlaceChosen();
    void returnToPlace();
    const RowPlace* rowHoldingPlace() const;

    Content* m_content;
    QVBoxLayout* m_column;
    QMargins m_margins;
    bool m_scrollBarInMargin = false;
    bool m_keepsPlace = false;
    // Scroll moves made by the relayout itself (the range shrinking under the position) are not
    // the user's.
    bool m_relaying = false;
    Place m_place;
};
