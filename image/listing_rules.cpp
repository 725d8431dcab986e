// SPDX-License-Identifier: GPL-3.0-or-later
// The per-entry rules of a folder's listing: dot-folders, the image being written, Kavrel's own files.
#include "image/listing_rules.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/snapshot_set.h"
#include "core/strings.h"
#include "image/folder_scanner.h"
#include "platform/ascii.h"
#include "platform/drives.h"

namespace kavrel {

using platform::ScanEntry;

// Builds the options from the state alone, except for logName and reportName, which are resolved
// to full paths so that they can be compared with the working folder. With SkipIgnored 0,
// skipFolders stays empty and the ignored folders are scanned like others.
ScanOptions ScanOptionsFor(const AppState& state, std::string_view logName, std::string_view reportName) {
    ScanOptions options;
    options.enterDotFolders = !state.SkipDotFolders;
    options.ownFolder = state.WorkFolder;
    options.ownMasks = SnapshotSetMasks();
    options.ownMasks.push_back("*.undo-record");  // the records of undo beside the logs
    options.ownFolderMasks = {"*.undo"};          // what an applied undo moved away
    options.threads = state.ScanThreads;
    options.attributes = state.Attributes != 0;
    if (state.SkipIgnored) options.skipFolders = state.IgnoreFolders;
    // With WorkFolder "C:\Work" and a log resolved to "C:\Work\run.log", cut is 7, the part up to
    // it equals "C:\Work\" and "run.log" is added. A log in "C:\Work\logs\" fails the comparison
    // and stays in the image, since ownNames holds bare names that apply in the working folder
    // alone.
    for (const std::string_view name : {logName, reportName}) {
        if (name.empty()) continue;
        const auto file = platform::fullPath(InWorkFolder(state, name));
        const auto folder = platform::fullPath(state.WorkFolder);
        if (file && folder) {
            const std::size_t cut = file->rfind('\\');
            if (cut != std::string::npos && file->substr(0, cut + 1) == AddBackslash(*folder))
                options.ownNames.push_back(file->substr(cut + 1));
        }
    }
    return options;
}

ListingRules::ListingRules(const ScanOptions& options, std::optional<platform::TextWriter::Pending> pending,
                           std::string_view root)
    : m_enterDotFolders(options.enterDotFolders),
      m_ownNames(options.ownNames),
      m_ownMasks(options.ownMasks),
      m_ownFolderMasks(options.ownFolderMasks),
      m_pending(std::move(pending)),
      m_zone(options.zone ? options.zone : platform::currentTimeZone()),
      m_attributes(options.attributes) {
    // A working folder that cannot be found is on no scanned drive: nothing there to leave out.
    if (!options.ownFolder.empty() && !(m_ownNames.empty() && m_ownMasks.empty() && m_ownFolderMasks.empty()))
        m_ownFolder = platform::identityOf(options.ownFolder);
    // isOwn looks names up by binary search, which needs this order.
    std::sort(m_ownNames.begin(), m_ownNames.end());
    // A folder that is not there now cannot be met in the walk.
    for (const std::string& folder : options.skipFolders)
        if (root.size() == 3 && folder.size() > 3 && platform::upperAscii(folder[0]) == platform::upperAscii(root[0]) &&
            folder.compare(1, 2, root.substr(1)) == 0)
            if (const auto identity = platform::identityOf(folder)) m_skipFolders.push_back(*identity);
}

// Turns the identities found by the constructor into three flags, so that admit compares no folder
// identities per entry. A folder without an identity keeps all three false.
ListingRules::Folder ListingRules::forFolder(const std::optional<platform::FileIdentity>& folder) const {
    Folder rules;
    rules.m_rules = this;
    if (folder) {
        // True only when m_pending holds a value: admit relies on this and dereferences it
        // unchecked.
        rules.m_pendingHere = m_pending && *folder == m_pending->folder;
        rules.m_ownHere = m_ownFolder && *folder == *m_ownFolder;
        rules.m_skipped = std::find(m_skipFolders.begin(), m_skipFolders.end(), *folder) != m_skipFolders.end();
    }
    return rules;
}

bool ListingRules::isOwn(const std::string& name) const {
    if (std::binary_search(m_ownNames.begin(), m_ownNames.end(), name)) return true;
    return std::any_of(m_ownMasks.begin(), m_ownMasks.end(),
                       [&](const std::string& mask) { return platform::matchesMask(name, mask); });
}

// The result points at entry or at scratch, so both must outlive its use.
const ScanEntry* ListingRules::Folder::admit(const ScanEntry& entry, ScanEntry& scratch) const {
    if (entry.isFolder) {
        if (m_ownHere && std::any_of(m_rules->m_ownFolderMasks.begin(), m_rules->m_ownFolderMasks.end(),
                                     [&](const std::string& mask) { return platform::matchesMask(entry.name, mask); }))
            return nullptr;
        // A system folder is left out even when dot-folders are entered; a hidden one depends on
        // that option.
        return entry.system || (entry.hidden && !m_rules->m_enterDotFolders) ? nullptr : &entry;
    }
    const ScanEntry* listed = &entry;
    if (m_pendingHere) {
        // Identity is tested before name, so the file being written is kept even if it already
        // bears the target name. For a target "c.img", the temporary file is listed as "c.img" and
        // a former "c.img" is dropped, so the name appears once.
        if (entry.identity == m_rules->m_pending->file) {
            scratch = entry;
            scratch.name = m_rules->m_pending->targetName;
            listed = &scratch;
        } else if (entry.name == m_rules->m_pending->targetName) {
            return nullptr;  // the file the image replaces
        }
    }
    // Tests the name as listed, so the image being written is judged by its final name, not its
    // temporary one.
    if (m_ownHere && m_rules->isOwn(listed->name)) return nullptr;
    return listed;
}

}  // namespace kavrel
