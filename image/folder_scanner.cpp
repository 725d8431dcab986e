// SPDX-License-Identifier: GPL-3.0-or-later
// The folder scanner: a depth-first walk that writes each folder's section as soon as its entries
// are sorted. Only the subfolder lists of the folders on the recursion path stay in memory; the
// file list is one buffer, emptied before the walk goes deeper.
#include "image/folder_scanner.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "core/strings.h"
#include "image/disk_image.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace kavrel {

namespace {

using platform::FolderWalker;
using platform::ScanEntry;
using platform::TextWriter;

int compareBytes(const char* a, std::size_t na, const char* b, std::size_t nb) {
    const int c = std::memcmp(a, b, std::min(na, nb));
    if (c != 0) return c;
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

// Bytes of many short texts in blocks that never move: adding a text copies nothing that is there
// already (a growing string would copy all of it, and hold old and new buffer at once), and the
// blocks are used again once the arena is cleared.
class TextArena {
public:
    // Room for size contiguous bytes; add() then takes the bytes actually used.
    char* room(std::size_t size) {
        while (m_current < m_blocks.size() && m_blocks[m_current].size - m_used < size) {
            ++m_current;
            m_used = 0;
        }
        if (m_current == m_blocks.size()) {
            const std::size_t grown = kFirstBlock << std::min<std::size_t>(m_blocks.size(), 4);
            m_blocks.push_back({std::make_unique<char[]>(std::max(grown, size)), std::max(grown, size)});
            m_used = 0;
        }
        return m_blocks[m_current].data.get() + m_used;
    }
    void add(std::size_t size) { m_used += size; }

    // Forgets every text; keeps a few blocks for the next folder and gives back the rest.
    void clear() {
        if (m_blocks.size() > kKeptBlocks) m_blocks.resize(kKeptBlocks);
        m_current = 0;
        m_used = 0;
    }

private:
    static constexpr std::size_t kFirstBlock = 4096;
    static constexpr std::size_t kKeptBlocks = 8;
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t size;
    };
    std::vector<Block> m_blocks;
    std::size_t m_current = 0;  // the block being filled
    std::size_t m_used = 0;     // bytes used in it
};

// The subfolders of one folder. Each name is stored once as it stands and once lowercased, side by
// side, so sorting compares precomputed keys and adds no allocation per entry.
struct SubfolderList {
    struct Item {
        const char* text;        // the name, its lowercase key right after it
        std::uint32_t length;
        bool otherFileSystem;
    };
    TextArena arena;
    std::vector<Item> items;

    void clear() {
        arena.clear();
        items.clear();
    }
    void add(std::string_view name, bool otherFileSystem) {
        char* at = arena.room(2 * name.size());
        std::memcpy(at, name.data(), name.size());
        for (std::size_t i = 0; i < name.size(); ++i) at[name.size() + i] = lowerAscii(name[i]);
        arena.add(2 * name.size());
        items.push_back({at, static_cast<std::uint32_t>(name.size()), otherFileSystem});
    }
    static std::string_view name(const Item& item) { return {item.text, item.length}; }

    // By (lowercased name, exact name): the order of compareNoCase.
    void sort() {
        std::sort(items.begin(), items.end(), [](const Item& x, const Item& y) {
            if (int c = compareBytes(x.text + x.length, x.length, y.text + y.length, y.length); c != 0) return c < 0;
            return compareBytes(x.text, x.length, y.text, y.length) < 0;
        });
    }
};

// The files of one folder: each file line as written, followed by its sort key, the lowercased
// name with its closing quote. Lines are ordered by (key, exact name), the order of compareFileNames:
// names that differ beyond letter case sort as their lowercased lines do, and case twins ("A.TXT",
// "a.txt") by their exact bytes rather than by whatever follows the name.
struct FileList {
    struct Item {
        const char* text;            // the line, its key right after it
        std::uint32_t lineLength;
        std::uint32_t nameLength;    // the key is nameLength + 1 bytes
    };
    TextArena arena;
    std::vector<Item> items;
    std::string line;  // the line being formatted

    void clear() {
        arena.clear();
        items.clear();
    }
    void add(const ScanEntry& entry) {
        line.clear();
        appendFileLine(line, entry.name, entry.length, entry.lastWrite);
        const std::size_t nameLength = entry.name.size();
        char* at = arena.room(line.size() + nameLength + 1);
        std::memcpy(at, line.data(), line.size());
        char* key = at + line.size();
        for (std::size_t i = 0; i < nameLength; ++i) key[i] = lowerAscii(entry.name[i]);
        key[nameLength] = '"';
        arena.add(line.size() + nameLength + 1);
        items.push_back({at, static_cast<std::uint32_t>(line.size()), static_cast<std::uint32_t>(nameLength)});
    }
    static std::string_view lineOf(const Item& item) { return {item.text, item.lineLength}; }

    void sort() {
        std::sort(items.begin(), items.end(), [](const Item& x, const Item& y) {
            const char* kx = x.text + x.lineLength;
            const char* ky = y.text + y.lineLength;
            if (int c = compareBytes(kx, x.nameLength + 1u, ky, y.nameLength + 1u); c != 0) return c < 0;
            // Equal keys: equal lengths; the names stand after the opening quote.
            return std::memcmp(x.text + 1, y.text + 1, x.nameLength) < 0;
        });
    }
    // The list of one very large folder is given back rather than kept for the rest of the walk.
    void release() {
        constexpr std::size_t kKeptItems = 16384;
        if (items.capacity() > kKeptItems) std::vector<Item>().swap(items);
        clear();
    }
};

class Scanner {
public:
    Scanner(std::string folder, TextWriter& image, ProgressWindow& progress, const ScanOptions& options)
        : m_path(std::move(folder)), m_image(image), m_progress(progress), m_rules(options, image.pending()) {}

    // Writes the section of the folder at m_path and of every folder below it. walker is null for a
    // folder whose entries are not listed (one on another file system).
    void scan(FolderWalker* walker, std::size_t depth) {
        m_line.clear();
        appendHeaderLine(m_line, m_path);
        m_image.writeLine("");
        m_image.writeLine(m_line);
        m_progress.setFolder(m_path);
        if (!walker || m_progress.stopRequested()) return;

        if (m_levels.size() <= depth) m_levels.emplace_back();
        SubfolderList& folders = m_levels[depth];
        folders.clear();
        m_files.clear();
        // The folder is opened first: its identity tells the rules which folder it is.
        const ListingRules::Folder rules = m_rules.forFolder(walker->open() ? walker->identity() : std::nullopt);
        // A folder that cannot be enumerated keeps its section with no entries (the walker visits
        // nothing then), or with those listed before the failure, and is recorded.
        const bool complete = walker->forEachEntry([&](const ScanEntry& entry) {
            const ScanEntry* listed = rules.admit(entry, m_renamed);
            if (!listed) return;
            if (listed->isFolder)
                folders.add(listed->name, listed->otherFileSystem);
            else
                m_files.add(*listed);
        });
        if (!complete) m_unlisted.push_back(m_path);

        folders.sort();
        for (const auto& item : folders.items) {
            m_line.clear();
            appendDirLine(m_line, folders.name(item));
            m_image.writeLine(m_line);
        }
        m_files.sort();
        for (const auto& item : m_files.items) m_image.writeLine(m_files.lineOf(item));
        m_files.release();

        const std::size_t pathLength = m_path.size();
        for (const auto& item : folders.items) {
            // A full disk: nothing more can be written; a stop: nothing more is wanted.
            if (m_image.failed() || m_progress.stopRequested()) break;
            m_path.append(folders.name(item)).push_back('\\');
            if (item.otherFileSystem) {
                scan(nullptr, depth + 1);
            } else {
                FolderWalker sub = walker->subfolder(folders.name(item));
                scan(&sub, depth + 1);
            }
            m_path.resize(pathLength);
        }
        folders.clear();
    }

    FolderList takeUnlisted() { return std::move(m_unlisted); }

private:
    std::string m_path;                  // the folder being listed, ending in "\"
    TextWriter& m_image;
    ProgressWindow& m_progress;
    std::deque<SubfolderList> m_levels;  // by depth; a deque keeps references stable as it grows
    FileList m_files;
    std::string m_line;
    ListingRules m_rules;
    ScanEntry m_renamed;  // scratch for an entry listed under another name
    FolderList m_unlisted;
};

// The walker of a folder given by its full path: the drive's root, then one subfolder at a time.
std::optional<FolderWalker> walkerOf(std::string_view folder, std::string* error) {
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(folder[0])));
    std::optional<FolderWalker> walker = FolderWalker::openRoot(drive, error);
    if (!walker) return walker;
    std::string_view rest = folder.substr(3);
    while (!rest.empty()) {
        const auto cut = rest.find('\\');
        const std::string_view name = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
        if (!name.empty()) walker = walker->subfolder(name);
    }
    return walker;
}

}  // namespace

FolderList ScanFolder(const std::string& folder, FolderWalker& walker, TextWriter& image, ProgressWindow& progress,
                const ScanOptions& options) {
    Scanner scanner(folder, image, progress, options);
    scanner.scan(&walker, 0);
    return scanner.takeUnlisted();
}

ScanResult WriteDiskImage(std::string_view root, std::string_view imageName, ProgressWindow& progress,
                          MousePointer& pointer, const ScanOptions& options) {
    ScanResult result;
    if (root.size() < 3 || root[1] != ':' || root[2] != '\\') {
        result.ok = true;  // not a drive root: nothing to do, nothing written
        return result;
    }
    const std::string folder = root.back() == '\\' ? std::string(root) : std::string(root) + '\\';
    if (folder.size() > 3 && !platform::isFolder(folder)) {
        result.error = "The folder " + folder + " does not exist.";
        return result;
    }
    std::optional<FolderWalker> walker = walkerOf(folder, &result.error);
    if (!walker) {
        if (result.error.empty()) result.error = "The drive " + folder.substr(0, 2) + " is not ready.";
        return result;
    }

    TextWriter image;
    if (!image.open(imageName, TextWriter::Mode::Replace)) {
        result.error = image.error();
        return result;
    }
    progress.show();
    pointer.setHourglass();
    result.unlisted = ScanFolder(folder, *walker, image, progress, options);
    if (progress.stopRequested()) {
        image.abandon();
        result.unlisted.clear();
        result.cancelled = true;
        result.error = "The listing of " + folder + " was stopped.";
        pointer.setNormal();
        progress.unload();
        return result;
    }
    // The record is written before the image is put in place, so that no image stands without
    // the record it needs.
    TextWriter record;
    if (!result.unlisted.empty() && !WriteUnlistedRecord(imageName, result.unlisted, record, &result.error)) {
        image.abandon();
    } else if (image.commit()) {
        if (result.unlisted.empty()) {
            platform::deleteFile(UnlistedRecordName(imageName));  // a former record need not exist
            result.ok = true;
        } else if (record.commit()) {
            result.ok = true;
        } else {
            result.error = record.error();
            platform::deleteFile(imageName);  // without its record the image would mislead
        }
    } else {
        result.error = image.error();
        record.abandon();
    }
    result.written = result.ok;
    pointer.setNormal();
    progress.unload();
    return result;
}

}  // namespace kavrel
