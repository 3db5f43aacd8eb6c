#pragma once

#include <QDialog>

// A sheet: a dialog over its parent window, modal to that window only, opened with open() and
// deleted once closed. The presenter keeps a QPointer and learns of the close from `finished`.
// It opens centred over its window and inside the available room of that window's screen; where the
// sheet is taller (or wider) than that room, it is as tall as the room and its content makes do
// with that: the sheets' pages scroll.
class SheetDialog : public QDialog {
    Q_OBJECT
public:
    explicit SheetDialog(QWidget* parent);

    void setVisible(bool visible) override;
};
