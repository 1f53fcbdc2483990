#pragma once

#include "core/history/versionfile.h"
#include "core/ledger/filestore.h"
#include "core/ledger/recordfile.h"

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The version history of a record file: every save leaves a compressed copy of what was saved in
// history/<name>/ beside the record file (beside the file a link points to, for a ledger kept
// behind one). A version holds the file's own bytes, so opening it needs the password in force
// when it was saved.
//
// A save links the bytes it wrote into the folder as ".pending-<id>" before it puts them in
// place, so a version exists from the moment the file does; the pending link is turned into
// "<id>.zst" later, by the saving program's worker or by whichever program opens the record file
// next, and removed only once the version is written and flushed. Work in the folder is
// serialised by a lock on it.

// "YYYY-MM-DD HH:MM:SS" of a local time.
std::string savedText(std::time_t when);

// dir(record file, links followed) + "history/" + its name without ".rec" + "/".
std::string historyDirectory(const std::string& recordFile);

struct HistoryVersion {
    std::string id;         // "YYYYMMDD-HHMMSS-<sequence>-<computer>"; earlier releases: "YYYYMMDD-HHMMSS[-N]"
    std::string path;       // the compressed file
    std::uint64_t size = 0; // its bytes on disk
    VersionInfo info;       // when, in which order, how many records, why
    std::string problem;    // why it cannot be restored, as far as a list can tell (GBK); "" else
    std::string recordFile; // whose version it is: an encrypted ledger's versions open with its key
};

struct HistoryListing {
    bool readable = true;                 // false when the folder is there but cannot be read
    int error = 0;                        // why not
    std::vector<HistoryVersion> versions; // newest first
};

// The versions of the record file, from the few bytes each says of itself.
HistoryListing listVersions(const std::string& recordFile);

struct VersionContents {
    enum class Status { Ok, Damaged, Unreadable } status = Status::Ok;
    std::string bytes;   // the record file as it was saved
    std::string problem; // why not, for a damaged or unreadable version (GBK)
    bool ok() const { return status == Status::Ok; }
};
// The whole version, checked.
VersionContents readVersion(const HistoryVersion& version);
// Checks the whole version without keeping it: the problem (GBK), "" when it is whole.
std::string checkVersion(const HistoryVersion& version);
// Hands the record file's bytes of a version to `sink` chunk by chunk, checking them as they go,
// so a version never needs to be held whole: the problem (GBK), "" when it read whole. `sink`
// returning false stops it with "无法写入".
std::string streamVersion(const HistoryVersion& version, const std::function<bool(std::string_view)>& sink);
// The header of the record file a version holds (its first bytes only), to check a password.
std::optional<StoredHeader> versionHeader(const HistoryVersion& version);

struct VersionAge {
    std::uint64_t sequence = 0;
    std::time_t saved = 0;
};
// Which versions stay: the 20 saved last, the newest of each of the last 30 days that have versions
// and the newest of each of the last 12 months that have versions (local time). "Last" and "newest"
// go by the order of saving, and days and months count only where versions were saved, never back
// from today: a clock that is ahead or goes back never prunes what it would not prune on the right
// date.
std::vector<bool> versionsToKeep(const std::vector<VersionAge>& versions);

// What went wrong keeping the history: an errno value and the folder.
struct HistoryProblem {
    std::string folder;
    int error = 0;
};
// As the window says it after "历史版本无法保存：" (GBK).
std::string historyProblemText(const HistoryProblem& problem);

// Links (or, where the file system has no links, writes) the bytes of `bytesFile` into the
// history of `recordFile` as a version to be written, saved at `now`. False, with the problem,
// when nothing could be kept.
bool keepPendingVersion(const std::string& recordFile, const std::string& bytesFile, VersionReason reason,
                        std::time_t now, HistoryProblem& problem, FileOps& ops = systemFileOps());

// The same for bytes that are in no file.
bool keepPendingBytes(const std::string& recordFile, std::string_view bytes, VersionReason reason, std::time_t now,
                      HistoryProblem& problem);
// The same for a ledger's records, this run's kept unwritten, say: written as they are made, so
// a large ledger is never held as bytes.
bool keepPendingLedger(const Ledger& ledger, VersionReason reason, std::time_t now, HistoryProblem& problem);

// Writes the versions waiting in the history of `recordFile`, oldest first, then prunes what the
// retention lets go; removes what a killed writer left there. Waits up to `waitMs` for another
// program working in the folder. False, with the problem, when a version could not be written
// (its pending link then stays). A version is written only while the disk keeps room for a save
// of the ledger beside it: on a disk that cannot hold both, the save comes first and the version
// waits.
bool completePendingVersions(const std::string& recordFile, std::time_t now, HistoryProblem& problem, int waitMs = 2000,
                             FileOps& ops = systemFileOps());

// Adds the file at `source` as a version at once (for a file that is no save: the other
// program's, a conflict copy). False, with the problem, when it could not be kept.
bool addVersion(const std::string& recordFile, const std::string& source, VersionReason reason, std::time_t now,
                HistoryProblem& problem);

// The small files kept beside a ledger (the plan, the import's memory, the accounts) keep their
// states in the ledger's history too, as "<prefix>-<id>.json" in the order of saving; the newest 30
// of each stay.
enum class Sidecar { Plan, ImportMemory, Accounts };
// Keeps `bytes` as the newest version of the file unless they equal it. False, with the problem,
// when they could not be kept.
bool keepSidecarVersion(const std::string& recordFile, Sidecar sidecar, std::string_view bytes, std::time_t now,
                        HistoryProblem& problem);
// The versions of one of those files in the ledger's history, newest first: paths and times saved.
struct SidecarVersion {
    std::string path;
    std::time_t saved = 0;
};
std::vector<SidecarVersion> sidecarVersions(const std::string& recordFile, Sidecar sidecar);

// Every version file of the history, of the record file and of the small files beside it: paths.
// Nothing when the history's folders are not sound.
std::vector<std::string> historyFiles(const std::string& recordFile);

// Removes the record file's history as deleting its user does: only what the history made, in
// a folder that is really one; a link in its place is removed as a link and never followed.
bool removeHistory(const std::string& recordFile);

// Writes the versions the saves of a program hand over on a worker thread, so a save never waits
// for the compression. Destroying the keeper waits for the work in hand.
class HistoryKeeper {
public:
    using Clock = std::function<std::time_t()>;
    using ProblemHandler = std::function<void(const HistoryProblem&)>;

    explicit HistoryKeeper(Clock clock = {});
    ~HistoryKeeper();
    HistoryKeeper(const HistoryKeeper&) = delete;
    HistoryKeeper& operator=(const HistoryKeeper&) = delete;

    std::time_t now() const;
    // Called on the worker's thread (and on the caller's for yieldSpace) when a version could not
    // be kept.
    void setProblemHandler(ProblemHandler handler);

    // Writes whatever waits in the history of the record file.
    void queue(const std::string& recordFile);
    // Waits until everything queued is written.
    void finish();
    // A save found no room: lets the version being written finish, then lets go of what frees
    // space and loses nothing: versions the retention lets go, and a version whose bytes another
    // version holds. A version still waiting is never given up (its bytes may be nowhere else).
    // Returns the bytes freed.
    std::uint64_t yieldSpace(const std::string& recordFile);
    // For tests: while held, the worker takes no work.
    void hold(bool held);

private:
    void work();
    void report(const HistoryProblem& problem);

    Clock m_clock;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_jobs;
    ProblemHandler m_onProblem;
    bool m_busy = false;
    bool m_held = false;
    bool m_stopping = false;
    std::thread m_worker;
};
