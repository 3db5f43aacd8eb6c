#pragma once

class QWidget;

// The window on screen that must be answered before anything else of the application takes input
// (an application-modal alert), or none. The toolkit holds the other windows' input back, but not
// what reaches the application past them: the status item's clicks where the desktop's status area
// reports them over D-Bus, and a key filter on the whole application, which sees the keys typed
// at the alert itself. Those ask here.
QWidget* applicationModalWindow();
