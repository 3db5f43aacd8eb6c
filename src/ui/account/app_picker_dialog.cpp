/*
 * Lists the given applications in a single-selection list whose row numbers match m_apps, so a
 * selected row indexes straight into it. Every selection change decides again whether "添加" is
 * enabled and whether the red refusal line shows. choose() is reached by the button or a double
 * click, and it checks the row again before emitting appChosen and closing.
 */
#include "app_picker_dialog.h"

#include "platform/text_table.h"
#include "ui/common/button.h"
#include "ui/common/text_label.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

namespace {
constexpr int iconSize = 24;

// Why an entry of the picker cannot be added, in the words the list's rows use.
QString refusalLine(ExemptedProgram::Refusal refusal)
{
    // The prefix and the reason are translated separately and joined.
    return i18n::tr(QStringLiteral("无法绕过 VPN：")) + i18n::tr(ExemptedProgram::reasonText(refusal));
}
} // namespace

AppPickerDialog::AppPickerDialog(QList<DesktopApp> apps, QWidget* parent)
    : SheetDialog(parent)
    , m_apps(std::move(apps))
    , m_list(new QListWidget(this))
{
    const auto message = i18n::tr(QStringLiteral("选择不走 VPN 的应用"));
    setWindowTitle(message);
    resize(380, 460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(makeLabel(message, TextStyle::Headline, TextColor::Primary, this));

    m_list->setIconSize(QSize(iconSize, iconSize));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are added in m_apps order and never reordered, which selectedRow() and canAdd() rely
    // on.
    for (const auto& app : m_apps)
        m_list->addItem(new QListWidgetItem(DesktopApps::iconFor(app.icon, iconSize), app.name));
    column->addWidget(m_list, 1);
    m_refusal = makeWrappedLabel(QString(), TextStyle::Subheadline, TextColor::Red, this);
    m_refusal->setObjectName(QStringLiteral("appRefusal"));
    m_refusal->hide();
    column->addWidget(m_refusal);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new Button(i18n::tr(QStringLiteral("取消")), Button::Style::Bordered, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_add = new Button(i18n::tr(QStringLiteral("添加")), Button::Style::Prominent, this);
    // Nothing is selected yet, so nothing can be added until showSelection() says so.
    m_add->setEnabled(false);
    connect(m_add, &QPushButton::clicked, this, &AppPickerDialog::choose);
    buttons->addWidget(m_add);
    column->addLayout(buttons);

    // The row chosen is the one shown selected. The list's current row is not: taking the focus,
    // the list makes its first row current without selecting it, and "添加" would add an
    // application the user never picked.
    connect(m_list, &QListWidget::itemSelectionChanged, this, &AppPickerDialog::showSelection);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &AppPickerDialog::choose);
}

int AppPickerDialog::selectedRow() const
{
    const auto selected = m_list->selectedItems();
    // -1 when nothing is selected; with single selection at most one item is.
    return selected.isEmpty() ? -1 : m_list->row(selected.first());
}

bool AppPickerDialog::canAdd(int row) const
{
    // False for -1 or an out-of-range row as well as for a refused application.
    return row >= 0 && row < m_apps.size() && m_apps.at(row).refusal == ExemptedProgram::Refusal::none;
}

void AppPickerDialog::showSelection()
{
    const int row = selectedRow();
    m_add->setEnabled(canAdd(row));
    // A row with no selection is not refused: the line is hidden, not left showing the last
    // reason.
    const bool refused = row >= 0 && row < m_apps.size() && !canAdd(row);
    if (refused)
        m_refusal->setText(refusalLine(m_apps.at(row).refusal));
    m_refusal->setVisible(refused);
}

// Read from the label, so it reports exactly what the user sees.
QString AppPickerDialog::refusalShown() const { return m_refusal->isHidden() ? QString() : m_refusal->text(); }

void AppPickerDialog::choose()
{
    const int row = selectedRow();
    // A double click on a refused row lands here too and does nothing.
    if (!canAdd(row))
        return;
    emit appChosen(m_apps.at(row));
    accept();
}
