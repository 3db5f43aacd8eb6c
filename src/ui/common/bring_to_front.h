#pragma once

class QWidget;

// Shows the window again if it was minimized or hidden, in front of the others, with the keyboard.
void bringToFront(QWidget* window);
