// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes and the input box as Qt dialogs.
#include "ui/qt_prompts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/dialog_support.h"
#include "ui/twips.h"

namespace kavrel::ui {

namespace {

// Both prompts build a dialog on the stack, hold the caller in exec() until the user replies, and
// turn the way it was closed into an Answer or a string. They share the caption fallback and the
// line-break conversion, and their message and prompt text is shown as plain text. Modality
// follows m_parent: the dialog blocks that window when there is one, otherwise the whole
// application.
QString titleOrApp(const std::string& title) {
    return QString::fromStdString(title.empty() ? std::string(kAppTitle) : title);
}

// A CR breaks the line, as does CR LF and LF.
QString withLineBreaks(const std::string& text) {
    QString out = QString::fromStdString(text);
    // The pair must go first: with lone CRs replaced first, "a\r\nb" would become "a\n\nb" and
    // show an empty line.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

QMessageBox::Icon qtIcon(Icon icon) {
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// The window manager writes the title in the box's title bar beside the window's icon and
// buttons, and cuts it ("Configu... changes") where the box is narrower: a box with a short text
// is widened to the title's width and room for about six buttons of the bar's height.
int titleBarWidth(const QString& title) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    // A title 150 pixels wide in a font 16 pixels high gives 150 + 6 * (16 + 4) = 270.
    return metrics.horizontalAdvance(title) + 6 * (metrics.height() + 4);
}

// Reads the box's title, so it must run after setWindowTitle(). A box whose layout is not a grid
// keeps its own width.
void makeRoomForTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    // The spacer has no height and spans all columns in a new last row, so it widens the box
    // without moving its contents. The grid takes ownership of it.
    grid->addItem(new QSpacerItem(titleBarWidth(box.windowTitle()), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// The widest a word of a message or a reason may be before it is cut in its middle.
constexpr double kWidestWordTwips = 7200;

int widestWord() { return twipsToPixelsX(kWidestWordTwips); }

}  // namespace

QString cutInMiddle(const QString& word, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(word) <= width) return word;
    // The last name of a path stays whole when it takes at most two thirds of the room.
    const qsizetype slash = std::max(word.lastIndexOf(QLatin1Char('\\')), word.lastIndexOf(QLatin1Char('/')));
    if (slash > 0) {
        const QString tail = word.mid(slash);
        const int tailWidth = metrics.horizontalAdvance(tail);
        if (tailWidth <= width * 2 / 3)
            return metrics.elidedText(word.left(slash) + QChar(0x2026), Qt::ElideRight, width - tailWidth) + tail;
    }
    return metrics.elidedText(word, Qt::ElideMiddle, width);
}

QString cutLongWords(const QString& text, const QFontMetrics& metrics, int width, bool* cut) {
    QStringList lines = text.split(QLatin1Char('\n'));
    bool any = false;
    for (QString& line : lines) {
        QStringList words = line.split(QLatin1Char(' '));
        for (QString& word : words) {
            const QString shorter = cutInMiddle(word, metrics, width);
            any = any || shorter != word;
            word = shorter;
        }
        line = words.join(QLatin1Char(' '));
    }
    if (cut) *cut = any;
    return lines.join(QLatin1Char('\n'));
}

int QtPrompts::titleWidth(const std::string& title) { return titleBarWidth(titleOrApp(title)); }

Answer QtPrompts::message(const std::string& text, const std::string& title, Buttons buttons, Icon icon,
                          int defaultButton) {
    QMessageBox box(m_parent);
    box.setObjectName(QString::fromLatin1(kMessageBoxName));
    box.setWindowTitle(titleOrApp(title));
    // Plain text: names of files and folders must never be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setFont(kavrelFont());
    // A long path is cut in its middle, its last name kept, and given whole under Show Details.
    const QString whole = withLineBreaks(text);
    bool cut = false;
    box.setText(cutLongWords(whole, QFontMetrics(box.font()), widestWord(), &cut));
    if (cut) box.setDetailedText(whole);
    box.setIcon(qtIcon(icon));
    box.setWindowModality(m_parent ? Qt::WindowModal : Qt::ApplicationModal);

    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    switch (buttons) {
    case Buttons::Ok:
        first = box.addButton(QMessageBox::Ok);
        box.setEscapeButton(first);
        break;
    case Buttons::OkCancel:
        first = box.addButton(QMessageBox::Ok);
        second = box.addButton(QMessageBox::Cancel);
        box.setEscapeButton(second);
        break;
    case Buttons::YesNo:
        first = box.addButton(QMessageBox::Yes);
        second = box.addButton(QMessageBox::No);
        box.setEscapeButton(second);
        break;
    }
    box.setDefaultButton(defaultButton == 2 && second ? second : first);
    makeRoomForTitle(box);
    box.exec();

    const bool pressedFirst = box.clickedButton() == first;
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::OkCancel: return pressedFirst ? Answer::Ok : Answer::Cancel;
    case Buttons::YesNo: return pressedFirst ? Answer::Yes : Answer::No;
    }
    return Answer::Cancel;
}

std::string QtPrompts::input(const std::string& prompt, const std::string& title) {
    return input(prompt, title, {}, {});
}

std::string QtPrompts::input(const std::string& prompt, const std::string& title, const std::string& reason,
                             const std::string& text) {
    QDialog dialog(m_parent);
    dialog.setObjectName(QString::fromLatin1(kInputBoxName));
    dialog.setWindowTitle(titleOrApp(title));
    dialog.setWindowFlags(fixedDialogFlags());
    dialog.setWindowModality(m_parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog.setFont(kavrelFont());

    auto* label = new QLabel(withLineBreaks(prompt), &dialog);
    label->setObjectName(QStringLiteral("Prompt"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QLabel* why = nullptr;
    if (!reason.empty()) {
        // A long path is cut in its middle; the tip holds it whole.
        const QString whole = withLineBreaks(reason);
        bool cut = false;
        why = new QLabel(cutLongWords(whole, QFontMetrics(dialog.font()), widestWord(), &cut), &dialog);
        if (cut) why->setToolTip(whole);
        why->setObjectName(QStringLiteral("Reason"));
        why->setTextFormat(Qt::PlainText);
        why->setWordWrap(true);
        QPalette palette = why->palette();
        palette.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x00));
        why->setPalette(palette);
    }
    auto* field = new QLineEdit(QString::fromStdString(text), &dialog);
    field->setObjectName(QStringLiteral("Text"));
    field->selectAll();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    if (why) layout->addWidget(why);
    layout->addWidget(field);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    dialog.setMinimumWidth(twipsToPixelsX(4800));
    field->setMinimumWidth(twipsToPixelsX(4400));
    field->setFocus();

    if (dialog.exec() != QDialog::Accepted) return {};
    return field->text().toStdString();
}

}  // namespace kavrel::ui
