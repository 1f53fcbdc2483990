/*
 * Finds the copies that sync tools leave beside a record file. A name counts when some tail of it
 * is one of the tools' patterns followed by the extension; a small recursive wildcard matcher
 * checks each pattern. conflictCopiesOf takes the folder and stem from linkTarget's result, scans
 * that folder for names starting with the stem, and checks each entry with lstat. The list comes
 * back sorted by path.
 */
#include "core/merge/conflictcopies.h"

#include "core/ledger/filestore.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What each tool writes after the ledger's name, before ".rec", in a small wildcard language:
// '#' one digit, '@' one capital letter or digit, '*' one or more of anything.
struct Pattern {
    const char* tool;
    std::string_view after;
};
constexpr Pattern PATTERNS[] = {
    {"Syncthing", ".sync-conflict-########-######-@@@@@@@"}, {"Nextcloud", " (conflicted copy ####-##-## ######)"},
    {"Nextcloud", " (conflicted copy * ####-##-## ######)"}, {"Nextcloud", "_conflict-########-######"},
    {"Seafile", " (SFConflict * ####-##-##-##-##-##)"},      {"云盘", " (*'s conflicted copy ####-##-##)"},
    {"云盘", " (*'s conflicted copy ####-##-## (*))"},
};

bool matches(std::string_view pattern, std::string_view text) {
    if (pattern.empty())
        return text.empty();
    const char p = pattern.front();
    // '*' takes at least one character and backtracks over every split: "*'s" against "Al's" fails
    // with "A" taken and succeeds with "Al".
    if (p == '*') {
        for (std::size_t taken = 1; taken <= text.size(); ++taken)
            if (matches(pattern.substr(1), text.substr(taken)))
                return true;
        return false;
    }
    if (text.empty())
        return false;
    // The cast keeps isdigit defined for bytes above 127, such as those of GBK names.
    const unsigned char c = static_cast<unsigned char>(text.front());
    const bool same = p == '#'   ? std::isdigit(c) != 0
                      : p == '@' ? std::isdigit(c) != 0 || (c >= 'A' && c <= 'Z')
                                 : static_cast<char>(c) == p;
    return same && matches(pattern.substr(1), text.substr(1));
}

// The tool whose conflict copy `tail` ("<after><extension>") is, or nullptr.
const char* toolOf(std::string_view tail, std::string_view extension = ".rec") {
    if (!tail.ends_with(extension))
        return nullptr;
    // The pattern must then cover the whole remaining tail, because matches succeeds only when
    // both run out together.
    tail.remove_suffix(extension.size());
    for (const Pattern& pattern : PATTERNS)
        if (matches(pattern.after, tail))
            return pattern.tool;
    return nullptr;
}

} // namespace

bool isConflictCopyName(std::string_view fileName) {
    // Starting at 1 means a bare pattern with no ledger name before it never counts.
    for (std::size_t stem = 1; stem < fileName.size(); ++stem)
        if (toolOf(fileName.substr(stem)))
            return true;
    return false;
}

std::vector<ConflictCopy> conflictCopiesOf(const std::string& recordFile, std::string_view extension) {
    const std::string target = linkTarget(recordFile);
    const std::string folder = folderOf(target);
    std::string stem = target.substr(target.find_last_of('/') + 1);
    if (stem.ends_with(".rec"))
        stem.resize(stem.size() - 4);
    std::vector<ConflictCopy> copies;
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened gives an empty list.
    if (!dir)
        return copies;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= stem.size() || !name.starts_with(stem))
            continue;
        const char* tool = toolOf(std::string_view(name).substr(stem.size()), extension);
        const std::string path = folder + "/" + name;
        struct stat info {};
        // lstat reports a link as itself, so S_ISREG is false for it. An entry that lstat cannot
        // read is skipped.
        if (tool && ::lstat(path.c_str(), &info) == 0)
            copies.push_back({path, tool, S_ISREG(info.st_mode) && info.st_uid == ::geteuid(), info.st_mtime});
    }
    ::closedir(dir);
    // readdir's order is unspecified; sorting makes it repeatable.
    std::sort(copies.begin(), copies.end(),
              [](const ConflictCopy& a, const ConflictCopy& b) { return a.path < b.path; });
    return copies;
}
