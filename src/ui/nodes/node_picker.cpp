/*
 * Builds the popover's node picker from three parts: a model that flattens grouped online nodes
 * into heading and node lines, a delegate that paints those lines, and a widget that holds the
 * search field, the empty-state label and the list. A refresh or a search edit goes through
 * rebuild into NodePickerModel::setNodes, which regroups the nodes through
 * PopoverRules::pickerGroups. setActive only repaints the existing lines. The list's size hints
 * call back into NodePicker::wantedListHeight, which adds up the delegate's line heights. A click
 * on a node line emits nodeTapped.
 */
#include "node_picker.h"

#include "node_row.h"
#include "platform/text_table.h"
#include "popover_rules.h"
#include "ui/common/icon_button.h"
#include "ui/common/icons.h"
#include "ui/common/one_line_text.h"
#include "ui/common/search_field.h"
#include "ui/common/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Inset of the painted line content from both list edges, and also the side margins of the heading
// row.
constexpr int sidePadding = 16;
// Fixed height of a heading line, whatever the font.
constexpr int headingHeight = 24;
// The least height of the list, for a search that leaves one node or none.
constexpr int leastListHeight = 56;

// The picker's list asks for the height its picker wants for it, and takes no less: what stands
// around it gives up room first.
class PickerList : public QListView {
public:
    // Keeps a reference to the picker that creates it as its own child, so the picker outlives the
    // list.
    explicit PickerList(const NodePicker& picker, QWidget* parent)
        : QListView(parent)
        , m_picker(picker)
    {
    }

    // The height is recomputed on every call, so an updateGeometry after a rebuild makes the
    // layout ask again and get the new value.
    QSize sizeHint() const override { return {QListView::sizeHint().width(), m_picker.wantedListHeight()}; }
    QSize minimumSizeHint() const override
    {
        // Setting the minimum equal to the wanted height keeps the layout from squeezing the list
        // below it.
        return {QListView::minimumSizeHint().width(), m_picker.wantedListHeight()};
    }

private:
    const NodePicker& m_picker;
};

} // namespace

void NodePickerModel::setNodes(const QList<Node>& nodes, const QString& search, std::optional<qint64> activeId)
{
    // The reset starts before the lines are cleared, so views drop their indexes before the rows
    // disappear.
    beginResetModel();
    m_lines.clear();
    m_activeId = activeId;
    // The translated fallback label is handed to pickerGroups as the region name for nodes that
    // fall outside any named region.
    for (const auto& group : PopoverRules::pickerGroups(nodes, search, i18n::tr(QStringLiteral("其他")))) {
        // The heading's flag comes from the group's first node, so each group from pickerGroups is
        // expected to hold at least one node.
        m_lines.append({true, group.nodes.first().regionEmoji() + QLatin1Char(' ') + group.region, {}});
        for (const auto& node : group.nodes)
            m_lines.append({false, {}, node});
    }
    endResetModel();
}

void NodePickerModel::setActive(std::optional<qint64> activeId)
{
    // When the id is unchanged, nothing is repainted.
    if (activeId == m_activeId)
        return;
    m_activeId = activeId;
    // Every row is refreshed because neither the old nor the new active row is tracked. The empty
    // guard avoids building index(-1).
    if (!m_lines.isEmpty())
        emit dataChanged(index(0), index(int(m_lines.size()) - 1));
}

// The model is a flat list: only the invalid root index has rows.
int NodePickerModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_lines.size()); }

QVariant NodePickerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    const auto& line = m_lines.at(index.row());
    // This text serves only the display role. The delegate paints from line() directly.
    return line.heading ? line.title : line.node.name;
}

Qt::ItemFlags NodePickerModel::flags(const QModelIndex& index) const
{
    // Headings get no flags, so they are neither enabled nor clickable. Node lines are enabled but
    // not selectable.
    if (!index.isValid() || m_lines.at(index.row()).heading)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled;
}

void NodePickerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The delegate paints nothing for any model other than NodePickerModel.
    const auto* model = qobject_cast<const NodePickerModel*>(index.model());
    if (!model)
        return;
    const auto& line = model->line(index.row());
    const auto& theme = Theme::of(option.widget);
    const auto& colors = theme.palette();
    // Content is inset by sidePadding on both sides, while the hover fill below uses the full,
    // uninset rect.
    const QRect rect = option.rect.adjusted(sidePadding, 0, -sidePadding, 0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (line.heading) {
        painter->setFont(theme.font(TextStyle::Caption2, QFont::DemiBold));
        painter->setPen(colors.secondaryText);
        // Bottom alignment sets the heading text against the node lines that follow it in the
        // 24-pixel line.
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignBottom,
                          elidedLine(painter->fontMetrics(), line.title, rect.width()));
        painter->restore();
        return;
    }
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, withOpacity(colors.text, 0.05));
    const bool active = model->activeId() == line.node.id;
    // `right` walks leftward: the check mark, then the badge, then the delay each take their width
    // plus an 8-pixel gap, and the name gets what remains. For example, with right 300 and an
    // active node, the mark takes 288–299 and right becomes 280. A 40-wide badge takes 240–279 and
    // right becomes 232. A 30-wide delay leaves 194.
    int right = rect.right();
    if (active) {
        const QRect mark(right - 12, rect.center().y() - 6, 12, 12);
        painter->drawPixmap(mark,
                            Icons::pixmap(QStringLiteral("checkmark.circle.fill"), colors.green, 12,
                                          painter->device()->devicePixelRatioF()));
        right = mark.left() - 8;
    }
    const QSize badgeSize = NodeRow::badgeSize(line.node.method, option.widget);
    const QRect badge(QPoint(right - badgeSize.width(), rect.center().y() - badgeSize.height() / 2), badgeSize);
    NodeRow::paintBadge(*painter, badge, line.node.method, option.widget);
    right = badge.left() - 8;
    if (line.node.delay) {
        const QFont delayFont = theme.font(TextStyle::Caption);
        const QString delay = QString::number(*line.node.delay) + QStringLiteral("ms");
        const int width = QFontMetrics(delayFont).horizontalAdvance(delay);
        painter->setFont(delayFont);
        painter->setPen(colors.secondaryText);
        // With width + 1, the rect's right() lands exactly on `right`, so the right-aligned text
        // ends there.
        painter->drawText(QRect(right - width, rect.top(), width + 1, rect.height()), Qt::AlignRight | Qt::AlignVCenter,
                          delay);
        right -= width + 8;
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(active ? colors.green : withOpacity(colors.gray, 0.4));
    // A 6-pixel dot sits at the left edge, vertically centred. The name starts 14 pixels in: the
    // dot plus an 8-pixel gap.
    painter->drawEllipse(QRectF(rect.left(), rect.center().y() - 3, 6, 6));
    const QFont nameFont = theme.font(TextStyle::Subheadline);
    const int left = rect.left() + 6 + 8;
    painter->setFont(nameFont);
    painter->setPen(colors.text);
    // The max keeps the rect width from going negative when the badge and the delay use up the
    // whole row.
    painter->drawText(QRect(left, rect.top(), std::max(0, right - left), rect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      elidedLine(QFontMetrics(nameFont), line.node.name, right - left));
    painter->restore();
}

QSize NodePickerDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const NodePickerModel*>(index.model());
    // If the model is not a NodePickerModel, the line is sized as a node line.
    return {option.rect.width(), lineHeight(model && model->line(index.row()).heading, option.widget)};
}

// A heading is always 24 pixels. A node line is the theme's Subheadline font height plus 12.
int NodePickerDelegate::lineHeight(bool heading, const QWidget* widget)
{
    if (heading)
        return headingHeight;
    // Measured each time: the theme, and so the font, is the widget's, not the first one asked.
    return QFontMetrics(Theme::of(widget).font(TextStyle::Subheadline)).height() + 12;
}

NodePicker::NodePicker(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(sidePadding, 0, sidePadding, 0);
    heading->addWidget(makeLabel(i18n::tr(QStringLiteral("节点")), TextStyle::Caption, TextColor::Secondary, this));
    heading->addStretch();
    auto* refresh = new IconButton(QStringLiteral("arrow.clockwise"), 12, this);
    refresh->setObjectName(QStringLiteral("refreshNodes"));
    // The button only forwards refreshRequested. Fetching the nodes is left to whoever listens.
    connect(refresh, &QToolButton::clicked, this, &NodePicker::refreshRequested);
    heading->addWidget(refresh);
    column->addLayout(heading);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 0);
    m_search = new SearchField(i18n::tr(QStringLiteral("搜索节点")), true, this);
    // Every edit of the search text rebuilds the whole model from the stored m_nodes.
    connect(m_search, &SearchField::textChanged, this, &NodePicker::rebuild);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    m_empty = makeLabel(i18n::tr(QStringLiteral("无可用节点")), TextStyle::Subheadline, TextColor::Secondary, this);
    m_empty->setContentsMargins(sidePadding, 8, sidePadding, 8);
    column->addWidget(m_empty);

    m_model = new NodePickerModel(this);
    // The model is created first because the list's size hints read m_model through
    // wantedListHeight.
    m_list = new PickerList(*this, this);
    m_list->setObjectName(QStringLiteral("nodePickerList"));
    m_list->setFrameShape(QFrame::NoFrame);
    // The active node is marked by the model, not by selection, so selection is turned off.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Mouse tracking delivers hover moves without a button press, so State_MouseOver and the hover
    // fill follow the pointer.
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The list keeps the room of its first nodes (wantedListHeight), takes whatever height the
    // popover has beyond that, and scrolls.
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new NodePickerDelegate(m_list));
    // Clicks on heading lines are ignored. A node line emits a copy of its node.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        const auto& line = m_model->line(index.row());
        if (!line.heading)
            emit nodeTapped(line.node);
    });
    column->addWidget(m_list, 1);
}

void NodePicker::refresh(const QList<Node>& nodes, std::optional<qint64> activeId)
{
    // Stores both values so that later search edits rebuild with them. rebuild reapplies the
    // current search text.
    m_nodes = nodes;
    m_activeId = activeId;
    rebuild();
}

void NodePicker::setActive(std::optional<qint64> activeId)
{
    // Kept here as well, so that the next rebuild keeps the same active node.
    m_activeId = activeId;
    m_model->setActive(activeId);
}

void NodePicker::rebuild()
{
    // The empty label depends only on the unfiltered list. A search that matches nothing leaves
    // the list visible but empty, sized by leastListHeight.
    m_empty->setVisible(m_nodes.isEmpty());
    m_list->setVisible(!m_nodes.isEmpty());
    m_model->setNodes(m_nodes, m_search->text(), m_activeId);
    // Other lines may want other room: the popover fits itself to it.
    m_list->updateGeometry();
}

int NodePicker::wantedListHeight() const
{
    // The frame is counted twice, once for the top edge and once for the bottom.
    int height = 2 * m_list->frameWidth();
    int nodes = 0;
    // Lines are summed until rowsInView node lines are included, together with the headings before
    // them. For example, with groups of 2 and 3 nodes, 24-pixel headings and 29-pixel nodes, the
    // sum is heading, two nodes, heading, two nodes: 48 + 116 = 164 plus the frame.
    for (int row = 0; row < m_model->rowCount() && nodes < rowsInView; ++row) {
        const bool heading = m_model->line(row).heading;
        height += NodePickerDelegate::lineHeight(heading, m_list);
        if (!heading)
            ++nodes;
    }
    // A filtered list with one node or none still keeps leastListHeight.
    return std::max(height, leastListHeight);
}
