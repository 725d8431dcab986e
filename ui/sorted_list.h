// SPDX-License-Identifier: GPL-3.0-or-later
// The editable sorted list of the dialogs: entries in ascending order of their lowercased texts,
// an exact duplicate refused, removal of the selected entry and remove-and-reselect.
#pragma once

#include <QListWidget>

#include <string>
#include <vector>

namespace kavrel::ui {

class SortedList : public QListWidget {
    Q_OBJECT
public:
    explicit SortedList(QWidget* parent = nullptr);

    // Puts text at its sorted place (after entries whose lowercased text is equal) and returns the
    // position. No duplicate test: the dialogs' Load adds stored entries as they are.
    int addSorted(const QString& text);
    // Adds text unless an entry equals it exactly (letter case counts). False when refused.
    bool addUnique(const QString& text);
    bool containsExact(const QString& text) const;

    // The selected position, -1 for none.
    int selectedIndex() const;
    // Selects a position; -1 (or one out of range) leaves nothing selected.
    void setSelectedIndex(int index);

    // Removes the selected entry and leaves nothing selected. False when nothing was selected.
    bool removeSelected();
    // The key handler's removal: the entry that takes the removed one's place is selected, or the
    // new last entry; with no selection nothing is removed and nothing is left selected.
    void removeAndReselect();

    QStringList entries() const;
    std::vector<std::string> entryStrings() const;

signals:
    // A key went down in the list (Windows key code, see windowsKeyCode); the list then handles
    // the key as usual: the key is not consumed.
    void keyDown(int keyCode);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kavrel::ui
