#pragma once

// What the status item's popover shows as it stands, as its picture would: which widgets and node
// rows lie whole inside the window, and where the popover stands by its item.
#include "ui/dashboard/block_notice.h"
#include "ui/nodes/menu_bar_view.h"
#include "ui/nodes/node_picker.h"

#include <QListView>
#include <QRect>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

inline std::string rectText(const QRect& rect)
{
    return QStringLiteral("(%1, %2) %3 × %4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .toStdString();
}

// The part of `widget` its window shows, in the window's coordinates: inside every widget around
// it (a scroll area's viewport among them), up to the window.
inline QRect shownInWindow(const QWidget& widget)
{
    QRect shown = widget.rect();
    for (const QWidget* inner = &widget; !inner->isWindow(); inner = inner->parentWidget())
        shown = shown.translated(inner->pos()) & inner->parentWidget()->rect();
    return shown;
}

inline bool wholeInView(const QWidget& widget)
{
    return widget.isVisibleTo(widget.window())
        && shownInWindow(widget) == QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
}

// How many of the picker's node rows show whole as the popover is, without scrolling: inside the
// list's viewport and inside every widget around it, up to the window.
inline int wholeNodeRowsInView(const NodePicker& picker)
{
    const auto* list = picker.list();
    const QWidget* viewport = list->viewport();
    if (!viewport->isVisibleTo(viewport->window()))
        return 0;
    const QRect shown = shownInWindow(*viewport);
    int rows = 0;
    for (int row = 0; row < picker.model()->rowCount(); ++row) {
        if (picker.model()->line(row).heading)
            continue;
        const QRect rect = list->visualRect(picker.model()->index(row));
        const QRect inWindow(viewport->mapTo(viewport->window(), rect.topLeft()), rect.size());
        if (!rect.isEmpty() && shown.contains(inWindow))
            ++rows;
    }
    return rows;
}

// A screen with a panel at the top or the bottom, and where its tray item lies.
struct PanelScreen {
    const char* name;
    QRect area;
    QPoint item;
};

// The popover stands next to its item, on the screen, clear of the item and of its panel.
inline void expectNextToTheItem(const QWidget& popup, const PanelScreen& screen)
{
    const QRect geometry = popup.geometry();
    EXPECT_TRUE(screen.area.contains(geometry)) << rectText(geometry);
    if (screen.item.y() < screen.area.top())
        EXPECT_GT(geometry.top(), screen.item.y()) << rectText(geometry);
    else
        EXPECT_LT(geometry.bottom(), screen.item.y()) << rectText(geometry);
}

// The kill switch's notice, while it shows, is in view without scrolling: it tells the user that
// traffic is not protected, or blocked.
inline void expectTheNoticeInView(const MenuBarView& content)
{
    const auto* notice = content.findChild<BlockNotice*>(QStringLiteral("blockNotice"));
    ASSERT_TRUE(notice);
    if (notice->isVisibleTo(&content))
        EXPECT_TRUE(wholeInView(*notice)) << "the notice out of view";
}
