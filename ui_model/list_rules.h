// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the windows' editable lists, for any toolkit's list control: entries in ascending
// order of their lowercased texts, an exact duplicate refused, removal of the selected entry, and
// remove-and-reselect by key. The Windows key codes that the windows act on.
#pragma once

#include <string>
#include <vector>

namespace kavrel::ui_model {

inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyDelete = 46;

// A list control as the rules see it: entries at positions counted from 0, at most one selected
// (-1 for none). The control keeps the order it is given: its own sorting must be off.
class ListControl {
public:
    virtual ~ListControl() = default;
    virtual int count() const = 0;
    virtual std::string textAt(int index) const = 0;
    virtual void insertAt(int index, const std::string& text) = 0;
    virtual void removeAt(int index) = 0;
    virtual int selected() const = 0;
    // -1, or a position out of range, leaves nothing selected.
    virtual void select(int index) = 0;
};

// Puts text at its sorted place (after entries whose lowercased text is equal) and returns the
// position. No duplicate test: the dialogs' Load adds stored entries as they are.
int addSorted(ListControl& list, const std::string& text);
bool containsExact(const ListControl& list, const std::string& text);
// Adds text unless an entry equals it exactly (letter case counts). False when refused.
bool addUnique(ListControl& list, const std::string& text);
// Removes the selected entry and leaves nothing selected. False when nothing was selected.
bool removeSelected(ListControl& list);
// The dialogs' keys for an editable list: Enter, and Delete while an entry is selected, remove
// the selected entry and select the one that takes its place, or the new last entry. Enter with no
// selection removes nothing and leaves nothing selected; other keys do nothing.
void removeOnKey(ListControl& list, int keyCode);
std::vector<std::string> entries(const ListControl& list);

// The row that a key moving through a list (Windows key codes 33-36 and 38, 40: page, end, home,
// the up and down arrows) selects while nothing is selected: the first row for Down, Page Down and
// Home, the last for Up, Page Up and End, so that the first arrow selects an entry rather than move
// past one, and a one-entry list can be selected by key. -1 when the key is another one, the list
// is empty, or a row is selected already (the list then moves as it does).
int rowForFirstMove(int keyCode, int selected, int count);

// A list control's entries held in memory, for tests and for lists that are never shown.
class ListEntries : public ListControl {
public:
    int count() const override { return int(m_entries.size()); }
    std::string textAt(int index) const override { return m_entries[std::size_t(index)]; }
    void insertAt(int index, const std::string& text) override;
    void removeAt(int index) override;
    int selected() const override { return m_selected; }
    void select(int index) override { m_selected = index >= 0 && index < count() ? index : -1; }

private:
    std::vector<std::string> m_entries;
    int m_selected = -1;
};

}  // namespace kavrel::ui_model
