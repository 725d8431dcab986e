// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs' sorted list.
#include "ui/sorted_list.h"

#include "core/file_lists.h"

namespace kavrel::ui {

// The list's rows are the only store of the entries, and their order comes solely from the row
// addSorted() picks for each insertion.
SortedList::SortedList(QWidget* parent) : KeyedList(parent) {
    setSortingEnabled(false);  // Qt's own order is case-sensitive; the place is chosen here
}

int SortedList::addSorted(const QString& text) {
    const std::string key = text.toStdString();
    const std::size_t place =
        SortedPlace(std::size_t(count()), key, [this](std::size_t i) { return item(int(i))->text().toStdString(); });
    insertItem(int(place), text);
    return int(place);
}

bool SortedList::containsExact(const QString& text) const {
    for (int i = 0; i < count(); ++i)
        if (item(i)->text() == text) return true;
    return false;
}

bool SortedList::addUnique(const QString& text) {
    if (containsExact(text)) return false;
    addSorted(text);
    return true;
}

bool SortedList::removeSelected() {
    const int p = selectedIndex();
    if (p < 0) return false;
    // takeItem() only detaches the item and hands over its ownership, so it is deleted here.
    delete takeItem(p);
    setSelectedIndex(-1);
    return true;
}

void SortedList::removeOnKey(int keyCode) {
    // Read before the removal, which clears the selection.
    int p = selectedIndex();
    if (keyCode != kKeyEnter && !(keyCode == kKeyDelete && p >= 0)) return;
    removeSelected();
    // With three entries and the last selected, p is 2 and count() drops to 2, so row 1 is
    // selected. Removing a sole entry turns 0 into -1, which selects nothing.
    if (p >= count()) p = p - 1;
    setSelectedIndex(p);
}

QStringList SortedList::entries() const {
    QStringList out;
    out.reserve(count());
    for (int i = 0; i < count(); ++i) out << item(i)->text();
    return out;
}

std::vector<std::string> SortedList::entryStrings() const {
    std::vector<std::string> out;
    out.reserve(std::size_t(count()));
    for (int i = 0; i < count(); ++i) out.push_back(item(i)->text().toStdString());
    return out;
}

}  // namespace kavrel::ui
