// SPDX-License-Identifier: GPL-3.0-or-later
// Twips to pixels, placement in twips, the windows' font and centring.
#include "ui/twips.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cmath>

#include "ui_model/twips.h"

namespace kavrel::ui {

namespace {

double dpiX() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}
double dpiY() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

// Centres its window at the first Show event the window receives, and again whenever the window
// system puts a frame of another size around it (a window manager decorates a window only once it
// is shown, and its frame counts in the outer size); once the window stands centred with a frame,
// it goes. The frame is looked at on every move and resize and on a short timer besides: its
// arrival alone raises no event when the window manager leaves the client area where it was.
class CentreOnFirstShow : public QObject {
public:
    // How long a window still without a frame waits for one: a busy window manager may take
    // seconds, and without one no frame comes at all.
    static constexpr int kFrameWaitMs = 30000;
    static constexpr int kFrameLookMs = 20;

    explicit CentreOnFirstShow(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent()) return false;
        auto* window = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Show:
            if (m_shown) break;
            m_shown = true;
            centre(window);
            startLooking(window);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_shown) centreOnNewFrame(window);
            break;
        default: break;
        }
        return false;
    }

private:
    void startLooking(QWidget* window) {
        auto* look = new QTimer(this);
        look->setInterval(kFrameLookMs);
        connect(look, &QTimer::timeout, this, [this, window] { centreOnNewFrame(window); });
        look->start();
        QTimer::singleShot(kFrameWaitMs, this, [this, window] { stop(window); });
    }
    void stop(QWidget* window) {
        if (m_stopped) return;
        m_stopped = true;
        window->removeEventFilter(this);
        deleteLater();
    }
    // The frame is asked for only once the window is on the screen: asked earlier, the window
    // system may answer "no frame" and keep that answer after the window manager has put one.
    void centreOnNewFrame(QWidget* window) {
        const QWindow* handle = window->windowHandle();
        if (m_stopped || !window->isVisible() || !handle || !handle->isExposed()) return;
        if (window->frameGeometry().size() != m_outer) centre(window);
        if (m_outer != window->size()) stop(window);  // centred with its frame
    }
    void centre(QWidget* window) {
        centreOnScreen(window);
        m_outer = window->frameGeometry().size();
    }
    bool m_shown = false;
    bool m_stopped = false;
    QSize m_outer;
};

}  // namespace

int twipsToPixelsX(double twips) { return ui_model::twipsToPixels(twips, dpiX()); }
int twipsToPixelsY(double twips) { return ui_model::twipsToPixels(twips, dpiY()); }

void placeTwips(QWidget* widget, double left, double top, double width, double height) {
    widget->setGeometry(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height));
}

void setFixedClientTwips(QWidget* window, double width, double height) {
    window->setFixedSize(twipsToPixelsX(width), twipsToPixelsY(height));
}

QFont kavrelFont(bool bold) {
    // The closest faces in width, where the system has one of them.
    static const bool substituted = [] {
        QFont::insertSubstitutions(
            QStringLiteral("MS Sans Serif"),
            {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
             QStringLiteral("Arial"), QStringLiteral("Helvetica"), QStringLiteral("Nimbus Sans")});
        return true;
    }();
    (void)substituted;
    QFont font(QString::fromLatin1(ui_model::kFontName));
    font.setPointSizeF(ui_model::kFontPoints);
    font.setStyleHint(QFont::SansSerif);
    font.setBold(bold);
    return font;
}

void narrowFontUntil(QWidget* widget, const std::function<bool()>& fits) {
    QFont font = widget->font();
    for (int stretch = 95; stretch >= 75 && !fits(); stretch -= 5) {
        font.setStretch(stretch);
        widget->setFont(font);
    }
}

void narrowToFit(QLabel* label) {
    const QRect box = label->contentsRect();
    const QString text = label->text();
    auto fits = [&] {
        const QFontMetrics metrics(label->font());
        if (!label->wordWrap()) return metrics.horizontalAdvance(text) <= box.width();
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, box.width(), 1 << 20), Qt::TextWordWrap | int(label->alignment()), text);
        return needed.width() <= box.width() && needed.height() <= box.height();
    };
    narrowFontUntil(label, fits);
}

void centreOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    // The frame is known only once the window system has decorated the window; before that the
    // outer size is the client size.
    QSize outer = window->frameGeometry().size();
    if (!window->testAttribute(Qt::WA_WState_Created) || outer.isEmpty()) outer = window->size();
    const ui_model::Point origin =
        ui_model::centredOrigin(area.x(), area.y(), area.width(), area.height(), outer.width(), outer.height());
    window->move(origin.x, origin.y);
}

void centreWhenFirstShown(QWidget* window) { new CentreOnFirstShow(window); }

}  // namespace kavrel::ui
