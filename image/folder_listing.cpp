// SPDX-License-Identifier: GPL-3.0-or-later
// The listing of one folder: subfolders by (lowercased, exact) name, file lines by their keys, each
// name stored once as it stands and once lowercased so that sorting adds no allocation per entry.
#include "image/folder_listing.h"

#include <algorithm>
#include <cstring>

#include "core/strings.h"
#include "image/attribute_record.h"
#include "image/disk_image.h"
#include "platform/memory.h"

namespace kavrel {

namespace {

using platform::FolderWalker;
using platform::ScanEntry;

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
            // Past the blocks kept, blocks large enough that the allocator gives them back to the
            // system once freed (kLargeBlock).
            const std::size_t grown = m_blocks.size() < kKeptBlocks ? kFirstBlock << m_blocks.size() : kLargeBlock;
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
    static constexpr std::size_t kKeptBlocks = 4;  // 60 KiB
    static constexpr std::size_t kLargeBlock = 2 * platform::kLargeBlockBytes;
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
        const char* text;  // the name, its lowercase key right after it, then its record line
        std::uint32_t length;
        std::uint32_t recordLength;
        bool mountPoint;
    };
    TextArena arena;
    std::vector<Item> items;

    void clear() {
        arena.clear();
        items.clear();
    }
    void add(std::string_view name, bool mountPoint, std::string_view record) {
        char* at = arena.room(2 * name.size() + record.size());
        std::memcpy(at, name.data(), name.size());
        for (std::size_t i = 0; i < name.size(); ++i) at[name.size() + i] = lowerAscii(name[i]);
        if (!record.empty()) std::memcpy(at + 2 * name.size(), record.data(), record.size());
        arena.add(2 * name.size() + record.size());
        items.push_back(
            {at, static_cast<std::uint32_t>(name.size()), static_cast<std::uint32_t>(record.size()), mountPoint});
    }
    static std::string_view name(const Item& item) { return {item.text, item.length}; }
    static std::string_view record(const Item& item) { return {item.text + 2 * item.length, item.recordLength}; }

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
        const char* text;  // the line, its key right after it, then its record line
        std::uint32_t lineLength;
        std::uint32_t nameLength;  // the key is nameLength + 1 bytes
        std::uint32_t recordLength;
    };
    TextArena arena;
    std::vector<Item> items;
    std::string line;  // the line being formatted

    void clear() {
        arena.clear();
        items.clear();
    }
    void add(const ScanEntry& entry, const platform::TimeZone& zone, std::string_view record) {
        line.clear();
        appendFileLine(line, entry.name, entry.length, zone.localTime(entry.lastWrite));
        const std::size_t nameLength = entry.name.size();
        char* at = arena.room(line.size() + nameLength + 1 + record.size());
        std::memcpy(at, line.data(), line.size());
        char* key = at + line.size();
        for (std::size_t i = 0; i < nameLength; ++i) key[i] = lowerAscii(entry.name[i]);
        key[nameLength] = '"';
        if (!record.empty()) std::memcpy(key + nameLength + 1, record.data(), record.size());
        arena.add(line.size() + nameLength + 1 + record.size());
        items.push_back({at, static_cast<std::uint32_t>(line.size()), static_cast<std::uint32_t>(nameLength),
                         static_cast<std::uint32_t>(record.size())});
    }
    static std::string_view lineOf(const Item& item) { return {item.text, item.lineLength}; }
    static std::string_view record(const Item& item) {
        return {item.text + item.lineLength + item.nameLength + 1, item.recordLength};
    }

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
        constexpr std::size_t kKeptItems = 4096;
        if (items.capacity() > kKeptItems) std::vector<Item>().swap(items);
        clear();
    }
};

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

void FolderListing::releaseLines() {
    constexpr std::size_t kKeptBytes = 256 * 1024;
    if (lines.capacity() > kKeptBytes) std::string().swap(lines);
    lines.clear();
    if (recordLines.capacity() > kKeptBytes) std::string().swap(recordLines);
    recordLines.clear();
}

struct FolderLister::Buffers {
    SubfolderList folders;
    FileList files;
    ScanEntry renamed;   // an entry listed under another name
    std::string record;  // the record line of the entry being added
};

namespace {

// The record's line of an entry: its quoted name (a subfolder's with "" at its end), its fields.
void recordLine(std::string& out, const ScanEntry& entry) {
    out.clear();
    out.push_back('"');
    out.append(entry.name);
    if (entry.isFolder) out.push_back('\\');
    out.push_back('"');
    appendAttributeFields(out, entry.attributes);
}

void addOnce(std::vector<std::uint32_t>& numbers, std::uint32_t n) {
    // The entries of a folder mostly have the owner of the one before.
    if (!numbers.empty() && numbers.back() == n) return;
    if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) numbers.push_back(n);
}

}  // namespace

FolderLister::FolderLister(const ListingRules& rules) : m_rules(rules), m_buffers(std::make_unique<Buffers>()) {}
FolderLister::~FolderLister() = default;

void FolderLister::list(FolderWalker& walker, FolderListing& listing, const std::atomic<bool>* stop) {
    SubfolderList& folders = m_buffers->folders;
    FileList& files = m_buffers->files;
    folders.clear();
    files.clear();
    listing.lines.clear();
    listing.names.clear();
    listing.subfolders.clear();
    listing.recordLines.clear();
    listing.owners.clear();
    listing.groups.clear();
    listing.entries = 0;
    const bool attributes = m_rules.attributes();
    std::string& record = m_buffers->record;

    (void)walker.open();  // a folder that cannot be opened has no identity, and lists nothing
    const ListingRules::Folder rules = m_rules.forFolder(walker.identity());
    const platform::TimeZone& zone = m_rules.zone();
    listing.ownFolder = rules.isOwnFolder();
    listing.skipped = rules.isSkipped();
    if (listing.skipped) {
        listing.listed = true;  // and empty
        listing.lackedDescriptors = false;
        return;
    }
    listing.listed = walker.forEachEntry(
        [&](const ScanEntry& entry) {
            const ScanEntry* listed = rules.admit(entry, m_buffers->renamed);
            if (!listed) return;
            if (attributes) {
                recordLine(record, *listed);
                if (listed->attributes.fields & platform::EntryAttributes::Owner) {
                    addOnce(listing.owners, listed->attributes.owner);
                    addOnce(listing.groups, listed->attributes.group);
                }
            }
            if (listed->isFolder)
                folders.add(listed->name, listed->mountPoint, record);
            else
                files.add(*listed, zone, record);
        },
        stop);
    listing.lackedDescriptors = !listing.listed && walker.lackedDescriptors();

    folders.sort();
    files.sort();
    std::size_t size = 0, namesSize = 0;
    for (const auto& item : folders.items) {
        size += item.length + 8 + kLineEnd.size();  // quote, name, quote, " <DIR>"
        namesSize += item.length;
    }
    for (const auto& item : files.items) size += item.lineLength + kLineEnd.size();
    listing.lines.reserve(size);
    listing.names.reserve(namesSize);
    listing.subfolders.reserve(folders.items.size());
    for (const auto& item : folders.items) {
        const std::string_view name = SubfolderList::name(item);
        appendDirLine(listing.lines, name);
        listing.lines.append(kLineEnd);
        listing.subfolders.push_back({static_cast<std::uint32_t>(listing.names.size()), item.length, item.mountPoint});
        listing.names.append(name);
    }
    for (const auto& item : files.items) listing.lines.append(FileList::lineOf(item)).append(kLineEnd);
    listing.entries = folders.items.size() + files.items.size();
    if (attributes) {
        std::size_t recordSize = 0;
        for (const auto& item : folders.items) recordSize += item.recordLength + kLineEnd.size();
        for (const auto& item : files.items) recordSize += item.recordLength + kLineEnd.size();
        listing.recordLines.reserve(recordSize);
        for (const auto& item : folders.items) listing.recordLines.append(SubfolderList::record(item)).append(kLineEnd);
        for (const auto& item : files.items) listing.recordLines.append(FileList::record(item)).append(kLineEnd);
    }
    files.release();
    folders.clear();
}

}  // namespace kavrel
