// SPDX-License-Identifier: GPL-3.0-or-later
// The merge of an old and a new disk image of one drive into coded change entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compare/entry_details.h"

namespace kavrel {

class IgnoreLists;

// Entries: a two-letter code ("MD", "RD", "NF", "MF", "RF") directly followed by a path.
using ChangeList = std::vector<std::string>;

struct CompareResult {
    bool ok = false;
    std::string error;  // names the image that could not be read
    // The folders that could not be listed into the old and into the new image (the records
    // beside them), ignored folders left out: their contents were not compared.
    std::vector<std::string> unlistedOld, unlistedNew;
    // The folders skipped at one scan only (Options/SkipIgnored, the records beside the images), in
    // the order of the images, none below another: their contents were not compared.
    struct Skipped {
        std::string folder;
        bool atOld = false;  // skipped in the old image; false: in the new one
    };
    std::vector<Skipped> skippedOnce;
};

struct CompareOptions {
    // True: each file of a created folder is reported as added ("NF") after the folder's "MD".
    bool listCreatedContents = false;
    // Kavrel's own files being written (the log and its report): in the folder ownFolder (its path
    // as the images' headers give it), the files named exactly as one of ownNames are left out of
    // both images, so that a former file of the name is neither removed nor changed in the log.
    std::string ownFolder = {};
    std::vector<std::string> ownNames = {};
    // When given: each entry appended gets what the images hold of its sides (and the comparison of
    // the records of attributes adds what they hold).
    EntryDetails* details = nullptr;
};

// Reads both images (names relative to the current folder, or absolute; each must be a file of
// Kavrel's own, platform::isOwnFile, and is refused as one that cannot be opened otherwise, as are
// the records beside them) in one pass and appends an entry for every created and removed folder
// and every added, modified and removed file. An image that the scanner cannot have written (see
// compare/checked_image.h) is refused whole. A folder that could not be listed into either image
// (see image/unlisted_folders.h) yields no added or removed file of its own, and no created or
// removed folder below it: its contents are unknown on one side. So does a folder skipped (see
// image/unlisted_folders.h) in one image and not in the other; one skipped in both has empty sections
// on both sides.
[[nodiscard]] CompareResult CompareTrees(std::string_view oldImageName, std::string_view newImageName,
                                         ChangeList& changes, const IgnoreLists& ignore,
                                         const CompareOptions& options = {});

}  // namespace kavrel
