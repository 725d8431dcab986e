// SPDX-License-Identifier: GPL-3.0-or-later
// Small pieces shared by the tool's windows: command buttons pressed by Enter only while they
// have the focus, frames, labels, the title-bar flags of a fixed dialog, and the warning of a
// dialog whose OK could not write to the settings store.
#pragma once

#include <QString>
#include <Qt>

#include <initializer_list>
#include <string>

#include "core/interfaces.h"

class QDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace kavrel::platform {
class SettingsStore;
}

namespace kavrel::ui {

// A command button placed in twips. It is never a default button: Enter presses it only while
// it has the focus (as Space does), and goes to the focused control otherwise.
QPushButton* commandButton(QWidget* parent, const QString& caption, const char* name, double left, double top,
                           double width, double height);

// A frame with a caption, placed in twips; its controls are placed relative to it.
QGroupBox* frame(QWidget* parent, const QString& caption, const char* name, double left, double top, double width,
                 double height);

// A plain label placed in twips.
QLabel* label(QWidget* parent, const QString& text, const char* name, double left, double top, double width,
              double height);

// Where the system's substitute for "MS Sans Serif" is wider than the original, a fixed caption may
// not fit its fixed control. Narrows the font of every button, check box and label of the window
// whose caption does not fit (its stretch, down to 75 %); sizes, places and point size stay. Call
// it once the controls have their captions and geometry.
void narrowCaptionsToFit(QWidget* window);

// The Tab key moves the focus through the controls in the order given.
void chainTabOrder(std::initializer_list<QWidget*> controls);

// Title bar of a dialog with a fixed frame: system menu and close box, no minimise or maximise.
Qt::WindowFlags fixedDialogFlags();

// The warning of an OK whose values the store refused: "<what> could not be saved in <file>.",
// the store's reason when it gives one, and stillUsed, each on a line of its own.
void warnNotSaved(UserPrompts& prompts, const platform::SettingsStore& store, const std::string& what,
                  const std::string& stillUsed);

inline QString qs(const std::string& text) { return QString::fromStdString(text); }
inline std::string ss(const QString& text) { return text.toStdString(); }

}  // namespace kavrel::ui
