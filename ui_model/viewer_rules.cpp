// SPDX-License-Identifier: GPL-3.0-or-later
// The change viewer's texts, colours and choices, for both front ends.
#include "ui_model/viewer_rules.h"

#include <algorithm>

#include "platform/file_system.h"

namespace kavrel::ui_model {

Colour kindColour(ChangeKind kind) {
    switch (kind) {
    case ChangeKind::CreatedFolder: return {0x00, 0x79, 0x6b};
    case ChangeKind::Modified: return {0x15, 0x65, 0xc0};
    case ChangeKind::Added: return {0x2e, 0x7d, 0x32};
    case ChangeKind::RemovedFolder: return {0x8e, 0x1b, 0x1b};
    case ChangeKind::Removed: return {0xc6, 0x28, 0x28};
    case ChangeKind::None: break;
    }
    return {0x75, 0x75, 0x75};
}

std::string viewerTitle(std::string_view logPath) {
    const std::size_t cut = logPath.find_last_of('\\');
    const std::string_view name = cut == std::string_view::npos ? logPath : logPath.substr(cut + 1);
    return "Changes in " + std::string(name) + " - Kavrel";
}

std::string kindToggleText(ChangeKind kind, std::size_t count) {
    return std::string(KindName(kind)) + " (" + std::to_string(count) + ")";
}

std::string notComparedToggleText(std::size_t count) {
    return "Only what was not compared (" + std::to_string(count) + ")";
}

std::string kindText(const ChangeTree::Node& node) {
    std::string text(KindName(node.kind));
    if (node.hasNotCompared) {
        if (!text.empty()) text += "; ";
        text += "not compared: " + node.notCompared;
    }
    return text;
}

std::string statusText(const ChangeTree::Node& node, std::string_view host) {
    std::string text(host.empty() ? std::string_view(node.path) : host);
    if (const std::string kind = kindText(node); !kind.empty()) text += "  (" + kind + ")";
    return text;
}

std::string tipText(const ChangeTree::Node& node, std::string_view host) {
    std::string text(host.empty() ? std::string_view(node.path) : host);
    if (node.hasNotCompared) text += "\nNot compared: " + node.notCompared;
    return text;
}

std::string entryText(const ChangeTree::Node& node, std::string_view host, const ChangeCounts& below) {
    std::string text = node.path;
    if (const std::string kind = kindText(node); !kind.empty()) text += ": " + kind;
    if (!host.empty() && host != node.path) text += "\n" + std::string(host);
    if (const std::string counts = CountsText(below); !counts.empty()) text += "\nBelow it: " + counts;
    return text;
}

std::vector<std::string> diffTexts(const std::vector<DiffLine>& lines) {
    std::size_t widest = 1;
    for (const DiffLine& line : lines) widest = std::max(widest, std::to_string(line.number).size());
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const DiffLine& line : lines) {
        const std::string number = std::to_string(line.number);
        std::string text(1, line.sign);
        text += ' ';
        text.append(widest - number.size(), ' ');
        text += number;
        text += "  ";
        text += line.text;
        out.push_back(std::move(text));
    }
    return out;
}

std::string copiedText(std::size_t count) { return "Copied " + std::to_string(count) + " path(s)."; }

std::string unableToOpenFolder(std::string_view folder, std::string_view opener) {
    return "Unable to open " + std::string(folder) + " with " + std::string(opener) + ".";
}

std::string unableToRead(std::string_view logPath, std::string_view reason) {
    return "Unable to read " + std::string(logPath) + ": " + std::string(reason);
}

bool expandsAll(const ChangeFilter& filter, const ChangeView& view) {
    return !filter.text.empty() && view.size() <= kExpandAllUpTo;
}

bool openByDefault(const ChangeTree& tree, const ChangeView& view, int node, bool all) {
    if (node < 0 || !view.shown(node) || view.children(node).empty()) return false;
    if (all) return true;
    const int parent = tree.node(node).parent;
    return parent < 0 || tree.node(parent).parent < 0;
}

int currentAfterFilter(const ChangeView& view, int current) {
    if (current >= 0 && view.shown(current)) return current;
    const auto drives = view.children(-1);
    return drives.empty() ? -1 : drives.front();
}

EnterAction enterAction(const ChangeTree& tree, const ChangeView& view, int node) {
    if (node < 0 || !view.shown(node)) return EnterAction::None;
    if (!view.children(node).empty()) return EnterAction::OpenOrClose;
    if (tree.node(node).watched >= 0) return EnterAction::ToDiff;
    return EnterAction::None;
}

std::string containingFolder(const ChangeTree& tree, int node) {
    const ChangeTree::Node& n = tree.node(node);
    int folder = n.parent >= 0 ? n.parent : node;
    while (tree.node(folder).parent >= 0 && !platform::isFolder(tree.node(folder).path))
        folder = tree.node(folder).parent;
    return tree.node(folder).path;
}

std::optional<Size> keptViewerSize(std::string_view kept) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!kept.empty() && blank(kept.front())) kept.remove_prefix(1);
    while (!kept.empty() && blank(kept.back())) kept.remove_suffix(1);
    const Size none{0, 0};
    const Size size = sizeToOpen(kept, none);
    if (size == none || size.width < 200 || size.height < 150) return std::nullopt;
    return size;
}

}  // namespace kavrel::ui_model
