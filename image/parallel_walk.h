// SPDX-License-Identifier: GPL-3.0-or-later
// The walk of a tree on several threads: folders are listed by a pool ahead of one writer that
// emits their sections in exactly the order and bytes of the depth-first walk on one thread.
#pragma once

#include <string>
#include <vector>

#include "core/interfaces.h"
#include "image/attribute_record.h"
#include "image/folder_listing.h"
#include "image/listing_rules.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace kavrel {

// The writing end of a walk: the sections into the image, the progress label, and the records of the
// folders that could not be listed and of the mount points, all in the order of the image.
class SectionWriter {
public:
    SectionWriter(platform::TextWriter& image, ProgressWindow& progress) : m_image(image), m_progress(progress) {}
    // The record of attributes written beside the image, in step with it; null for none.
    void setRecord(platform::TextWriter* record) { m_record = record; }

    // The start of folder's section (an empty line, its header), then folder on the progress label.
    void begin(const std::string& folder);
    // The entries of folder's section. The listing keeps its lines: the caller gives them back.
    void end(const std::string& folder, const FolderListing& listing);
    // Folder, whose section was begun, is a mount point: its section stays empty.
    void mountPoint(const std::string& folder) { m_mountPoints.push_back(folder); }
    // True once a write failed (a full disk): the walk need go no further.
    bool failed() const { return m_image.failed() || (m_record && m_record->failed()); }
    // True once the user asked to stop (through the progress window): the walk need go no further.
    bool stopped() { return m_progress.stopRequested(); }
    // The folders that could not be listed, in the order of their sections.
    std::vector<std::string> takeUnlisted() { return std::move(m_unlisted); }
    // The mount points, listed in their parents and not entered, in the order of their sections.
    std::vector<std::string> takeMountPoints() { return std::move(m_mountPoints); }
    // The folders skipped by the rules (ListingRules::Folder::isSkipped), in the order of their sections.
    std::vector<std::string> takeSkipped() { return std::move(m_skipped); }
    // The path of the working folder's section, the first if there are more; empty for none.
    const std::string& ownFolder() const { return m_ownFolder; }
    // The owners and groups that the record's entries name, and the count of its entries.
    const OwnerNames& owners() const { return m_owners; }
    std::uint64_t recordEntries() const { return m_recordEntries; }

private:
    platform::TextWriter& m_image;
    ProgressWindow& m_progress;
    std::string m_line;
    std::vector<std::string> m_unlisted;
    std::vector<std::string> m_mountPoints;
    std::vector<std::string> m_skipped;
    std::string m_ownFolder;
    platform::TextWriter* m_record = nullptr;
    OwnerNames m_owners;
    std::uint64_t m_recordEntries = 0;
};

// Writes the sections of folder (the folder of root, a full path ending in "\") and of every folder
// below it into out, listing them on threads threads of its own while the calling thread writes
// (and lists a folder itself when it is due before any of them came to it).
// The listings waiting to be written are held to aheadBytes (0: a few megabytes), however wide or
// deep the tree; a single folder larger than that is listed all the same.
// A stop asked for through the progress window ends the walk within a moment, even while a folder
// is being listed on another thread; an exception ends it too, its threads joined before it leaves.
void WalkInParallel(const std::string& folder, platform::FolderWalker& root, const ListingRules& rules,
                    unsigned threads, std::size_t aheadBytes, SectionWriter& out);

}  // namespace kavrel
