// SPDX-License-Identifier: GPL-3.0-or-later
// The scanner's progress window "Scanning disk structure..." and the hourglass mouse pointer.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <cstdint>

#include "core/interfaces.h"

class QLabel;
class QPushButton;
class QTimer;

namespace kavrel::ui {

// The window exists from show() to unload(); each show() builds it afresh, centred on the screen,
// fully drawn before show() returns. It stands over its owner (the main window) as a transient
// child that the window manager keeps above it; the owner is deaf meanwhile (the main window's
// InputGuard lets input through to this window alone). The user cannot close it, but Stop (or
// Esc) asks the scan to stop: stopRequested() is true from then until the next show().
class ReduBox : public ProgressWindow {
public:
    static constexpr const char* kCaption = "Scanning disk structure...";
    // The shortest time between two drawings of the label: one frame of a 60 Hz screen.
    static constexpr qint64 kFrameNanoseconds = 1'000'000'000 / 60;
    // The property that marks the window as one that takes the user's input while an operation runs.
    static constexpr const char* kTakesInputProperty = "kavrelTakesInputDuringOperation";

    ReduBox() = default;
    ~ReduBox() override;
    ReduBox(const ReduBox&) = delete;
    ReduBox& operator=(const ReduBox&) = delete;

    // The window the progress window stands over; none: a window of its own.
    void setOwner(QWidget* owner) { m_owner = owner; }

    void show() override;
    // Label1 takes every folder; it is drawn at once unless it was drawn less than one frame before
    // (the first folder after show() is always drawn). A folder only taken is drawn by the next
    // call once the frame is over, or by a timer at the end of the frame whenever the window
    // system gets to run first, so the folder shown lags the one taken by about a frame. At the
    // pace of the drawings the window system's pending events are processed, the user's input
    // among them (which the main window's guard lets through to this window only), so that Stop
    // can be pressed. The count of folders and entries listed is drawn with the folder.
    void setFolder(const std::string& folder) override;
    void folderListed(std::size_t entries) override;
    void unload() override;
    bool stopRequested() override { return m_stop; }
    // As Stop: the scan ends at its next folder.
    void requestStop();

    // The window and its controls while loaded; nullptr otherwise.
    QWidget* window() const { return m_window; }
    QLabel* label() const { return m_label; }
    QLabel* countLabel() const { return m_count; }
    QPushButton* stopButton() const { return m_stopButton; }
    // How many times the label was drawn since show(), and the text it was last drawn with (for
    // tests and benches).
    int drawCount() const { return m_draws; }
    QString drawnText() const { return m_shown; }
    // "1 folder, 12 entries listed", the count text of folders and entries.
    static QString countText(std::uint64_t folders, std::uint64_t entries);

private:
    void draw();

    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_window;
    QLabel* m_label = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_stopButton = nullptr;
    QTimer* m_pending = nullptr;
    QString m_shown;
    QElapsedTimer m_sinceDraw;
    bool m_drawn = false;
    int m_draws = 0;
    bool m_stop = false;
    std::uint64_t m_folders = 0, m_entries = 0;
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
