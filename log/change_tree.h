// SPDX-License-Identifier: GPL-3.0-or-later
// A change log as a tree to browse: drives, folders and entries, each folder with the counts of the
// changes below it, and filtered looks at it (by kind, by text, what was not compared). Any front
// end shows it; nothing here knows a window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_reader.h"

namespace kavrel {

// What happened to one entry, in the order of the log's sections (MD, MF, NF, RD, RF). None: a folder
// on the way to changes, or an entry only named as not compared.
enum class ChangeKind : std::uint8_t { CreatedFolder, Modified, Added, RemovedFolder, Removed, None };
inline constexpr std::size_t kChangeKinds = 5;  // the kinds before None

// The kind of a log's change code ("MD" -> CreatedFolder); None for another code.
ChangeKind KindOfCode(std::string_view code);
// One letter per kind, readable without colour: N (new folder), M, A, D (deleted folder), R; empty
// for None.
std::string_view KindLetter(ChangeKind kind);
// "created folder", "modified file", "added file", "removed folder", "removed file"; empty for None.
std::string_view KindName(ChangeKind kind);

class ChangeTree;

// Counts of changes by kind, and of what was not compared.
struct ChangeCounts {
    std::array<std::size_t, kChangeKinds> kinds{};
    std::size_t notCompared = 0;

    std::size_t changes() const;
    bool empty() const { return changes() == 0 && notCompared == 0; }
    ChangeCounts& operator+=(const ChangeCounts& other);
    bool operator==(const ChangeCounts&) const = default;
};

// "Changes: 3 created folders, 1 modified file, 12 added files, 0 removed folders, 2 removed files,
// 1 removed line, 2 added lines", with "; not compared: N" when something was not compared: the
// summary of a whole log, as kavrel-cli after gives it.
std::string SummaryLine(const ChangeTree& tree);
// "3 created folders, 1 modified file": the kinds that counts holds any of, then "N not compared";
// empty when it holds nothing.
std::string CountsText(const ChangeCounts& counts);

class ChangeTree {
public:
    struct Node {
        std::string name;    // "C:" for a drive, else the entry's own name
        std::string path;    // Windows form: "C:\" for a drive, no trailing "\" for a folder
        std::string folded;  // path with ASCII letters in lower case, for the text filter
        ChangeKind kind = ChangeKind::None;
        bool folder = false;      // a drive or a folder (changed or on the way)
        int parent = -1;          // -1 for a drive
        int watched = -1;         // index into the log's watched files, -1 when the log has no lines of it
        std::string notCompared;  // why it was not compared; empty when it was
        bool hasNotCompared = false;
        std::vector<int> children;  // folders first, then by name (letter case ignored, then bytes)
        ChangeCounts below;         // the changes below it, itself not counted
    };

    // The tree of a log read back. Every change, watched file and not-compared item of the log has
    // its node; a parent always comes before its children.
    explicit ChangeTree(LogContents log);

    const LogContents& log() const { return m_log; }
    const std::vector<Node>& nodes() const { return m_nodes; }
    const Node& node(int index) const { return m_nodes[static_cast<std::size_t>(index)]; }
    const std::vector<int>& drives() const { return m_drives; }
    // Everything in the log, counted as the tree holds it.
    const ChangeCounts& totals() const { return m_totals; }
    // The node of a Windows-form path (a folder with or without its trailing "\"), -1 for none.
    int find(std::string_view path) const;

private:
    int folderNode(std::string_view path);
    int fileNode(std::string_view path);
    int addNode(int parent, std::string name, std::string path, bool folder);

    LogContents m_log;
    std::vector<Node> m_nodes;
    std::vector<int> m_drives;
    ChangeCounts m_totals;
};

// What a look at the tree shows.
struct ChangeFilter {
    std::array<bool, kChangeKinds> kinds{true, true, true, true, true};
    std::string text;  // shown: entries whose path holds it, letter case ignored (ASCII)
    bool onlyNotCompared = false;
};

// A filtered look at a tree: the nodes that match and the folders above them, with the counts of
// what is shown below each. A node that does not match shows only as the way to one that does.
class ChangeView {
public:
    ChangeView(const ChangeTree& tree, const ChangeFilter& filter);

    bool shown(int node) const { return m_row[static_cast<std::size_t>(node)] >= 0; }
    // Shown for itself, not only as the way to what matches.
    bool matches(int node) const { return m_matches[static_cast<std::size_t>(node)] != 0; }
    // The shown children of a node, in the tree's order; node -1 gives the shown drives.
    std::span<const int> children(int node) const;
    // A shown node's place among its parent's shown children.
    int row(int node) const { return m_row[static_cast<std::size_t>(node)]; }
    // What is shown below a node, the node itself not counted.
    const ChangeCounts& below(int node) const { return m_below[static_cast<std::size_t>(node)]; }
    // Everything shown, counted.
    const ChangeCounts& totals() const { return m_totals; }
    // The number of nodes shown.
    std::size_t size() const { return m_size; }

private:
    std::vector<int> m_row;
    std::vector<char> m_matches;
    std::vector<ChangeCounts> m_below;
    std::vector<std::size_t> m_start;  // node n's children are m_list[m_start[n + 1], m_start[n + 2])
    std::vector<int> m_list;
    ChangeCounts m_totals;
    std::size_t m_size = 0;
};

// One line of a watched file's diff.
struct DiffLine {
    char sign = ' ';  // '-' removed, '+' added
    std::size_t number = 0;
    std::string text;
};

// The removed and added lines of a watched file in the order of their numbers, a removed line before
// an added one of the same number (the old line, then what took its place).
std::vector<DiffLine> DiffOf(const LogContents::WatchedFile& file);

}  // namespace kavrel
