#include "main_window.h"

#include "ui/shell/content_view.h"
#include "ui/shell/window_placement.h"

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
    // The window's own minimum follows the face's only once its layout has run; a resize before
    // that is held at the old face's minimum.
    layout()->activate();
    const QRect available = WindowPlacement::availableRoom(*this);
    if (!available.isValid())
        return;
    m_fittedDecoration = WindowPlacement::decoration(*this);
    // Beside its content the window holds the menu bar.
    const QSize besideContent = layout()->totalMinimumSize() - m_content->minimumSize();
    m_content->fitFaceInto(available.size().shrunkBy(m_fittedDecoration) - besideContent);
    // The window's layout keeps the content's old minimum until it is told.
    layout()->invalidate();
    layout()->activate();
}

bool MainWindow::event(QEvent* event)
{
    // The desktop frames the window some time after it is shown: only then is the room inside the
    // screen known.
    const auto type = event->type();
    if ((type == QEvent::Move || type == QEvent::Resize) && WindowPlacement::decoration(*this) != m_fittedDecoration) {
        m_fittedDecoration = WindowPlacement::decoration(*this);
        if (m_content)
            fitFaceToScreen();
        WindowPlacement::keepOnScreen(*this);
    }
    return QMainWindow::event(event);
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
