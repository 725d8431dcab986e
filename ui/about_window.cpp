// SPDX-License-Identifier: GPL-3.0-or-later
// The about window: sized to its picture, three transparent blue lines, OK near the top right.
#include "ui/about_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include "kavrel_version.h"
#include "ui/dialog_support.h"
#include "ui/resources.h"
#include "ui/twips.h"
#include "ui_model/twips.h"
#include "ui_model/window_texts.h"

namespace kavrel::ui {

namespace {

// Blue text on no background of its own: the picture shows around the letters.
void makeBlue(QLabel* line) {
    line->setAutoFillBackground(false);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    line->setPalette(palette);
}

}  // namespace

AboutWindow::AboutWindow(QWidget* parent, const QPixmap& picture)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setModal(true);
    setFont(kavrelFont(true));
    setWindowIcon(kavrelIcon());

    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image1"));
    ensureResources();
    const QPixmap shown = picture.isNull() ? QPixmap(QString::fromLatin1(kPicture)) : picture;
    m_image->setPixmap(shown);
    m_image->setGeometry(0, 0, shown.width(), shown.height());

    // Front to back order follows creation: the labels and the button lie over the picture.
    // The version is the build's own, as kavrel-cli --version gives it.
    const QString version = QStringLiteral("Version %1%2")
                                .arg(QString::fromLatin1(kVersionText), QString::fromLatin1(ui_model::kAboutCredit));
    const struct {
        const char* name;
        QString text;
        double top;
    } lines[] = {
        {"Label1_2", QString::fromLatin1(ui_model::kAboutTitleLine), double(ui_model::kAboutLineTops[0])},
        {"Label1_0", QString::fromLatin1(ui_model::kAboutMotto), double(ui_model::kAboutLineTops[1])},
        {"Label1_1", version, double(ui_model::kAboutLineTops[2])},
    };
    for (const auto& line : lines) {
        QLabel* text = label(this, line.text, line.name, 960, line.top, 3735, 255);
        makeBlue(text);
        narrowToFit(text);
    }

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("Command1"));
    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    placeTwips(m_ok, 3600, 240, 975, 315);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    // The inner area is exactly the picture; the button sits near its top right corner.
    setFixedSize(m_image->size());
    const QSize inner = size();
    const ui_model::Point place =
        ui_model::aboutButtonPlace(inner.width(), inner.height(), m_ok->width(), m_ok->height());
    m_ok->move(place.x, place.y);
    centreOnScreen(this);
    centreWhenFirstShown(this);
}

void AboutWindow::closeEvent(QCloseEvent* event) {
    // The window asks for no close box, but window managers may draw one (and Alt+F4 asks too):
    // closing the window is pressing OK.
    if (isVisible()) accept();
    event->accept();
}

void showAbout(QWidget* parent) {
    AboutWindow about(parent);
    about.exec();
}

}  // namespace kavrel::ui
