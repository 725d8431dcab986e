// SPDX-License-Identifier: GPL-3.0-or-later
// The scanner's progress window "Scanning disk structure..." and the hourglass mouse pointer.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include "core/interfaces.h"

class QLabel;
class QTimer;

namespace kavrel::ui {

// The window exists from show() to unload(); each show() builds it afresh, centred on the screen,
// fully drawn before show() returns. It cannot be closed by the user.
class ReduBox : public ProgressWindow {
public:
    static constexpr const char* kCaption = "Scanning disk structure...";
    // The shortest time between two drawings of the label: one frame of a 60 Hz screen.
    static constexpr qint64 kFrameNanoseconds = 1'000'000'000 / 60;

    ReduBox() = default;
    ~ReduBox() override;
    ReduBox(const ReduBox&) = delete;
    ReduBox& operator=(const ReduBox&) = delete;

    void show() override;
    // Label1 takes every folder; it is drawn at once unless it was drawn less than one frame before
    // (the first folder after show() is always drawn). A folder only taken is drawn by the next
    // call once the frame is over, or by a timer at the end of the frame whenever the window
    // system gets to run first, so the folder shown lags the one taken by about a frame. At the
    // pace of the drawings the window system's own non-input events (painting, window manager
    // pings, that timer) are processed; user input is not.
    void setFolder(const std::string& folder) override;
    void unload() override;

    // The window and its label while loaded; nullptr otherwise.
    QWidget* window() const { return m_window; }
    QLabel* label() const { return m_label; }
    // How many times the label was drawn since show(), and the text it was last drawn with (for
    // tests and benches).
    int drawCount() const { return m_draws; }
    QString drawnText() const { return m_shown; }

private:
    void draw();

    QPointer<QWidget> m_window;
    QLabel* m_label = nullptr;
    QTimer* m_pending = nullptr;
    QString m_shown;
    QElapsedTimer m_sinceDraw;
    bool m_drawn = false;
    int m_draws = 0;
};

// The hourglass: QApplication's override cursor Qt::WaitCursor. setNormal() undoes only what
// setHourglass() set, so an unbalanced call does not disturb another override.
class QtMousePointer : public MousePointer {
public:
    ~QtMousePointer() override;
    void setHourglass() override;
    void setNormal() override;

private:
    int m_set = 0;
};

}  // namespace kavrel::ui
