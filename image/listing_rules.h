// SPDX-License-Identifier: GPL-3.0-or-later
// What a folder's section lists: the rules the scanner applies to each entry of each folder, in
// whatever order and on whatever thread the folders are listed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/text_file.h"
#include "platform/time_zone.h"

namespace kavrel {

struct AppState;

struct ScanOptions {
    // False: a hidden folder (a name beginning with "." on Linux) is neither listed nor entered.
    bool enterDotFolders = true;
    // Files left out of the image: Kavrel's own files in its working folder. ownFolder is an
    // absolute Windows-form folder (empty for none); in it, the files named exactly as one of
    // ownNames, or matching one of ownMasks (wildcards, letter case ignored), are left out.
    std::string ownFolder;
    std::vector<std::string> ownNames;
    std::vector<std::string> ownMasks;
    // Folders of the working folder that are Kavrel's own (what an undo moved away), left out
    // with all they hold.
    std::vector<std::string> ownFolderMasks;
    // The threads that list folders; 0: one per core (DefaultScanThreads), 1: the walk on the
    // calling thread alone.
    unsigned threads = 0;
    // The bytes of listings done on other threads that may wait for the writer; 0: a few megabytes.
    std::size_t aheadBytes = 0;
    // The zone the last-write times are written in; null: the one in force (currentTimeZone).
    std::shared_ptr<const platform::TimeZone> zone;
    // True: the record of attributes (image/attribute_record.h) is written beside the image.
    bool attributes = false;
    // Folders (absolute Windows form) that are listed in their parents but neither read nor entered,
    // their sections empty: the ignored folders, with Options/SkipIgnored 1. Those on other drives
    // than the one scanned are passed over.
    std::vector<std::string> skipFolders;
};

// The options a run with this configuration scans with: Options/HiddenFolders and Threads (as the
// state parsed them), the ignored folders as skipFolders with Options/SkipIgnored 1, and every name of
// the snapshot set (SnapshotSetMasks) in the working folder left out, with logName and reportName
// (the log being written and the report written beside it, relative to the working folder or
// absolute) when they stand in that folder.
ScanOptions ScanOptionsFor(const AppState& state, std::string_view logName = {}, std::string_view reportName = {});

class ListingRules {
public:
    // pending: the image being written, which is listed under its own name in place of the file it
    // replaces (as an image written in place would be), unless that name is one of the own files.
    // root: the drive's root folder ("C:\"), whose skipFolders are taken; empty for none.
    ListingRules(const ScanOptions& options, std::optional<platform::TextWriter::Pending> pending,
                 std::string_view root = {});

    // The rules for the entries of one folder. Cheap to make; safe to use on any thread while the
    // ListingRules lives.
    class Folder {
    public:
        // The entry to list: entry itself, or scratch filled with it under another name; null when the
        // entry is left out.
        const platform::ScanEntry* admit(const platform::ScanEntry& entry, platform::ScanEntry& scratch) const;
        // Whether the folder is the working folder.
        bool isOwnFolder() const { return m_ownHere; }
        // Whether the folder is one of ScanOptions::skipFolders: nothing of it is listed.
        bool isSkipped() const { return m_skipped; }

    private:
        friend class ListingRules;
        const ListingRules* m_rules = nullptr;
        bool m_pendingHere = false;  // the image being written stands in this folder
        bool m_ownHere = false;      // this is the working folder
        bool m_skipped = false;      // this is a folder to skip
    };

    // folder: the identity of the folder being listed (nullopt for one that is not open).
    Folder forFolder(const std::optional<platform::FileIdentity>& folder) const;

    // The zone of the image's times.
    const platform::TimeZone& zone() const { return *m_zone; }
    // Whether the listings hold the lines of the record of attributes.
    bool attributes() const { return m_attributes; }

private:
    bool isOwn(const std::string& name) const;

    bool m_enterDotFolders;
    std::optional<platform::FileIdentity> m_ownFolder;
    std::vector<platform::FileIdentity> m_skipFolders;  // found by their identities, as the own folder is
    std::vector<std::string> m_ownNames;
    std::vector<std::string> m_ownMasks;
    std::vector<std::string> m_ownFolderMasks;
    std::optional<platform::TextWriter::Pending> m_pending;
    std::shared_ptr<const platform::TimeZone> m_zone;
    bool m_attributes;
};

}  // namespace kavrel
