// SPDX-License-Identifier: GPL-3.0-or-later
// The tool's modal prompts as real dialogs: message boxes and the input box.
#pragma once

#include "core/interfaces.h"

class QFontMetrics;
class QString;
class QWidget;

namespace kavrel::ui {

// A word wider than width, cut in its middle with "…" so that it fits: a path keeps its last name
// whole ("C:\\Program Fi…\\setup.log") when that takes at most two thirds of the room. A word that
// fits comes back as it is.
QString cutInMiddle(const QString& word, const QFontMetrics& metrics, int width);
// The text (lines broken by "\n", words by " ") with every word wider than width cut so; *cut
// tells whether one was.
QString cutLongWords(const QString& text, const QFontMetrics& metrics, int width, bool* cut = nullptr);

class QtPrompts : public UserPrompts {
public:
    // Object names of the dialogs while they are open, so that tests can find and answer them.
    static constexpr const char* kMessageBoxName = "KavrelMessageBox";
    static constexpr const char* kInputBoxName = "KavrelInputBox";

    // parent: the window the prompts are centred over and modal to (none: application-modal).
    explicit QtPrompts(QWidget* parent = nullptr) : m_parent(parent) {}

    // A QMessageBox showing text as plain text (a CR, alone or before LF, breaks the line), the title
    // or kAppTitle when it is empty, the buttons and icon asked for, and the first or second button
    // as default. Esc answers Cancel (OkCancel), No (YesNo) or Ok (Ok). The box is at least
    // titleWidth(title) wide, so that the window manager need not cut the title.
    Answer message(const std::string& text, const std::string& title, Buttons buttons, Icon icon,
                   int defaultButton = 1) override;

    // A dialog with the prompt, an empty text field, OK (default) and Cancel; the title or kAppTitle.
    // The typed text on OK; empty on Cancel, Esc or closing.
    std::string input(const std::string& prompt, const std::string& title) override;
    // The same box asked again after its answer was refused: reason (when not empty) stands between
    // the prompt and the field, in the warning's colour, and the field holds text, all selected.
    std::string input(const std::string& prompt, const std::string& title, const std::string& reason,
                      const std::string& text);

    // The width a title needs in a title bar: its text in the bold title font and room for the
    // window's icon and buttons.
    static int titleWidth(const std::string& title);

private:
    QWidget* m_parent;
};

}  // namespace kavrel::ui
