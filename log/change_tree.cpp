// SPDX-License-Identifier: GPL-3.0-or-later
// The change log as a tree of drives, folders and entries, and filtered looks at it.
#include "log/change_tree.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace kavrel {

namespace {

// Turns a parsed change log into a flat vector of nodes that refer to each other by index, and
// derives counts, filtered views, summary texts and diffs from it. Building runs in a fixed order:
// nodes from the log's entries, then counts from the last node back to the first, then sorting of
// the child lists. The backward passes, in the tree and in a view, rely on a parent having a
// smaller index than its children. A view copies no nodes; it keeps arrays of its own that are
// parallel to the tree's node vector.
constexpr std::string_view kCodes[kChangeKinds] = {"MD", "MF", "NF", "RD", "RF"};
// Like the tables around it, indexed by the numeric value of ChangeKind, so a change to the order
// of the enum must be made in all of them.
constexpr std::string_view kLetters[kChangeKinds] = {"N", "M", "A", "D", "R"};
constexpr std::string_view kSingular[kChangeKinds] = {"created folder", "modified file", "added file", "removed folder",
                                                      "removed file"};
constexpr std::string_view kPlural[kChangeKinds] = {"created folders", "modified files", "added files",
                                                    "removed folders", "removed files"};

char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = foldAscii(c);
    return out;
}

// Zero takes the plural too: "0 removed files", "1 removed file", "2 removed files".
std::string counted(std::size_t n, std::string_view singular, std::string_view plural) {
    return std::to_string(n) + " " + std::string(n == 1 ? singular : plural);
}

// "C:\" becomes "C:", so a drive and a folder are keyed alike with or without the separator. The
// result is a view into the caller's text, and a lone "\" is kept.
std::string_view withoutTrailingSeparator(std::string_view path) {
    while (path.size() > 1 && path.back() == '\\') path.remove_suffix(1);
    return path;
}

// Letter case ignored first (ASCII), then the exact bytes.
bool nameBefore(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = foldAscii(a[i]), y = foldAscii(b[i]);
        // Compared as unsigned so that bytes above 127 come after ASCII whether or not char is
        // signed.
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    // One name is a prefix of the other here, and the shorter goes first. Names that differ only
    // in case, such as "README" and "Readme", fall through to the byte comparison, which keeps the
    // order strict.
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// The node's own share, without what lies below it. A changed file that was also not compared
// counts in both places.
ChangeCounts countsOf(const ChangeTree::Node& node) {
    ChangeCounts counts;
    if (node.kind != ChangeKind::None) ++counts.kinds[static_cast<std::size_t>(node.kind)];
    if (node.hasNotCompared) ++counts.notCompared;
    return counts;
}

}  // namespace

ChangeKind KindOfCode(std::string_view code) {
    for (std::size_t i = 0; i < kChangeKinds; ++i)
        if (kCodes[i] == code) return static_cast<ChangeKind>(i);
    return ChangeKind::None;
}

std::string_view KindLetter(ChangeKind kind) {
    // None has the value 5, equal to kChangeKinds, so it fails the range check and never indexes
    // the table.
    const auto i = static_cast<std::size_t>(kind);
    return i < kChangeKinds ? kLetters[i] : std::string_view();
}

std::string_view KindName(ChangeKind kind) {
    const auto i = static_cast<std::size_t>(kind);
    return i < kChangeKinds ? kSingular[i] : std::string_view();
}

std::size_t ChangeCounts::changes() const {
    std::size_t n = 0;
    for (std::size_t k : kinds) n += k;
    return n;
}

ChangeCounts& ChangeCounts::operator+=(const ChangeCounts& other) {
    for (std::size_t i = 0; i < kChangeKinds; ++i) kinds[i] += other.kinds[i];
    notCompared += other.notCompared;
    return *this;
}

std::string SummaryLine(const ChangeTree& tree) {
    const ChangeCounts& totals = tree.totals();
    std::string line = "Changes: ";
    for (std::size_t i = 0; i < kChangeKinds; ++i) line += counted(totals.kinds[i], kSingular[i], kPlural[i]) + ", ";
    // Line counts come straight from the log's watched files, as the nodes count entries and not
    // lines.
    std::size_t removed = 0, added = 0;
    for (const auto& file : tree.log().watched) {
        removed += file.removed.size();
        added += file.added.size();
    }
    line += counted(removed, "removed line", "removed lines") + ", " + counted(added, "added line", "added lines");
    if (totals.notCompared > 0) line += "; not compared: " + std::to_string(totals.notCompared);
    return line;
}

std::string CountsText(const ChangeCounts& counts) {
    std::string text;
    auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    for (std::size_t i = 0; i < kChangeKinds; ++i)
        if (counts.kinds[i] > 0) add(counted(counts.kinds[i], kSingular[i], kPlural[i]));
    if (counts.notCompared > 0) add(std::to_string(counts.notCompared) + " not compared");
    return text;
}

// ---- ChangeTree ----

namespace {

// Needed only while the tree is built. Keys are exact bytes, so paths that differ in case get
// separate nodes; with two maps, a folder and a file may share one path.
struct Index {
    std::unordered_map<std::string, int> folders;  // by path without trailing "\" ("C:" for a drive)
    std::unordered_map<std::string, int> files;    // the first node of each path
};

}  // namespace

ChangeTree::ChangeTree(LogContents log) : m_log(std::move(log)) {
    Index index;
    // Only an estimate, as folders on the way add nodes of their own. The vector may still grow,
    // so references into it are taken only after the call that can add a node.
    m_nodes.reserve(m_log.changes.size() + m_log.watched.size() + m_log.notCompared.size() + 64);

    // Folders are made on the way down, each once; a file node is made for each change of a file.
    auto folderAt = [&](std::string_view path, auto& self) -> int {
        path = withoutTrailingSeparator(path);
        const std::string key(path);
        // For "C:\A\B" the calls go down to "C:" and the nodes are made on the way back: "C:",
        // "C:\A", "C:\A\B". That is what puts each parent before its children.
        if (auto it = index.folders.find(key); it != index.folders.end()) return it->second;
        const std::size_t cut = path.rfind('\\');
        int node;
        if (cut == std::string_view::npos) {
            node = addNode(-1, key, key + "\\", true);
            m_drives.push_back(node);
        } else {
            const int parent = self(path.substr(0, cut), self);
            node = addNode(parent, std::string(path.substr(cut + 1)), key, true);
        }
        index.folders.emplace(key, node);
        return node;
    };
    auto newFile = [&](std::string_view path) -> int {
        path = withoutTrailingSeparator(path);
        const std::size_t cut = path.rfind('\\');
        const int parent = cut == std::string_view::npos ? -1 : folderAt(path.substr(0, cut), folderAt);
        if (parent < 0) {
            // A path with no folder at all: a node of its own at the top, as a drive would be.
            const int node = addNode(-1, std::string(path), std::string(path), false);
            m_drives.push_back(node);
            index.files.emplace(std::string(path), node);
            return node;
        }
        const int node = addNode(parent, std::string(path.substr(cut + 1)), std::string(path), false);
        // emplace leaves an existing key alone, so with two changes of one path the later lookups
        // find the first node.
        index.files.emplace(std::string(path), node);
        return node;
    };
    auto existingFile = [&](std::string_view path) -> int {
        const auto it = index.files.find(std::string(withoutTrailingSeparator(path)));
        return it == index.files.end() ? -1 : it->second;
    };

    for (const LogContents::Change& change : m_log.changes) {
        const ChangeKind kind = KindOfCode(change.code);
        const bool isFolder = kind == ChangeKind::CreatedFolder || kind == ChangeKind::RemovedFolder;
        // A folder may already exist as the way to an earlier entry; it then only receives its
        // kind. An unknown code gives None and takes the file branch.
        const int node = isFolder ? folderAt(change.path, folderAt) : newFile(change.path);
        Node& n = m_nodes[static_cast<std::size_t>(node)];
        // A folder named twice (no log that a cycle writes does so) is one node: the last change
        // named is its kind.
        n.kind = kind;
    }
    for (std::size_t i = 0; i < m_log.watched.size(); ++i) {
        const std::string& path = m_log.watched[i].path;
        int node = existingFile(path);
        // Lines were logged for a file that no change names, so it gets a node here and counts as
        // modified.
        if (node < 0) {
            node = newFile(path);
            m_nodes[static_cast<std::size_t>(node)].kind = ChangeKind::Modified;
        }
        m_nodes[static_cast<std::size_t>(node)].watched = static_cast<int>(i);
    }
    for (const LogContents::NotCompared& item : m_log.notCompared) {
        // The trailing "\" is the only sign that an item is a folder or a drive.
        const bool isFolder = !item.path.empty() && item.path.back() == '\\';
        int node = isFolder ? folderAt(item.path, folderAt) : existingFile(item.path);
        if (node < 0) node = newFile(item.path);
        Node& n = m_nodes[static_cast<std::size_t>(node)];
        const std::string reason = item.reason.empty() ? std::string("not compared") : item.reason;
        // Several reasons for one path are joined, as in "a; b", yet the node counts once, because
        // hasNotCompared is a flag.
        n.notCompared = n.hasNotCompared ? n.notCompared + "; " + reason : reason;
        n.hasNotCompared = true;
    }

    // Counts from the leaves up: every node comes after its parent.
    for (std::size_t i = m_nodes.size(); i-- > 0;) {
        const Node& n = m_nodes[i];
        ChangeCounts mine = countsOf(n);
        // Complete by now, since the children have larger indices and were visited before. With
        // nodes C: (0), C:\A (1) and a modified C:\A\f (2), the one change passes from 2 to 1, to
        // 0, and then into the totals.
        mine += n.below;
        if (n.parent >= 0)
            m_nodes[static_cast<std::size_t>(n.parent)].below += mine;
        else
            m_totals += mine;
    }
    auto order = [this](int a, int b) {
        const Node& x = m_nodes[static_cast<std::size_t>(a)];
        const Node& y = m_nodes[static_cast<std::size_t>(b)];
        if (x.folder != y.folder) return x.folder;
        if (x.name != y.name) return nameBefore(x.name, y.name);
        // std::sort is not stable; the index keeps nodes of the same name in the order they were
        // made.
        return a < b;
    };
    // Only the lists of indices are reordered. The nodes stay in place, so parent links and
    // indices remain valid.
    for (Node& n : m_nodes) std::sort(n.children.begin(), n.children.end(), order);
    std::sort(m_drives.begin(), m_drives.end(), order);
}

int ChangeTree::addNode(int parent, std::string name, std::string path, bool folder) {
    Node n;
    n.name = std::move(name);
    // Must come before the next line, which moves path away.
    n.folded = folded(path);
    n.path = std::move(path);
    n.folder = folder;
    n.parent = parent;
    const int index = static_cast<int>(m_nodes.size());
    m_nodes.push_back(std::move(n));
    if (parent >= 0) m_nodes[static_cast<std::size_t>(parent)].children.push_back(index);
    return index;
}

// A linear search by exact bytes, letter case included. Both sides lose the trailing "\", so "C:"
// and "C:\" both find the drive.
int ChangeTree::find(std::string_view path) const {
    const std::string_view wanted = withoutTrailingSeparator(path);
    const bool asFolder = !path.empty() && path.back() == '\\';
    int found = -1;
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        const Node& n = m_nodes[i];
        if (withoutTrailingSeparator(n.path) != wanted) continue;
        if (asFolder && !n.folder) continue;
        // A folder and a file of one path: the folder when asked with "\", else the first.
        if (found < 0) found = static_cast<int>(i);
    }
    return found;
}

// ---- ChangeView ----

ChangeView::ChangeView(const ChangeTree& tree, const ChangeFilter& filter) {
    const auto& nodes = tree.nodes();
    const std::size_t n = nodes.size();
    const std::string text = folded(filter.text);
    std::vector<char>& matches = m_matches;
    matches.assign(n, 0);
    std::vector<char> shown(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const ChangeTree::Node& node = nodes[i];
        bool wanted;
        // What was not compared matches whatever kinds are chosen. None is ruled out before kinds
        // is indexed, as its value lies past the end of the array.
        if (filter.onlyNotCompared)
            wanted = node.hasNotCompared;
        else
            wanted = node.hasNotCompared ||
                     (node.kind != ChangeKind::None && filter.kinds[static_cast<std::size_t>(node.kind)]);
        // The whole path is searched, so a text found in a folder's name also matches the entries
        // below it.
        matches[i] = wanted && (text.empty() || node.folded.find(text) != std::string::npos);
    }
    m_below.assign(n, ChangeCounts{});
    for (std::size_t i = n; i-- > 0;) {
        // A child visited earlier may have marked this node as shown, even though it does not
        // match itself.
        if (!matches[i] && !shown[i]) continue;
        shown[i] = 1;
        // A folder that is only the way to a match passes on what is below it and adds nothing of
        // its own.
        ChangeCounts mine = matches[i] ? countsOf(nodes[i]) : ChangeCounts{};
        mine += m_below[i];
        if (nodes[i].parent >= 0) {
            shown[static_cast<std::size_t>(nodes[i].parent)] = 1;
            m_below[static_cast<std::size_t>(nodes[i].parent)] += mine;
        } else {
            m_totals += mine;
        }
    }

    // The children lists, one after another: slot 0 holds the drives, slot i + 1 node i's children.
    m_row.assign(n, -1);
    // One start for each of the n + 1 slots and a closing end, so a slot's length is always the
    // next start minus its own.
    m_start.assign(n + 2, 0);
    m_list.reserve(n);
    auto take = [&](const std::vector<int>& children) {
        int row = 0;
        for (int child : children)
            if (shown[static_cast<std::size_t>(child)]) {
                // Rows count shown children only: if the second of three is hidden, the others get
                // rows 0 and 1.
                m_row[static_cast<std::size_t>(child)] = row++;
                m_list.push_back(child);
            }
    };
    take(tree.drives());
    for (std::size_t i = 0; i < n; ++i) {
        // Set for hidden nodes as well, which gives them an empty range.
        m_start[i + 1] = m_list.size();
        if (shown[i]) take(nodes[i].children);
    }
    m_start[n + 1] = m_list.size();
    m_size = 0;
    for (char s : shown) m_size += s != 0;
}

std::span<const int> ChangeView::children(int node) const {
    // Node -1 maps to slot 0, the drives. The span points into m_list and is valid only as long as
    // the view.
    const auto slot = static_cast<std::size_t>(node + 1);
    if (slot + 1 >= m_start.size()) return {};
    return std::span<const int>(m_list).subspan(m_start[slot], m_start[slot + 1] - m_start[slot]);
}

// ---- The diff of a watched file ----

std::vector<DiffLine> DiffOf(const LogContents::WatchedFile& file) {
    std::vector<DiffLine> lines;
    lines.reserve(file.removed.size() + file.added.size());
    std::size_t r = 0, a = 0;
    while (r < file.removed.size() || a < file.added.size()) {
        // A merge that expects both lists in ascending order of number. Removed 3 and 5 with added
        // 3 give -3, +3, -5. The test for the end of added comes first, so no element past it is
        // read.
        const bool takeRemoved =
            a == file.added.size() || (r < file.removed.size() && file.removed[r].number <= file.added[a].number);
        const LogContents::Line& line = takeRemoved ? file.removed[r++] : file.added[a++];
        lines.push_back({takeRemoved ? '-' : '+', line.number, line.text});
    }
    return lines;
}

}  // namespace kavrel
