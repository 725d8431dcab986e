// SPDX-License-Identifier: GPL-3.0-or-later
// The scanner's progress window and the hourglass.
#include "ui/progress_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

#include "ui/resources.h"
#include "ui/twips.h"
#include "ui_model/window_texts.h"

namespace kavrel::ui {

namespace {

// The progress window: Esc presses Stop, and the window manager's close does nothing.
class StopDialog : public QDialog {
public:
    StopDialog(QWidget* owner, std::function<void()> stop)
        : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_stop(std::move(stop)) {}
    void reject() override { m_stop(); }

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }

private:
    std::function<void()> m_stop;
};

}  // namespace

ReduBox::~ReduBox() { unload(); }

QString ReduBox::countText(std::uint64_t folders, std::uint64_t entries) {
    return QString::fromStdString(ui_model::progressCountText(folders, entries));
}

void ReduBox::show() {
    unload();
    auto* window = new StopDialog(m_owner, [this] { requestStop(); });
    window->setObjectName(QStringLiteral("ReduBox"));
    window->setWindowTitle(QString::fromLatin1(kCaption));
    window->setFont(kavrelFont());
    window->setWindowIcon(kavrelIcon());
    window->setProperty(kTakesInputProperty, true);
    setFixedClientTwips(window, 4695, 1395);

    m_label = new QLabel(window);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_label->setLineWidth(1);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A path longer than the label is cut off at its right edge, as a fixed label does.
    m_label->setWordWrap(false);
    placeTwips(m_label, 240, 360, 4215, 255);
    m_count = new QLabel(window);
    m_count->setObjectName(QStringLiteral("Label2"));
    m_count->setTextFormat(Qt::PlainText);
    placeTwips(m_count, 240, 780, 2975, 255);
    m_stopButton = new QPushButton(QStringLiteral("Stop"), window);
    m_stopButton->setObjectName(QStringLiteral("Btn_Stop"));
    m_stopButton->setAutoDefault(false);
    // Pressed by a click or Esc: a key typed for another window (Space, Enter) does not stop the scan.
    m_stopButton->setFocusPolicy(Qt::NoFocus);
    m_stopButton->setToolTip(QStringLiteral("Stop the operation (Esc): what was stored before is kept"));
    placeTwips(m_stopButton, 3360, 750, 1095, 312);
    QObject::connect(m_stopButton, &QPushButton::clicked, window, [this] { requestStop(); });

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
    m_stop = false;
    m_folders = m_entries = 0;
    m_count->setText(countText(0, 0));
    centreOnScreen(window);
    centreWhenFirstShown(window);
    window->show();
    window->raise();
    window->activateWindow();
    window->repaint();
}

void ReduBox::requestStop() {
    m_stop = true;
    if (m_stopButton) {
        m_stopButton->setEnabled(false);
        m_stopButton->setText(QStringLiteral("Stopping"));
    }
}

void ReduBox::folderListed(std::size_t entries) {
    ++m_folders;
    m_entries += entries;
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
    m_count->setText(countText(m_folders, m_entries));
    m_label->repaint();
    m_count->repaint();
    m_drawn = true;
    m_shown = m_label->text();
    ++m_draws;
    // The window system's events: its own (exposure, the window manager's pings), so that the
    // desktop does not take the busy window for a hung one, and the user's, for Stop; the main
    // window's guard drops what goes anywhere else. The window may be gone afterwards (a close of
    // the main window asked for meanwhile is answered once the scan has ended).
    QPointer<QWidget> window = m_window;
    QCoreApplication::processEvents();
    if (!window) return;
    m_sinceDraw.start();
}

void ReduBox::unload() {
    if (m_window) delete m_window.data();
    m_window = nullptr;
    m_label = nullptr;
    m_count = nullptr;
    m_stopButton = nullptr;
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
