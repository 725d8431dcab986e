// SPDX-License-Identifier: GPL-3.0-or-later
// The look-up of named entries in a disk image: a folder is found by its section's header, a file
// by its line within its folder's section, and only the sections of folders that hold a named
// entry are taken apart.
#include "compare/image_entries.h"

#include <charconv>

#include "compare/checked_image.h"
#include "image/disk_image.h"

namespace kavrel {

bool ParseFileLine(std::string_view line, std::string_view& name, std::uint64_t& length, std::string_view& time) {
    name = FileLineName(line);
    if (name.empty()) return false;
    const std::size_t from = name.size() + 3;  // after the quotes and the blank
    const std::size_t blank = line.find(' ', from);
    if (blank == std::string_view::npos) return false;
    const auto parsed = std::from_chars(line.data() + from, line.data() + blank, length);
    if (parsed.ec != std::errc() || parsed.ptr != line.data() + blank) return false;
    time = line.substr(blank + 1);
    return !time.empty();
}

ImageEntriesResult ReadImageEntries(std::string_view imageName, const std::set<std::string>& paths,
                                    std::map<std::string, ImageEntry>& out) {
    ImageEntriesResult result;
    // The folders whose sections hold a named file.
    std::set<std::string, std::less<>> folders;
    for (const std::string& path : paths)
        if (!path.empty() && path.back() != '\\') folders.insert(path.substr(0, path.rfind('\\') + 1));
    CheckedImage image;
    if (!image.open(imageName)) {
        result.error = "Unable to open the disk image " + std::string(imageName) + ": " + image.error();
        return result;
    }
    bool wanted = false;
    std::string path;
    while (image.read()) {
        if (image.atHeader()) {
            if (paths.count(image.folder())) out[image.folder()].folder = true;
            wanted = folders.count(image.folder()) != 0;
            continue;
        }
        std::string_view name, time;
        std::uint64_t length = 0;
        if (!wanted || !ParseFileLine(image.line(), name, length, time)) continue;
        path.assign(image.folder()).append(name);
        if (!paths.count(path)) continue;
        ImageEntry& entry = out[path];
        entry.length = length;
        entry.lastWrite.assign(time);
    }
    if (!image.damage().empty())
        result.error = "The disk image " + std::string(imageName) + " is damaged: " + image.damage() + ".";
    else if (image.failed())
        result.error = "Unable to read the disk image " + std::string(imageName) + ": " + image.error();
    else
        result.ok = true;
    image.close();
    return result;
}

}  // namespace kavrel
