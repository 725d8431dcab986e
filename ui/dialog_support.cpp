// SPDX-License-Identifier: GPL-3.0-or-later
// Buttons, frames and labels placed in twips.
#include "ui/dialog_support.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>

#include <algorithm>

#include "ui/twips.h"
#include "ui_model/window_rules.h"

namespace kavrel::ui {

namespace {

// Enter on a focused button presses it, as on the desktop this tool comes from.
class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    // commandButton installs this on the button itself, so a key press arrives here before the
    // button's own handler sees it. Return and the keypad's Enter become a click; every other
    // event goes on unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (auto* button = qobject_cast<QPushButton*>(watched); button && button->isEnabled()) {
                    button->click();
                    // True ends the key press here. Otherwise it would travel on to the dialog,
                    // which could press a button of its own for the same key.
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

QPushButton* commandButton(QWidget* parent, const QString& caption, const char* name, double left, double top,
                           double width, double height) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    button->setDefault(false);
    button->installEventFilter(new EnterPresses(button));
    placeTwips(button, left, top, width, height);
    return button;
}

QGroupBox* frame(QWidget* parent, const QString& caption, const char* name, double left, double top, double width,
                 double height) {
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    placeTwips(box, left, top, width, height);
    return box;
}

QLabel* label(QWidget* parent, const QString& text, const char* name, double left, double top, double width,
              double height) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    placeTwips(l, left, top, width, height);
    return l;
}

namespace {

// The width a button's caption needs: a check box its whole size hint (box, gap and text), a
// command button its text with the style's margins (its size hint has a minimum width of its own).
int neededWidth(QAbstractButton* button) {
    if (qobject_cast<QCheckBox*>(button)) return button->sizeHint().width();
    QString text = button->text();
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    // A caption of several lines needs the width of its longest.
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, QFontMetrics(button->font()).horizontalAdvance(line));
    return widest + 2 * margin;
}

}  // namespace

void narrowCaptionsToFit(QWidget* window) {
    // The search goes through all levels, so controls inside frames are found too. The test reads
    // the button's font anew at each call and so judges the font as narrowed so far.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        narrowFontUntil(button, [button] { return neededWidth(button) <= button->width(); });
    for (QLabel* l : window->findChildren<QLabel*>()) narrowToFit(l);
}

void chainTabOrder(std::initializer_list<QWidget*> controls) {
    QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        // Links neighbours in pairs: for a, b, c first a to b, then b to c. A list of one control
        // links nothing.
        if (previous) QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

Qt::WindowFlags fixedDialogFlags() {
    // CustomizeWindowHint switches off the default title bar buttons, so the hints named here
    // decide what is shown.
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint;
}

void warnNotSaved(UserPrompts& prompts, const platform::SettingsStore& store, const std::string& what,
                  const std::string& stillUsed) {
    ui_model::warnNotSaved(prompts, store, what, stillUsed);
}

}  // namespace kavrel::ui
