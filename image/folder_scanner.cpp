// SPDX-License-Identifier: GPL-3.0-or-later
// The folder scanner: a depth-first walk that writes each folder's section as soon as it is listed,
// on this thread or ahead of it on a pool of threads (parallel_walk.h). Only the subfolder lists of
// the folders on the recursion path stay in memory.
#include "image/folder_scanner.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <thread>
#include <vector>

#include "core/snapshot_set.h"
#include "core/strings.h"
#include "image/attribute_record.h"
#include "image/disk_image.h"
#include "image/folder_listing.h"
#include "image/parallel_walk.h"
#include "platform/ascii.h"
#include "platform/file_system.h"
#include "platform/memory.h"
#include "platform/text_file.h"

namespace kavrel {

namespace {

using platform::FolderWalker;
using platform::TextWriter;

// The walk on one thread.
class Scanner {
public:
    Scanner(std::string folder, SectionWriter& out, const ListingRules& rules)
        : m_path(std::move(folder)), m_out(out), m_lister(rules) {}

    // Writes the section of the folder at m_path and of every folder below it. walker is null for a
    // mount point, whose entries are not listed.
    void scan(FolderWalker* walker, std::size_t depth) {
        m_out.begin(m_path);
        if (!walker) m_out.mountPoint(m_path);
        if (!walker || m_out.stopped()) return;

        if (m_levels.size() <= depth) m_levels.emplace_back();
        FolderListing& listing = m_levels[depth];
        m_lister.list(*walker, listing);
        m_out.end(m_path, listing);
        listing.releaseLines();

        const std::size_t pathLength = m_path.size();
        for (const auto& sub : listing.subfolders) {
            // A full disk: nothing more can be written; a stop: nothing more is wanted.
            if (m_out.failed() || m_out.stopped()) break;
            m_path.append(listing.name(sub)).push_back('\\');
            if (sub.mountPoint) {
                scan(nullptr, depth + 1);
            } else {
                FolderWalker subWalker = walker->subfolder(listing.name(sub));
                scan(&subWalker, depth + 1);
            }
            m_path.resize(pathLength);
        }
    }

private:
    std::string m_path;  // the folder being listed, ending in "\"
    SectionWriter& m_out;
    FolderLister m_lister;
    std::deque<FolderListing> m_levels;  // by depth; a deque keeps references stable as it grows
};

// The walker of a folder given by its full path: the drive's root, then one subfolder at a time.
std::optional<FolderWalker> walkerOf(std::string_view folder, std::string* error) {
    const char drive = platform::upperAscii(folder[0]);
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

unsigned DefaultScanThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, kDefaultScanThreadCap);
}

namespace {

// Writes the section of folder (a full path ending in "\") and, recursively, of every folder below,
// listing them on options.threads threads: the image is the same, byte for byte, for any number.
// Fills the folders that could not be listed and the mount points, in the order of the image, and
// the path of the working folder's section.
void ScanFolder(const std::string& folder, FolderWalker& walker, TextWriter& image, TextWriter* record,
                ProgressWindow& progress, const ScanOptions& options, ScanResult& result) {
    const ListingRules rules(options, image.pending(), folder.substr(0, 3));
    SectionWriter out(image, progress);
    out.setRecord(record);
    walker.readAttributes(record != nullptr);
    const unsigned threads = options.threads ? std::min(options.threads, kMaxScanThreads) : DefaultScanThreads();
    if (threads > 1) {
        WalkInParallel(folder, walker, rules, threads, options.aheadBytes, out);
    } else {
        Scanner scanner(folder, out, rules);
        scanner.scan(&walker, 0);
    }
    result.unlisted = out.takeUnlisted();
    result.mountPoints = out.takeMountPoints();
    result.skipped = out.takeSkipped();
    result.ownFolder = out.ownFolder();
    if (record) WriteAttributeRecordEnd(*record, out.owners(), out.recordEntries());
}

}  // namespace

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

    platform::giveLargeBlocksBack();  // a large folder's listing leaves nothing held once written
    TextWriter image;
    if (!image.open(imageName, TextWriter::Mode::Replace)) {
        result.error = image.error();
        return result;
    }
    // The record of attributes is written in the same pass, in step with the image.
    const std::string attributesName = AttributesRecordName(imageName);
    TextWriter attributes;  // removed unless committed
    if (options.attributes) {
        if (!attributes.open(attributesName, TextWriter::Mode::Replace)) {
            result.error = attributes.error();
            image.abandon();
            return result;
        }
        attributes.writeLine(kAttributesRecordFirstLine);
    }
    progress.show();
    pointer.setHourglass();
    ScanFolder(folder, *walker, image, options.attributes ? &attributes : nullptr, progress, options, result);
    if (progress.stopRequested()) {
        image.abandon();
        attributes.abandon();
        result.unlisted.clear();
        result.mountPoints.clear();
        result.skipped.clear();
        result.cancelled = true;
        result.error = "The listing of " + folder + " was stopped.";
        pointer.setNormal();
        progress.unload();
        return result;
    }
    // The records are written before the image is put in place, so that no image stands without
    // the records it needs; one that cannot be put in place takes the image with it.
    const std::string recordNames[] = {UnlistedRecordName(imageName), MountsRecordName(imageName),
                                       SkippedRecordName(imageName), attributesName};
    const FolderList* recorded[] = {&result.unlisted, &result.mountPoints, &result.skipped};
    constexpr std::size_t kFolderRecords = 3;
    TextWriter records[kFolderRecords];  // removed unless committed
    // Whether record i has nothing to put in place (a former one goes).
    const auto none = [&](std::size_t i) { return i < kFolderRecords ? recorded[i]->empty() : !options.attributes; };
    TextWriter* const writers[] = {&records[0], &records[1], &records[2], &attributes};
    bool written = !options.attributes || !attributes.failed();
    if (!written) result.error = attributes.error();
    for (std::size_t i = 0; i < kFolderRecords && written; ++i)
        written = recorded[i]->empty() || WriteFolderRecord(recordNames[i], *recorded[i], records[i], &result.error);
    if (!written) {
        image.abandon();
        attributes.abandon();
    } else if (!image.commit()) {
        result.error = image.error();
    } else {
        result.ok = true;
        for (std::size_t i = 0; i <= kFolderRecords && result.ok; ++i) {
            if (none(i)) {
                // A former record need not exist; one that stays would be read with the new image.
                if (!platform::deleteOwnFile(recordNames[i]) && !platform::isAbsent(recordNames[i])) {
                    result.error = "The former record " + recordNames[i] + " could not be removed.";
                    result.ok = false;
                }
            } else if (!writers[i]->commit()) {
                result.error = writers[i]->error();
                result.ok = false;
            }
            if (result.ok) continue;
            // Without its records the image would mislead.
            if (!platform::deleteOwnFile(imageName))
                result.error += " The disk image " + std::string(imageName) + " could not be removed.";
            for (std::size_t j = 0; j < i; ++j)
                if (!none(j) && !platform::deleteOwnFile(recordNames[j]))
                    result.error += " The record " + recordNames[j] + " could not be removed.";
        }
    }
    result.written = result.ok;
    pointer.setNormal();
    progress.unload();
    return result;
}

}  // namespace kavrel
