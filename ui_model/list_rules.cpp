// SPDX-License-Identifier: GPL-3.0-or-later
// The editable lists' rules.
#include "ui_model/list_rules.h"

#include "core/file_lists.h"

namespace kavrel::ui_model {

// Puts entries in at their sorted place and takes them out by the selection, working through the
// ListControl it is given. addSorted() accepts duplicates; addUnique() looks for the exact text
// first. ListEntries holds its entries in a vector and shifts its selected index so that it stays
// on the same entry.
int addSorted(ListControl& list, const std::string& text) {
    const std::size_t place =
        SortedPlace(std::size_t(list.count()), text, [&list](std::size_t i) { return list.textAt(int(i)); });
    list.insertAt(int(place), text);
    return int(place);
}

bool containsExact(const ListControl& list, const std::string& text) {
    for (int i = 0; i < list.count(); ++i)
        if (list.textAt(i) == text) return true;
    return false;
}

bool addUnique(ListControl& list, const std::string& text) {
    if (containsExact(list, text)) return false;
    addSorted(list, text);
    return true;
}

bool removeSelected(ListControl& list) {
    const int p = list.selected();
    if (p < 0) return false;
    list.removeAt(p);
    list.select(-1);
    return true;
}

// The position is read first because removeSelected() clears the selection. Removing row 1 of
// three selects the entry that moved up into row 1; removing row 2 selects row 1; removing a sole
// entry gives -1, no selection. Enter with nothing selected removes nothing.
void removeOnKey(ListControl& list, int keyCode) {
    int p = list.selected();
    if (keyCode != kKeyEnter && !(keyCode == kKeyDelete && p >= 0)) return;
    removeSelected(list);
    if (p >= list.count()) p = p - 1;
    list.select(p);
}

std::vector<std::string> entries(const ListControl& list) {
    std::vector<std::string> out;
    out.reserve(std::size_t(list.count()));
    for (int i = 0; i < list.count(); ++i) out.push_back(list.textAt(i));
    return out;
}

void ListEntries::insertAt(int index, const std::string& text) {
    m_entries.insert(m_entries.begin() + index, text);
    if (m_selected >= index) ++m_selected;
}

void ListEntries::removeAt(int index) {
    m_entries.erase(m_entries.begin() + index);
    if (m_selected == index)
        m_selected = -1;
    else if (m_selected > index)
        --m_selected;
}

// With five rows and none selected, Down gives 0 and Up gives 4. A list that is empty or has a
// selection gives -1 whatever the key.
int rowForFirstMove(int keyCode, int selected, int count) {
    if (selected >= 0 || count <= 0) return -1;
    switch (keyCode) {
    case 34:  // Page Down
    case 36:  // Home
    case 40:  // Down
        return 0;
    case 33:  // Page Up
    case 35:  // End
    case 38:  // Up
        return count - 1;
    default: return -1;
    }
}

}  // namespace kavrel::ui_model
