#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QSize>

class ContentView;

// The application's one window (the window group "main", titled "Velmorand"): its content is a
// ContentView, replaced as a whole when the interface language changes. It opens at 980 × 680 in
// the middle of the screen, and smaller where the screen has less room: it is placed inside the
// screen's available room as it opens, once the desktop has framed it and as its face changes; a
// frame that the window manager or the user gives it (a move, a maximize and its restore) stays as
// they made it. Closing it hides it; the process lives on in the status area.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    ContentView* content() const { return m_content; }
    // Shows `content` instead of the current one, which is deleted later.
    void setContent(ContentView* content);

signals:
    // The window is about to close; it is still on screen.
    void windowWillClose();
    // The window is shown again after it was closed.
    void reopened();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onFaceChanged();
    // Lets the face make do with the screen's room where it asks for more, so that the window fits.
    void fitFaceToScreen();

    QPointer<ContentView> m_content;
    // The size of the full window while the compact one is shown.
    QSize m_fullSize;
    bool m_closed = false;
};
