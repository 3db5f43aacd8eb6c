#include "sheet_dialog.h"

#include "ui/common/window_placement.h"

SheetDialog::SheetDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(false);
}

void SheetDialog::setVisible(bool visible)
{
    // Placed before the window system shows it, where the toolkit would centre it on its own.
    if (visible && !isVisible())
        WindowPlacement::placeSheet(*this);
    QDialog::setVisible(visible);
}
