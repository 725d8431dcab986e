// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: five paragraphs and Close, one instance, modeless.
#include "ui/help_window.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "ui/dialog_support.h"
#include "ui/resources.h"
#include "ui/twips.h"

namespace kavrel::ui {

namespace {

QPointer<HelpWindow> g_help;

struct Paragraph {
    const char* name;
    const char* text;
    int top, height;
};

constexpr Paragraph kParagraphs[] = {
    {"Label1_0", "Kavrel lets you know what setup programs do in your hard disk.", 240, 372},
    {"Label1_1",
     "Click on Before Setup, then run the setup program you want (you can browse and click the "
     "Run file list on the right).",
     600, 492},
    {"Label1_3",
     "Clicking on After Setup you'll be prompted for a file name. Kavrel creates a log file where "
     "all the changes made in disk structure - and specifically changes in some ASCII file you "
     "selected - are written.",
     1080, 672},
    {"Label1_6",
     "In the Configuration dialog box you can specify which files and disks you want to be "
     "watched and the drive where the Run file list defaults on.",
     1800, 492},
    {"Label2",
     "Please note: from configuration menu, exclude Kavrel directory itself to avoid cluttering "
     "the log file.",
     2280, 492},
};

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

    for (const Paragraph& p : kParagraphs) {
        QLabel* paragraph = label(this, QString::fromLatin1(p.text), p.name, 240, p.top, 6372, p.height);
        paragraph->setWordWrap(true);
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
    if (!g_help) g_help = new HelpWindow;
    g_help->show();
    g_help->raise();
    g_help->activateWindow();
    return g_help;
}

void unloadHelp() {
    if (g_help) delete g_help.data();
    g_help = nullptr;
}

HelpWindow* helpWindow() { return g_help; }

}  // namespace kavrel::ui
