// SPDX-License-Identifier: GPL-3.0-or-later
// The checks behind the fuzz targets, one function per target: each takes the fuzzer's bytes, runs
// the engine on them and returns what it found wrong (empty when nothing). Header-only so that the
// regression test can run the kept inputs through exactly the same checks.
//
// The checks write their files under relative names in the current folder (the fuzz driver makes
// a temporary folder current; the regression test runs inside a TempDrive).
#pragma once

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "compare/ignore_lists.h"
#include "compare/text_compare.h"
#include "compare/tree_compare.h"
#include "core/app_state.h"
#include "core/strings.h"
#include "image/disk_image.h"
#include "log/change_log.h"
#include "platform/name_mapping.h"
#include "platform/settings_store.h"
#include "platform/text_file.h"
#include "support/image_sections.h"

namespace kavrel::fuzz {

// Makes a fresh temporary folder the current folder, removed again when the process ends normally.
inline std::string enterScratchFolder() {
    static std::string folder;
    if (!folder.empty()) return folder;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kavrel-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data()) || ::chdir(pattern.c_str()) != 0) std::abort();
    folder = pattern;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::current_path("/", ec);
        std::filesystem::remove_all(folder, ec);
    });
    return folder;
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline bool writeBytes(const std::string& hostPath, std::string_view bytes) {
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

inline std::string readBytes(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Splits the input at the separator: up to `parts` pieces, the last one taking the rest; missing
// pieces are empty. found receives how many separators were cut at.
inline std::vector<std::string_view> splitInput(std::string_view in, std::string_view separator, std::size_t parts,
                                                std::size_t* found = nullptr) {
    std::vector<std::string_view> out;
    while (out.size() + 1 < parts) {
        const auto at = in.find(separator);
        if (at == std::string_view::npos) break;
        out.push_back(in.substr(0, at));
        in.remove_prefix(at + separator.size());
    }
    if (found) *found = out.size();
    out.push_back(in);
    while (out.size() < parts) out.push_back({});
    return out;
}

// Lines as the text reader divides them: at LF, CR LF or a lone CR; a last line without a line end
// is a line; a line end at the very end starts no further line.
inline std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.emplace_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

inline bool hasChangeCode(std::string_view entry) {
    if (entry.size() < 2) return false;
    const std::string_view code = entry.substr(0, 2);
    return code == "MD" || code == "RD" || code == "NF" || code == "MF" || code == "RF";
}

inline bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && toLower(text.substr(0, prefix.size())) == toLower(prefix);
}

// The ignore lists the plain way: a folder entry (a "\" added when it has none) ignores every path
// it begins, a file entry the one path it equals, both ignoring case.
struct ReferenceIgnore {
    std::vector<std::string> folders, files;
    bool folder(std::string_view path) const {
        return std::any_of(folders.begin(), folders.end(), [&](const std::string& e) {
            return startsWithNoCase(path, e.back() == '\\' ? e : e + "\\");
        });
    }
    bool file(std::string_view path) const {
        return std::any_of(files.begin(), files.end(),
                           [&](const std::string& e) { return toLower(e) == toLower(path); });
    }
};

// The folder path of a header line, empty for any other line: "Directory of ", a quote, a path
// that ends in "\" and holds no quote, a quote.
inline std::string_view referenceHeaderPath(std::string_view line) {
    constexpr std::string_view prefix = "Directory of \"";
    if (line.size() < prefix.size() + 2 || line.substr(0, prefix.size()) != prefix || line.back() != '"') return {};
    const std::string_view path = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    if (path.back() != '\\' || path.find('"') != std::string_view::npos) return {};
    return path;
}

// The name of a file line, empty for any other line: a quote, a name of one byte or more, a quote,
// a blank, decimal digits, a blank, and a time of one byte or more.
inline std::string_view referenceFileName(std::string_view line) {
    if (line.empty() || line[0] != '"') return {};
    const auto close = line.find('"', 1);
    if (close == std::string_view::npos || close == 1) return {};
    std::size_t i = close + 1;
    if (i >= line.size() || line[i] != ' ') return {};
    const std::size_t digits = ++i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    if (i == digits || i >= line.size() || line[i] != ' ' || i + 1 == line.size()) return {};
    const std::string_view name = line.substr(1, close - 1);
    return name == "\xFF" ? std::string_view() : name;  // the end mark as a name: a damaged line
}

// A name as the scanner writes names: a byte or more, not "." or "..", no '\', '/' or 0xFF.
inline bool referencePlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/\xFF") == std::string_view::npos;
}

// Whether a well-formed file line's length is one as the scanner writes it: the decimal form of a
// 64-bit number, without sign or leading zero.
inline bool referenceLength(std::string_view line) {
    const std::size_t from = line.find('"', 1) + 2;
    const std::string_view digits = line.substr(from, line.find(' ', from) - from);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() && std::to_string(value) == digits;
}

inline bool endsWithDir(std::string_view line) { return line.size() >= 5 && line.substr(line.size() - 5) == "<DIR>"; }

// A section as the reader takes it: the path of its header and its file lines (name, whole line).
struct ImageSection {
    std::string path;
    std::vector<std::pair<std::string, std::string>> files;
};

// The image read section by section, each read to its end: the next header of a folder that is
// not ignored, then the file lines up to the first empty line, subfolder lines and lines of no
// form passed over.
inline std::vector<ImageSection> referenceRead(std::string_view image, const ReferenceIgnore& ignore) {
    const std::vector<std::string> lines = splitLines(image);
    std::vector<ImageSection> sections;
    std::size_t i = 0;
    while (true) {
        std::string_view path;
        while (i < lines.size() && path.empty()) {
            path = referenceHeaderPath(lines[i++]);
            if (!path.empty() && ignore.folder(path)) path = {};
        }
        if (path.empty()) return sections;
        ImageSection& section = sections.emplace_back();
        section.path = path;
        while (i < lines.size()) {
            const std::string& line = lines[i++];
            if (line.empty()) break;
            if (endsWithDir(line)) continue;
            const std::string_view name = referenceFileName(line);
            if (!name.empty()) section.files.emplace_back(name, line);
        }
    }
}

// The order of the sections: components compared by (lowercased, exact), a folder before the
// folders below it. For paths whose components all hold a byte or more.
struct FolderOrder {
    static std::vector<std::string_view> components(std::string_view path) {
        std::vector<std::string_view> out;
        path.remove_suffix(1);
        for (std::size_t cut; (cut = path.find('\\')) != std::string_view::npos; path.remove_prefix(cut + 1))
            out.push_back(path.substr(0, cut));
        out.push_back(path);
        return out;
    }
    static bool plain(std::string_view path) {
        const auto parts = components(path);
        return std::none_of(parts.begin(), parts.end(), [](std::string_view c) { return c.empty(); });
    }
    bool operator()(const std::string& a, const std::string& b) const {
        const auto ca = components(a), cb = components(b);
        return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end(),
                                            [](std::string_view x, std::string_view y) {
                                                const std::string lx = toLower(x), ly = toLower(y);
                                                return lx != ly ? lx < ly : x < y;
                                            });
    }
};

// The order of the file lines: the names as they stand in their lines, followed by the closing
// quote, by (lowercased, exact).
struct FileOrder {
    bool operator()(const std::string& a, const std::string& b) const {
        const std::string la = toLower(a) + '"', lb = toLower(b) + '"';
        return la != lb ? la < lb : a < b;
    }
};

using ImageTree = std::map<std::string, std::map<std::string, std::string, FileOrder>, FolderOrder>;

// The sections of an image whose paths have no empty component, the first of each path and the
// first line of each name kept; names and lengths that the scanner never writes left out (among
// them names that hold the byte 0xFF, which alone is EndMark).
inline ImageTree treeOf(const std::vector<ImageSection>& sections) {
    ImageTree tree;
    for (const auto& section : sections) {
        if (!FolderOrder::plain(section.path)) continue;
        auto& files = tree[section.path];
        for (const auto& [name, line] : section.files)
            if (referencePlainName(name) && referenceLength(line)) files.emplace(name, line);
    }
    return tree;
}

// The image of a tree as the scanner writes it: sections in their order, file lines in theirs.
inline std::string imageOf(const ImageTree& tree) {
    std::string out;
    for (const auto& [path, files] : tree) {
        out += "\r\nDirectory of \"" + path + "\"\r\n";
        for (const auto& [name, line] : files) out += line + "\r\n";
    }
    return out;
}

// The change list read off the two trees directly, sorted.
// listCreatedContents: each file of a created folder is an added file too.
inline std::vector<std::string> referenceChanges(const ImageTree& before, const ImageTree& after,
                                                 const ReferenceIgnore& ignore, bool listCreatedContents = false) {
    std::vector<std::string> out;
    for (const auto& [path, files] : after) {
        if (ignore.folder(path)) continue;
        const auto old = before.find(path);
        if (old == before.end()) {
            out.push_back("MD" + path);
            if (listCreatedContents)
                for (const auto& [name, line] : files) out.push_back("NF" + path + name);
            continue;
        }
        for (const auto& [name, line] : files) {
            const auto was = old->second.find(name);
            if (was == old->second.end())
                out.push_back("NF" + path + name);
            else if (was->second != line && !ignore.file(path + name))
                out.push_back("MF" + path + name);
        }
        for (const auto& [name, line] : old->second)
            if (!files.count(name)) out.push_back("RF" + path + name);
    }
    for (const auto& [path, files] : before) {
        if (ignore.folder(path) || after.count(path)) continue;
        out.push_back("RD" + path);
        for (const auto& [name, line] : files) out.push_back("RF" + path + name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

inline std::string firstDifference(const std::vector<std::string>& expected, std::vector<std::string> got) {
    std::sort(got.begin(), got.end());
    if (got == expected) return {};
    std::vector<std::string> missing, extra;
    std::set_difference(expected.begin(), expected.end(), got.begin(), got.end(), std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    return std::to_string(expected.size()) + " entries expected, " + std::to_string(got.size()) + " given" +
           (missing.empty() ? "" : "; missing " + missing.front()) + (extra.empty() ? "" : "; extra " + extra.front());
}

// The root of a drive an image lists, when it is one as the scanner writes it: an empty line, the
// root's header, then sections (an empty line, a header) of lines that begin with a quote and end
// with a digit or "<DIR>", the last one ended; in each section the subfolder lines before the file
// lines, each kind in its order with no name twice, no file named as a subfolder, every name plain
// and every length a number; and the headers, in their order, the folders of a depth-first walk
// from the root through the subfolder lines of each folder's section. Empty for an image the merge
// refuses as damaged.
inline std::string referenceImageRoot(std::string_view image) {
    if (image.empty() || (image.back() != '\n' && image.back() != '\r')) return {};
    const std::vector<std::string> lines = splitLines(image);
    if (lines.size() < 2 || !lines[0].empty()) return {};
    const std::string_view root = referenceHeaderPath(lines[1]);
    if (root.size() != 3 || !std::isalpha(static_cast<unsigned char>(root[0])) || root[1] != ':') return {};
    struct Section {
        std::string path;
        std::vector<std::string> folders, files;
    };
    std::vector<Section> sections{{std::string(root), {}, {}}};
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        Section& section = sections.back();
        if (line.empty()) {
            if (i + 1 == lines.size() || referenceHeaderPath(lines[i + 1]).empty()) return {};
            sections.push_back({std::string(referenceHeaderPath(lines[++i])), {}, {}});
        } else if (line[0] != '"') {
            return {};
        } else if (endsWithDir(line)) {
            if (line.size() < 8 || line.compare(line.size() - 7, 7, "\" <DIR>") != 0) return {};
            const std::string name = line.substr(1, line.size() - 8);
            if (name.find('"') != std::string::npos || !section.files.empty()) return {};
            section.folders.push_back(name);
        } else {
            const std::string_view name = referenceFileName(line);
            if (name.empty() || !std::isdigit(static_cast<unsigned char>(line.back())) || !referenceLength(line))
                return {};
            section.files.emplace_back(name);
        }
    }
    const auto folderBefore = [](const std::string& a, const std::string& b) {
        const std::string la = toLower(a), lb = toLower(b);
        return la != lb ? la < lb : a < b;
    };
    std::map<std::string, const Section*> byPath;
    std::vector<std::string> headers;
    for (const Section& section : sections) {
        const auto plain = [](const std::vector<std::string>& names) {
            return std::all_of(names.begin(), names.end(), referencePlainName);
        };
        const auto ascending = [](const std::vector<std::string>& names, const auto& before) {
            for (std::size_t k = 1; k < names.size(); ++k)
                if (!before(names[k - 1], names[k])) return false;
            return true;
        };
        if (!plain(section.folders) || !plain(section.files) || !ascending(section.folders, folderBefore) ||
            !ascending(section.files, FileOrder()))
            return {};
        for (const std::string& file : section.files)
            if (std::find(section.folders.begin(), section.folders.end(), file) != section.folders.end()) return {};
        byPath.emplace(section.path, &section);
        headers.push_back(section.path);
    }
    std::vector<std::string> walk;
    const std::function<void(const std::string&)> visit = [&](const std::string& path) {
        walk.push_back(path);
        const auto found = byPath.find(path);
        if (found == byPath.end() || walk.size() > headers.size()) return;
        for (const std::string& name : found->second->folders) visit(path + name + "\\");
    };
    visit(std::string(root));
    if (walk != headers) return {};
    return std::string(root);
}

// The disk image reader and the merge. Input: old image, "\0\0", new image, "\0\0", ignore list
// (one entry a line; entries ending in "\" ignore folders, the others files).
// Finds, on the images as given: a crash or hang; NextDirHeader and NextFileLine reading other
// sections or lines than the reader rules give; an entry with another code, an "MD" or "RD" whose
// path is no folder header of its image; changes between an image and itself. On the same trees
// written in the scanner's order: any change list other than the one read off the trees.
inline std::string checkMerge(const std::uint8_t* data, std::size_t size) {
    const auto parts = splitInput(asText(data, size), std::string_view("\0\0", 2), 3);
    ReferenceIgnore reference;
    for (auto& line : splitLines(parts[2])) {
        if (line.empty()) continue;
        (line.back() == '\\' ? reference.folders : reference.files).push_back(line);
    }
    const IgnoreLists ignore(reference.folders, reference.files);
    if (!writeBytes("fuzz-old.~kv", parts[0]) || !writeBytes("fuzz-new.~kv", parts[1]))
        return "cannot write the images";

    // The reader, section by section, on the old image.
    const std::vector<ImageSection> oldSections = referenceRead(parts[0], reference);
    {
        platform::TextReader image;
        if (!image.open("fuzz-old.~kv")) return "cannot open the old image: " + image.error();
        for (std::size_t s = 0;; ++s) {
            const std::string path = test::NextDirHeader(image, ignore);
            if (s == oldSections.size()) {
                if (!isEndMark(path)) return "NextDirHeader gives a folder past the last: " + path;
                break;
            }
            if (path != oldSections[s].path)
                return "NextDirHeader gives " + path + " for the folder " + oldSections[s].path;
            for (std::size_t f = 0;; ++f) {
                const std::string line = test::NextFileLine(image);
                if (f == oldSections[s].files.size()) {
                    if (!isEndMark(line)) return "NextFileLine gives a line past the last of " + path + ": " + line;
                    break;
                }
                if (line != oldSections[s].files[f].second)
                    return "NextFileLine gives " + line + " for " + oldSections[s].files[f].second;
            }
        }
    }

    // Images that are no listing of one drive as the scanner writes it are refused, whole.
    const std::string oldRoot = referenceImageRoot(parts[0]), newRoot = referenceImageRoot(parts[1]);
    const bool wellFormed = !oldRoot.empty() && oldRoot == newRoot;
    ChangeList changes;
    const CompareResult result = CompareTrees("fuzz-old.~kv", "fuzz-new.~kv", changes, ignore);
    if (result.ok != wellFormed)
        return std::string(wellFormed ? "CompareTrees refused well-formed images: " + result.error
                                      : "CompareTrees took damaged images");
    if (!result.ok && !changes.empty()) return "a refused image added entries: " + changes.front();
    const auto headers = [&](std::string_view image) {
        std::vector<std::string> paths;
        for (const auto& line : splitLines(image))
            if (const auto path = referenceHeaderPath(line); !path.empty() && !reference.folder(path))
                paths.emplace_back(path);
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    const std::vector<std::string> oldHeaders = headers(parts[0]), newHeaders = headers(parts[1]);
    for (const auto& e : changes) {  // none when refused
        if (!hasChangeCode(e)) return "entry without a change code: " + e;
        const bool created = e.compare(0, 2, "MD") == 0, removed = e.compare(0, 2, "RD") == 0;
        if ((created || removed) && !std::binary_search((created ? newHeaders : oldHeaders).begin(),
                                                        (created ? newHeaders : oldHeaders).end(), e.substr(2)))
            return "folder entry whose path is no folder of its image: " + e;
    }

    for (const std::string& name : {std::string("fuzz-old.~kv"), std::string("fuzz-new.~kv")}) {
        if (referenceImageRoot(name == "fuzz-old.~kv" ? parts[0] : parts[1]).empty()) continue;
        ChangeList same;
        const CompareResult r = CompareTrees(name, name, same, ignore);
        if (!r.ok) return std::string("CompareTrees failed on ") + name + ": " + r.error;
        if (!same.empty()) return std::string("an image compared with itself gives ") + same.front();
    }

    // The same trees in the scanner's order: the merge must find exactly what differs.
    const ReferenceIgnore none;
    const ImageTree before = treeOf(referenceRead(parts[0], none)), after = treeOf(referenceRead(parts[1], none));
    const std::string oldSorted = imageOf(before), newSorted = imageOf(after);
    if (!writeBytes("fuzz-old-sorted.~kv", oldSorted) || !writeBytes("fuzz-new-sorted.~kv", newSorted))
        return "cannot write the sorted images";
    ChangeList sorted;
    const CompareResult r = CompareTrees("fuzz-old-sorted.~kv", "fuzz-new-sorted.~kv", sorted, ignore);
    const std::string sortedRoot = referenceImageRoot(oldSorted);
    if (sortedRoot.empty() || sortedRoot != referenceImageRoot(newSorted)) return {};  // no drive's listing
    if (!r.ok) return "CompareTrees failed on the sorted images: " + r.error;
    if (std::string diff = firstDifference(referenceChanges(before, after, reference), sorted); !diff.empty())
        return "the merge of the sorted images differs from the trees: " + diff;
    return {};
}

// The line comparison the straightforward way: every search starts at slot 1.
inline std::string referenceTextCompare(const std::vector<std::string>& copy, std::vector<std::string> watched,
                                        std::string_view currentPath) {
    std::vector<bool> used(watched.size(), false);
    std::string out;
    bool removedBanner = false;
    const auto numbered = [](std::size_t n, const std::string& text) {
        char number[32];
        std::snprintf(number, sizeof number, "%3zu", n);
        return std::string(number) + "  " + text + "\r\n";
    };
    for (std::size_t i = 0; i < copy.size(); ++i) {
        if (copy[i].empty()) continue;
        std::size_t k = 0;
        while (k < watched.size() && (used[k] || watched[k] != copy[i])) ++k;
        if (k < watched.size()) {
            used[k] = true;
            continue;
        }
        if (!removedBanner) {
            out += Banner("Removed Line from " + std::string(currentPath)) + "\r\n";
            removedBanner = true;
        }
        out += numbered(i + 1, copy[i]);
    }
    bool addedBanner = false;
    for (std::size_t k = 0; k < watched.size(); ++k) {
        if (used[k] || watched[k].empty()) continue;
        if (!addedBanner) {
            out += Banner("Added Line to " + std::string(currentPath)) + "\r\n";
            addedBanner = true;
        }
        out += numbered(k + 1, watched[k]);
    }
    return out;
}

// The text file comparison. Input: the copy, "\0\0", the watched file; with a third part present
// (a second separator), the watched file counts as deleted.
// Finds: a crash or hang, and any output that differs from the search from slot 1.
inline std::string checkTextCompare(const std::uint8_t* data, std::size_t size) {
    std::size_t separators = 0;
    const auto parts = splitInput(asText(data, size), std::string_view("\0\0", 2), 3, &separators);
    const bool watchedMissing = separators == 2;
    if (!writeBytes("fuzz-copy.~kv", parts[0]) || !writeBytes("fuzz-watched.txt", parts[1]))
        return "cannot write the files";

    platform::TextWriter log;
    if (!log.open("fuzz-text.log")) return "cannot open the log: " + log.error();
    const TextCompareResult result = LogTextFile("fuzz-copy.~kv", "fuzz-watched.txt", log, watchedMissing);
    if (!log.commit()) return "cannot write the log: " + log.error();
    if (!result.ok) return "CompareTextFile failed on readable files: " + result.error;

    const std::string expected = referenceTextCompare(
        splitLines(parts[0]), watchedMissing ? std::vector<std::string>{} : splitLines(parts[1]), "fuzz-watched.txt");
    const std::string got = readBytes("fuzz-text.log");
    if (got != expected)
        return "log differs from the search from slot 1:\n--- expected\n" + expected + "--- got\n" + got;
    return {};
}

// The settings store reader. Input: the bytes of a settings file.
// Finds: a crash or hang, lists longer than a count of 32767 or the stored entries allow, and
// options and lists that do not come back the same after they were saved and read again.
inline std::string checkSettings(const std::uint8_t* data, std::size_t size, const std::string& hostFile) {
    if (!writeBytes(hostFile, asText(data, size))) return "cannot write the settings file";
    AppState state;
    {
        platform::SettingsStore store(hostFile);
        LoadAppState(state, store);
        // A list is as long as its count, or, beyond 32767, as its highest stored entry.
        const auto highestKey = [&](const std::string& section) {
            std::size_t highest = 0;
            for (const auto& key : store.keys(section))
                if (!key.empty() && key.size() < 10 && key.find_first_not_of("0123456789") == std::string::npos)
                    highest = std::max<std::size_t>(highest, std::stoul(key));
            return std::max<std::size_t>(32767, highest);
        };
        const std::pair<const std::vector<std::string>*, const char*> lists[] = {
            {&state.ScanFiles, "ScanFiles"},
            {&state.IgnoreFolders, "IgnoreFolders"},
            {&state.IgnoreFiles, "IgnoreFiles"}};
        for (const auto& [list, section] : lists)
            if (list->size() > highestKey(section))
                return std::string("a list of ") + std::to_string(list->size()) + " entries in " + section;
        if (!SaveOptions(state, store)) return {};  // a file that cannot be rewritten: nothing to compare
        // The lists written back as the include/exclude dialog writes them (short lists only:
        // every entry is a write of the whole file).
        if (state.ScanFiles.size() + state.IgnoreFolders.size() + state.IgnoreFiles.size() <= 200) {
            std::vector<std::string> ignored = state.IgnoreFolders;
            ignored.insert(ignored.end(), state.IgnoreFiles.begin(), state.IgnoreFiles.end());
            const std::vector<std::string> watched = state.ScanFiles;
            if (!SaveFileLists(state, store, watched, ignored)) return {};
            if (state.ScanFiles != watched) return "SaveFileLists changed the watched files";
            std::vector<std::string> folders, files;
            for (const auto& e : ignored) (!e.empty() && e.back() == '\\' ? folders : files).push_back(e);
            if (state.IgnoreFolders != folders || state.IgnoreFiles != files)
                return "SaveFileLists divided the ignore lists wrongly";
        }
    }
    AppState again;
    platform::SettingsStore store(hostFile);
    LoadAppState(again, store);
    if (again.RunDrive != state.RunDrive || again.Editor != state.Editor || again.KeepFiles != state.KeepFiles ||
        again.Disks != state.Disks)
        return "options changed by a save and a load: RunDrive \"" + state.RunDrive + "\" -> \"" + again.RunDrive +
               "\", Editor \"" + state.Editor + "\" -> \"" + again.Editor + "\", KeepFiles " +
               std::to_string(state.KeepFiles) + " -> " + std::to_string(again.KeepFiles) + ", Disks \"" + state.Disks +
               "\" -> \"" + again.Disks + "\"";
    if (again.ScanFiles != state.ScanFiles || again.IgnoreFolders != state.IgnoreFolders ||
        again.IgnoreFiles != state.IgnoreFiles)
        return "lists changed by a save and a load";
    return {};
}

inline bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else
            return false;
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// The name mapping. Input: a host name (any bytes; '/' and NUL included, which do no harm).
// Finds: a Windows form that does not map back, or that holds '"', '\', a control byte, 0xFF or
// invalid UTF-8; a fault in mapping the bytes back as if they were a Windows form.
inline std::string checkNameMapping(const std::uint8_t* data, std::size_t size) {
    const std::string_view host = asText(data, size);
    const std::string windows = platform::toWindowsName(host);
    if (platform::toHostName(windows) != host) return "toHostName(toWindowsName(x)) != x";
    for (unsigned char c : windows)
        if (c == '"' || c == '\\' || c < 0x20 || c == 0x7F || c == 0xFF)
            return "the Windows form holds the byte " + std::to_string(c);
    if (!isValidUtf8(windows)) return "the Windows form is not valid UTF-8";
    std::string appended = "x";
    platform::appendWindowsName(appended, host);
    if (appended != "x" + windows) return "appendWindowsName differs from toWindowsName";
    std::string back = "y";
    platform::appendHostName(back, windows);
    if (back != "y" + std::string(host)) return "appendHostName differs from toHostName";
    // The same bytes taken as a Windows form that no mapping wrote (as a damaged image holds).
    std::string fromWindows = "z";
    platform::appendHostName(fromWindows, host);
    if (fromWindows.substr(1) != platform::toHostName(host)) return "appendHostName differs on a foreign form";
    return {};
}

}  // namespace kavrel::fuzz
