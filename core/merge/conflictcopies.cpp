#include "core/merge/conflictcopies.h"

#include "core/ledger/filestore.h"

#include <algorithm>
#include <dirent.h>
#include <regex>
#include <sys/stat.h>

namespace {

struct Pattern {
    const char* tool;
    const char* after; // what the tool writes after the name, before ".rec"
};
constexpr Pattern PATTERNS[] = {
    {"Syncthing", R"(\.sync-conflict-\d{8}-\d{6}-[A-Z0-9]{7})"},
    {"Nextcloud", R"( \(conflicted copy (?:.+ )?\d{4}-\d{2}-\d{2} \d{6}\))"},
    {"Nextcloud", R"(_conflict-\d{8}-\d{6})"},
    {"Seafile", R"( \(SFConflict \S+ \d{4}-\d{2}-\d{2}-\d{2}-\d{2}-\d{2}\))"},
    {"云盘", R"( \(.+'s conflicted copy \d{4}-\d{2}-\d{2}(?: \(\d+\))?\))"},
};

const std::vector<std::regex>& expressions() {
    static const std::vector<std::regex> compiled = [] {
        std::vector<std::regex> made;
        for (const Pattern& pattern : PATTERNS)
            made.emplace_back(std::string("(.+)") + pattern.after + R"(\.rec)");
        return made;
    }();
    return compiled;
}

} // namespace

bool isConflictCopyName(std::string_view fileName) {
    const std::string name(fileName);
    return std::any_of(expressions().begin(), expressions().end(),
                       [&](const std::regex& pattern) { return std::regex_match(name, pattern); });
}

std::vector<ConflictCopy> conflictCopiesOf(const std::string& recordFile) {
    const std::string target = linkTarget(recordFile);
    const std::string folder = folderOf(target);
    std::string stem = target.substr(target.find_last_of('/') + 1);
    if (stem.ends_with(".rec"))
        stem.resize(stem.size() - 4);
    std::vector<ConflictCopy> copies;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return copies;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        std::smatch match;
        for (std::size_t i = 0; i < std::size(PATTERNS); ++i)
            if (std::regex_match(name, match, expressions()[i]) && match[1] == stem) {
                const std::string path = folder + "/" + name;
                struct stat info {};
                if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
                    copies.push_back({path, PATTERNS[i].tool});
                break;
            }
    }
    ::closedir(dir);
    std::sort(copies.begin(), copies.end(),
              [](const ConflictCopy& a, const ConflictCopy& b) { return a.path < b.path; });
    return copies;
}
