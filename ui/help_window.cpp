// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: five paragraphs and Close, one instance, modeless.
#include "ui/help_window.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "ui/dialog_support.h"
#include "ui/resources.h"
#include "ui/twips.h"
#include "ui_model/window_texts.h"

namespace kavrel::ui {

namespace {

// Builds the help dialog on demand and tracks it in a guarded pointer that showHelp, unloadHelp
// and helpWindow share. Closing the window deletes it through WA_DeleteOnClose. The QPointer then
// turns null by itself, so the next showHelp builds a fresh window instead of touching a dead one.
QPointer<HelpWindow> g_help;

}  // namespace

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent, fixedDialogFlags()) {
    setObjectName(QStringLiteral("Help"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFont(kavrelFont(true));
    setWindowIcon(kavrelIcon());
    // The system window colour behind window-text coloured paragraphs.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setFixedClientTwips(this, 6930, 3480);
    centreOnScreen(this);
    centreWhenFirstShown(this);

    for (const ui_model::PlacedText& p : ui_model::kHelpParagraphs) {
        QLabel* paragraph = label(this, QString::fromLatin1(p.text), p.name, 240, p.top, 6372, p.height);
        paragraph->setWordWrap(true);
        // QLabel centres its text vertically by default, so a paragraph shorter than its box would
        // start below p.top.
        paragraph->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        paragraph->setForegroundRole(QPalette::Text);
        narrowToFit(paragraph);
    }

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("Command1"));
    close->setDefault(true);
    close->setAutoDefault(true);
    placeTwips(close, 240, 2940, 1455, 312);
    // Enter presses the default button; Esc rejects the dialog: both close it.
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(this, &QDialog::rejected, this, &QDialog::close);
    connect(this, &QDialog::accepted, this, &QDialog::close);
}

HelpWindow* showHelp() {
    // Created without a parent, so no other widget deletes it; the main window's closeEvent ends
    // it through unloadHelp.
    if (!g_help) g_help = new HelpWindow;
    g_help->show();
    g_help->raise();
    g_help->activateWindow();
    return g_help;
}

void unloadHelp() {
    // Deletes at once, without a close event; does nothing when no window is loaded.
    if (g_help) delete g_help.data();
    g_help = nullptr;
}

HelpWindow* helpWindow() { return g_help; }

}  // namespace kavrel::ui
