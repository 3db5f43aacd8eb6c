#pragma once

#include "scroll_column.h"

#include <optional>

// A scroll column that asks for the height of its whole column at its width, so that it shows all
// of it where its window has the room, and never more. Given less, it scrolls (its scroll bar shows
// only then), and keeps at least the room of its column's first row. A change of what the column
// asks reaches the layouts above it.
class YieldingScrollColumn : public ScrollColumn {
    Q_OBJECT
public:
    explicit YieldingScrollColumn(QWidget* parent = nullptr);

    // While held, it asks for the height it has now, whatever its column asks: rows that come or
    // grow scroll in it instead of pushing down what stands below it, and rows that shrink or go
    // leave it as high. Released, it asks for its whole column again.
    void holdHeight(bool held);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showScrollBarOnlyWhenShort();
    // Heights at the width the column has with no scroll bar beside it: of the area that shows the
    // whole column, its frame included, and of the column's first row.
    int wholeColumnHeight() const;
    int firstRowHeight() const;

    std::optional<int> m_heldHeight;
};
