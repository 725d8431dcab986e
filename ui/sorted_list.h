// SPDX-License-Identifier: GPL-3.0-or-later
// The editable sorted list of the dialogs: entries in ascending order of their lowercased texts,
// an exact duplicate refused, removal of the selected entry and remove-and-reselect.
#pragma once

#include <string>
#include <vector>

#include "ui/keyed_list.h"

namespace kavrel::ui {

class SortedList : public KeyedList {
    Q_OBJECT
public:
    explicit SortedList(QWidget* parent = nullptr);

    // Puts text at its sorted place (after entries whose lowercased text is equal) and returns the
    // position. No duplicate test: the dialogs' Load adds stored entries as they are.
    int addSorted(const QString& text);
    // Adds text unless an entry equals it exactly (letter case counts). False when refused.
    bool addUnique(const QString& text);
    bool containsExact(const QString& text) const;

    // Removes the selected entry and leaves nothing selected. False when nothing was selected.
    bool removeSelected();
    // The dialogs' keys for the list (connected to keyDown): Enter, and Delete while an entry is
    // selected, remove the selected entry and select the one that takes its place, or the new last
    // entry. Enter with no selection removes nothing and leaves nothing selected.
    void removeOnKey(int keyCode);

    // Shows the entry (its first exact one) with a mark after it ("C:\\a.txt (mark)"); an empty
    // mark shows it alone again. The entry stays what the list holds, sorts and gives back.
    void setMark(const QString& entry, const QString& mark);
    // The entry of a row, without its mark.
    static QString entryOf(const QListWidgetItem* item);

    QStringList entries() const;
    std::vector<std::string> entryStrings() const;
};

}  // namespace kavrel::ui
