#include "main_window.h"

#include "ui/common/window_placement.h"
#include "ui/shell/content_view.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>

namespace {

constexpr QSize usualSize(980, 680);

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Velmorand"));
    // Its usual size in the middle of the screen, or as much of it as the screen has room for.
    QRect frame(QPoint(), usualSize);
    if (const auto* screen = QGuiApplication::primaryScreen())
        frame.moveCenter(screen->availableGeometry().center());
    WindowPlacement::place(*this, frame);
    // Only once the desktop has framed the window is the room inside the screen known: the face then
    // makes do with it, and the window moves inside where it stands past it. The desktop's later
    // changes of the frame (a maximize, a restore) are the window manager's.
    WindowPlacement::whenFramed(*this, [this] {
        fitFaceToScreen();
        WindowPlacement::keepOnScreen(*this);
    });
}

void MainWindow::setContent(ContentView* content)
{
    m_content = content;
    setCentralWidget(content);
    connect(content, &ContentView::faceChanged, this, &MainWindow::onFaceChanged);
    onFaceChanged();
}

void MainWindow::onFaceChanged()
{
    if (!m_content)
        return;
    fitFaceToScreen();
    // The compact window is small; the full window gets its size back.
    if (m_content->face() == ContentView::Face::compact) {
        if (!m_fullSize.isValid())
            m_fullSize = size();
        resize(m_content->minimumSize());
    } else if (m_content->face() == ContentView::Face::full && m_fullSize.isValid()) {
        resize(m_fullSize.expandedTo(m_content->minimumSize()));
        m_fullSize = {};
    }
    // A face that needs more room than the screen has grew the window past it; the next one may
    // fit again.
    WindowPlacement::keepOnScreen(*this);
}

void MainWindow::fitFaceToScreen()
{
    if (!m_content)
        return;
    // The window's own minimum follows the face's only once its layout has run; a resize before
    // that is held at the old face's minimum.
    layout()->activate();
    const QRect available = WindowPlacement::availableRoom(*this);
    if (!available.isValid())
        return;
    // Beside its content the window holds the menu bar.
    const QSize besideContent = layout()->totalMinimumSize() - m_content->minimumSize();
    m_content->fitFaceInto(available.size().shrunkBy(WindowPlacement::decoration(*this)) - besideContent);
    // The window's layout keeps the content's old minimum until it is told.
    layout()->invalidate();
    layout()->activate();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    emit windowWillClose();
    m_closed = true;
    event->accept();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_closed && !event->spontaneous()) {
        m_closed = false;
        emit reopened();
    }
}
