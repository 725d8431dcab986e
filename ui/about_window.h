// SPDX-License-Identifier: GPL-3.0-or-later
// The about window "About Kavrel": the picture with three blue lines over it and an OK button.
#pragma once

#include <QDialog>
#include <QPixmap>

class QLabel;
class QPushButton;

namespace kavrel::ui {

// Controls carry object names: "Image1", "Label1_0", "Label1_1", "Label1_2", "Command1".
// Command1 (Enter, Esc) closes it; it asks for no close box, and a close request of the window
// system (a close box the window manager draws anyway, Alt+F4) closes it as Command1 does.
class AboutWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "About Kavrel";
    static constexpr const char* kPicture = ":/about.png";

    // The window is placed at once: its inner area becomes the picture's size, the button goes to
    // ((inner w - button w) * 0.95, (inner h - button h) * 0.1), and the window is centred.
    // A null picture stands for the tool's own (kPicture).
    explicit AboutWindow(QWidget* parent = nullptr, const QPixmap& picture = QPixmap());

    QLabel* picture() const { return m_image; }
    QPushButton* okButton() const { return m_ok; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_image;
    QPushButton* m_ok;
};

// Shows the about window modally; returns when it has been closed.
void showAbout(QWidget* parent = nullptr);

}  // namespace kavrel::ui
