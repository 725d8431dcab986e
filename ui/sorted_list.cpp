// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs' sorted list: the list rules of ui_model over the list widget.
#include "ui/sorted_list.h"

#include "ui_model/list_rules.h"

namespace kavrel::ui {

namespace {

// The widget as the list rules see it. Made of a const list only for the rules that read.
class Control : public ui_model::ListControl {
public:
    explicit Control(const SortedList& list) : m_list(const_cast<SortedList&>(list)) {}
    int count() const override { return m_list.count(); }
    std::string textAt(int index) const override { return SortedList::entryOf(m_list.item(index)).toStdString(); }
    void insertAt(int index, const std::string& text) override {
        m_list.insertItem(index, QString::fromStdString(text));
    }
    void removeAt(int index) override { delete m_list.takeItem(index); }
    int selected() const override { return m_list.selectedIndex(); }
    void select(int index) override { m_list.setSelectedIndex(index); }

private:
    SortedList& m_list;
};

}  // namespace

SortedList::SortedList(QWidget* parent) : KeyedList(parent) {
    setSortingEnabled(false);  // Qt's own order is case-sensitive; the place is chosen by the rules
}

int SortedList::addSorted(const QString& text) {
    Control control(*this);
    return ui_model::addSorted(control, text.toStdString());
}

bool SortedList::containsExact(const QString& text) const {
    return ui_model::containsExact(Control(*this), text.toStdString());
}

bool SortedList::addUnique(const QString& text) {
    Control control(*this);
    return ui_model::addUnique(control, text.toStdString());
}

bool SortedList::removeSelected() {
    Control control(*this);
    return ui_model::removeSelected(control);
}

void SortedList::removeOnKey(int keyCode) {
    Control control(*this);
    ui_model::removeOnKey(control, keyCode);
}

namespace {
// The role that holds a marked row's entry; a row without a mark has its text alone.
constexpr int kEntryRole = Qt::UserRole + 1;
}  // namespace

QString SortedList::entryOf(const QListWidgetItem* item) {
    const QVariant entry = item->data(kEntryRole);
    return entry.isValid() ? entry.toString() : item->text();
}

void SortedList::setMark(const QString& entry, const QString& mark) {
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* row = item(i);
        if (entryOf(row) != entry) continue;
        row->setData(kEntryRole, mark.isEmpty() ? QVariant() : QVariant(entry));
        row->setText(mark.isEmpty() ? entry : entry + QStringLiteral(" (") + mark + QLatin1Char(')'));
        return;
    }
}

QStringList SortedList::entries() const {
    QStringList out;
    out.reserve(count());
    for (int i = 0; i < count(); ++i) out << entryOf(item(i));
    return out;
}

std::vector<std::string> SortedList::entryStrings() const { return ui_model::entries(Control(*this)); }

}  // namespace kavrel::ui
