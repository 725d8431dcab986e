// SPDX-License-Identifier: GPL-3.0-or-later
// One folder's listing as its section shows it: the entries the rules admit, sorted, formatted and
// ready to be written, with the subfolders to visit after it. Every walk lists its folders here.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "image/listing_rules.h"
#include "platform/file_system.h"

namespace kavrel {

struct FolderListing {
    struct Subfolder {
        std::uint32_t offset;  // of the name in names
        std::uint32_t length;
        bool mountPoint;  // a mount point: listed, not entered
    };

    bool listed = true;                 // false: the folder could not be opened or read whole
    bool lackedDescriptors = false;     // !listed for want of a descriptor: another try may list it
    bool ownFolder = false;             // it is the working folder (ListingRules)
    bool skipped = false;               // it is a folder to skip (ListingRules): nothing of it is listed
    std::string lines;                  // the subfolder lines, then the file lines, each ending in CR LF
    std::string names;                  // the subfolders' names, one after another
    std::vector<Subfolder> subfolders;  // in the order of their lines
    // With ListingRules::attributes: the record's line of each entry, in the order of lines, and
    // the owners and groups they name, each once.
    std::string recordLines;
    std::vector<std::uint32_t> owners, groups;
    std::size_t entries = 0;  // the lines in lines (and in recordLines, when there are any)

    std::string_view name(const Subfolder& s) const { return {names.data() + s.offset, s.length}; }
    // The bytes the listing holds.
    std::size_t bytes() const {
        return lines.capacity() + names.capacity() + subfolders.capacity() * sizeof(Subfolder) +
               recordLines.capacity() + (owners.capacity() + groups.capacity()) * sizeof(std::uint32_t);
    }
    // Gives back the lines once written; a large buffer goes back to the system.
    void releaseLines();
};

// Lists folders with the rules of one scan. Keeps its sort buffers from one folder to the next; one
// lister per thread.
class FolderLister {
public:
    explicit FolderLister(const ListingRules& rules);
    ~FolderLister();
    FolderLister(const FolderLister&) = delete;
    FolderLister& operator=(const FolderLister&) = delete;

    // Lists the walker's folder into listing, replacing what it held. A folder that cannot be opened
    // lists nothing; one that fails midway, or has an entry that could not be examined, keeps what
    // was read; all are !listed. When stop becomes
    // true the listing ends early, with a result of no use.
    void list(platform::FolderWalker& walker, FolderListing& listing, const std::atomic<bool>* stop = nullptr);

private:
    struct Buffers;
    const ListingRules& m_rules;
    std::unique_ptr<Buffers> m_buffers;
};

}  // namespace kavrel
