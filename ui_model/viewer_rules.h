// SPDX-License-Identifier: GPL-3.0-or-later
// What the change viewer decides and says, without a toolkit, for both front ends: its title, the
// texts of its toggles, rows, status line and panes, the kinds' colours, which folders open by
// default, which entry stays current when the filter changes, what Enter does, the folder that
// "Open folder" opens and the size the window keeps. The model is the engine's (log/change_tree.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/change_tree.h"
#include "ui_model/window_growth.h"

namespace kavrel::ui_model {

struct Colour {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Colour&) const = default;
};

// The colour of a kind in the viewer (ChangeKind::None: that of what was not compared).
Colour kindColour(ChangeKind kind);
// A removed line of a diff in its dark red on a light red, an added one in dark green on light green.
inline constexpr Colour kRemovedText{0x8e, 0x00, 0x00};
inline constexpr Colour kRemovedBackground{0xff, 0xeb, 0xee};
inline constexpr Colour kAddedText{0x1b, 0x5e, 0x20};
inline constexpr Colour kAddedBackground{0xe8, 0xf5, 0xe9};

// "Changes in NAME - Kavrel", NAME the log's own name (what follows its last "\").
std::string viewerTitle(std::string_view logPath);
// A kind toggle: "created folder (3)".
std::string kindToggleText(ChangeKind kind, std::size_t count);
// "Only what was not compared (2)".
std::string notComparedToggleText(std::size_t count);

// The change of an entry in words: "modified file", with "; not compared: REASON" (or that alone)
// when it was not compared; empty for a folder on the way.
std::string kindText(const ChangeTree::Node& node);
// The status line of the current entry: its host path (its Windows path when no drive holds it),
// then "  (KIND)" when kindText says something.
std::string statusText(const ChangeTree::Node& node, std::string_view host);
// The tip of an entry: its host path (its Windows path when no drive holds it), and "Not compared:
// REASON" on a line of its own when it was not compared.
std::string tipText(const ChangeTree::Node& node, std::string_view host);
// What the lower pane shows of an entry that has no lines of a watched file: "PATH: KIND", its host
// path (when it is another), and "Below it: COUNTS", each on a line of its own when there is one.
std::string entryText(const ChangeTree::Node& node, std::string_view host, const ChangeCounts& below);
// The lines of a diff as they are shown: the sign, a blank, the number right-aligned to the widest
// of them, two blanks and the line's text ("- 1  127.0.0.1 localhost").
std::vector<std::string> diffTexts(const std::vector<DiffLine>& lines);

inline constexpr const char* kNothingLogged = "The log names no change.";
inline constexpr const char* kNothingMatches = "No entry matches the filter.";
// "Copied 2 path(s)."
std::string copiedText(std::size_t count);
// "Unable to open C:\usr\lib with xdg-open."
std::string unableToOpenFolder(std::string_view folder, std::string_view opener);
// "Unable to read Z:\x.log: REASON"
std::string unableToRead(std::string_view logPath, std::string_view reason);

// Up to this many entries shown, a filter by text opens every folder.
inline constexpr std::size_t kExpandAllUpTo = 2000;
// Whether a look opens every folder: a filter by text that leaves few entries.
bool expandsAll(const ChangeFilter& filter, const ChangeView& view);
// Whether a shown node is open by default: a drive, and a folder in a drive that shows something
// below it; every node with shown children when expandsAll.
bool openByDefault(const ChangeTree& tree, const ChangeView& view, int node, bool all);
// The entry that is current once the look has changed: the current one while it is shown, else the
// first shown drive; -1 when nothing is shown.
int currentAfterFilter(const ChangeView& view, int current);

// What Enter does on the current entry of the tree.
enum class EnterAction { None, OpenOrClose, ToDiff };
EnterAction enterAction(const ChangeTree& tree, const ChangeView& view, int node);

// The folder that "Open folder" opens for a node: a drive is its own; an entry's parent, or, when
// that folder is gone, the nearest one above it that is there (a drive's root at the last).
std::string containingFolder(const ChangeTree& tree, int node);

// Where the viewer keeps its size: Windows/Viewer = "WIDTHxHEIGHT" (its inner area in pixels).
inline constexpr const char* kViewerSizeKey = "Viewer";
inline constexpr Size kViewerOpening{900, 620};
// The kept size when it is one (blanks around it allowed): at least 200 x 150, at most 10000 in
// both measures; nullopt otherwise.
std::optional<Size> keptViewerSize(std::string_view kept);

}  // namespace kavrel::ui_model
