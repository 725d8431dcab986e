// SPDX-License-Identifier: GPL-3.0-or-later
// The scanner's progress window and the hourglass.
#include "ui/progress_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <algorithm>

#include "ui/resources.h"
#include "ui/twips.h"

namespace kavrel::ui {

ReduBox::~ReduBox() { unload(); }

void ReduBox::show() {
    unload();
    auto* window = new QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->setObjectName(QStringLiteral("ReduBox"));
    window->setWindowTitle(QString::fromLatin1(kCaption));
    window->setFont(kavrelFont());
    window->setWindowIcon(kavrelIcon());
    setFixedClientTwips(window, 4695, 975);

    m_label = new QLabel(window);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_label->setLineWidth(1);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A path longer than the label is cut off at its right edge, as a fixed label does.
    m_label->setWordWrap(false);
    placeTwips(m_label, 240, 360, 4215, 255);

    // The timer belongs to the window and goes with it.
    m_pending = new QTimer(window);
    m_pending->setSingleShot(true);
    m_pending->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_pending, &QTimer::timeout, window, [this] {
        if (m_label && m_label->text() != m_shown) draw();
    });

    m_window = window;
    m_drawn = false;
    m_shown.clear();
    m_draws = 0;
    centreOnScreen(window);
    centreWhenFirstShown(window);
    window->show();
    window->repaint();
}

void ReduBox::setFolder(const std::string& folder) {
    if (!m_label) return;
    m_label->setText(QString::fromStdString(folder));
    if (m_drawn && m_sinceDraw.nsecsElapsed() < kFrameNanoseconds) {
        // Drawn too lately: the label is drawn once the frame is over, by the next folder or,
        // when the window system gets to run before that, by the timer.
        if (!m_pending->isActive()) {
            const qint64 left = kFrameNanoseconds - m_sinceDraw.nsecsElapsed();
            m_pending->start(int(std::max<qint64>(0, (left + 999'999) / 1'000'000)));
        }
        return;
    }
    draw();
}

void ReduBox::draw() {
    m_pending->stop();
    m_label->repaint();
    m_drawn = true;
    m_shown = m_label->text();
    ++m_draws;
    // Lets the window system handle its own events (exposure, the window manager's pings), so
    // that the desktop does not take the busy window for a hung one. User input stays queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_sinceDraw.start();
}

void ReduBox::unload() {
    if (m_window) delete m_window.data();
    m_window = nullptr;
    m_label = nullptr;
    m_pending = nullptr;
}

QtMousePointer::~QtMousePointer() {
    while (m_set > 0) setNormal();
}

void QtMousePointer::setHourglass() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_set;
}

void QtMousePointer::setNormal() {
    if (m_set == 0) return;
    QApplication::restoreOverrideCursor();
    --m_set;
}

}  // namespace kavrel::ui
