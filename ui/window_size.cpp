// SPDX-License-Identifier: GPL-3.0-or-later
// Growing windows and their kept sizes.
#include "ui/window_size.h"

#include <QEvent>
#include <QWidget>

#include "platform/settings_store.h"
#include "ui/twips.h"

namespace kavrel::ui {

// Places controls by the difference between the client's present size and the size it had when the
// layout was made, added to the rectangle stored for each control. Each pass starts from those
// rectangles and not from its last result, so repeated resizing adds up no error. The client
// therefore needs its opening size before the layout is made. The controls are held as plain
// pointers and must not be deleted while the client can still be resized.
GrowthLayout::GrowthLayout(QWidget* client) : QObject(client), m_client(client), m_opening(client->size()) {
    client->installEventFilter(this);
}

void GrowthLayout::follow(QWidget* control, ui_model::Growth growth) {
    m_controls.push_back({control, control->geometry(), growth});
    // A client that has already grown sends no new resize event for this control, so it is moved
    // at once.
    apply();
}

bool GrowthLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_client && event->type() == QEvent::Resize) apply();
    return QObject::eventFilter(watched, event);
}

void GrowthLayout::apply() {
    const int dx = m_client->width() - m_opening.width();
    const int dy = m_client->height() - m_opening.height();
    for (const Followed& f : m_controls) {
        const ui_model::Rect r =
            ui_model::grown({f.opening.x(), f.opening.y(), f.opening.width(), f.opening.height()}, f.growth, dx, dy);
        f.control->setGeometry(r.left, r.top, r.width, r.height);
    }
}

QSize sizeToOpen(const platform::SettingsStore& store, const char* key, QSize opening) {
    const ui_model::Size size =
        ui_model::sizeToOpen(store.value(ui_model::kWindowSizeSection, key, ""), {opening.width(), opening.height()});
    return {size.width, size.height};
}

void keepSize(platform::SettingsStore& store, const char* key, QSize size, QSize opening) {
    // With an opening size of 400x300 and nothing kept, closing at 400x300 writes nothing; with
    // 500x350 kept, closing at 400x300 differs from what would open and is written.
    if (sizeToOpen(store, key, opening) == size) return;
    const std::string text = ui_model::sizeText({size.width(), size.height()});
    (void)store.setValue(ui_model::kWindowSizeSection, key, text);
}

Qt::WindowFlags resizableDialogFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
}

void setResizableClientTwips(QWidget* dialog, double width, double height) {
    const QSize opening(twipsToPixelsX(width), twipsToPixelsY(height));
    dialog->setMinimumSize(opening);
    // Lifts a fixed size set earlier, which would otherwise clamp the resize below.
    dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    dialog->resize(opening);
}

}  // namespace kavrel::ui
