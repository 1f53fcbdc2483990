#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// The copies a sync tool leaves beside a file both computers changed: Syncthing's
// "<name>.sync-conflict-YYYYMMDD-HHMMSS-<device>.rec", Nextcloud's "<name> (conflicted copy
// [<user> ]YYYY-MM-DD HHMMSS).rec" and the older "<name>_conflict-YYYYMMDD-HHMMSS.rec", Seafile's
// "<name> (SFConflict <email> YYYY-MM-DD-HH-MM-SS).rec" and a cloud drive's "<name> (<computer>'s
// conflicted copy YYYY-MM-DD).rec". Each is merged into the ledger or left alone; none is a user.

struct ConflictCopy {
    std::string path;
    std::string tool;        // "Syncthing", "Nextcloud", "Seafile", "云盘"
    bool usable = false;     // the user's own regular file: a link, a FIFO or another's file is never read
    std::time_t written = 0; // its modification time
};

// The conflict copies of a record file in the folder its links lead to, oldest name first; with
// `extension` ".plan" or ".import", those of the file of that name kept beside it. A copy itself
// is never followed: `usable` says whether it may be read.
std::vector<ConflictCopy> conflictCopiesOf(const std::string& recordFile, std::string_view extension = ".rec");

// Whether a file name is a conflict copy of some record file.
bool isConflictCopyName(std::string_view fileName);
