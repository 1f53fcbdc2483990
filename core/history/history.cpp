#include "core/history/history.h"

#include "core/encryption/ledgerkeys.h"

#include "core/ledger/gbk.h"
#include "core/ledger/recordfile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr std::string_view VERSION_SUFFIX = ".zst";
constexpr std::string_view PENDING_PREFIX = ".pending-";
constexpr std::string_view TEMPORARY_INFIX = ".saving";
constexpr std::size_t KEEP_LAST = 20;
constexpr int KEEP_DAYS = 30;
constexpr int KEEP_MONTHS = 12;
constexpr std::string_view SIDECAR_SUFFIX = ".json";
constexpr std::size_t KEEP_SIDECARS = 30;

struct SidecarName {
    Sidecar sidecar;
    std::string_view prefix;
};
constexpr SidecarName SIDECARS[] = {
    {Sidecar::Plan, "plan-"}, {Sidecar::ImportMemory, "import-"}, {Sidecar::Accounts, "accounts-"}};

std::string_view prefixOf(Sidecar sidecar) {
    for (const SidecarName& name : SIDECARS)
        if (name.sidecar == sidecar)
            return name.prefix;
    return SIDECARS[0].prefix;
}

std::tm localTime(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    return local;
}

// A local time written with strftime's `format`.
std::string timeText(std::time_t when, const char* format) {
    const std::tm t = localTime(when);
    std::array<char, 80> text{};
    return std::string(text.data(), std::strftime(text.data(), text.size(), format, &t));
}

// Six hex digits of this computer's identity, so that two computers sharing a ledger through a
// synced folder never name two versions alike.
const std::string& computerTag() {
    static const std::string tag = [] {
        std::string identity = readFile("/etc/machine-id").bytes;
        if (identity.empty()) {
            std::array<char, 256> host{};
            if (::gethostname(host.data(), host.size() - 1) == 0)
                identity = host.data();
        }
        ContentHash hash;
        hash.add(identity);
        std::array<char, 17> hex{};
        std::snprintf(hex.data(), hex.size(), "%06llx", static_cast<unsigned long long>(hash.value() & 0xFFFFFF));
        return std::string(hex.data());
    }();
    return tag;
}

struct ParsedId {
    std::time_t saved = 0;
    std::uint64_t sequence = 0; // 0 for an id of an earlier release
    int repeat = 1;             // the "-N" of an earlier release's second version in one second
};

template <typename Int> bool digits(std::string_view text, Int& value) {
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

// "YYYYMMDD-HHMMSS-<sequence>-<computer>", or an earlier release's "YYYYMMDD-HHMMSS[-N]".
std::optional<ParsedId> parseId(std::string_view id) {
    if (id.size() < 15 || id[8] != '-')
        return std::nullopt;
    int date = 0, time = 0;
    if (!digits(id.substr(0, 8), date) || !digits(id.substr(9, 6), time))
        return std::nullopt;
    ParsedId parsed;
    std::string_view rest = id.substr(15);
    if (!rest.empty()) {
        if (rest.front() != '-')
            return std::nullopt;
        rest.remove_prefix(1);
        const std::size_t dash = rest.find('-');
        if (dash == std::string_view::npos) {
            if (!digits(rest, parsed.repeat))
                return std::nullopt;
        } else if (!digits(rest.substr(0, dash), parsed.sequence) || parsed.sequence == 0 || dash + 1 == rest.size() ||
                   rest.find_first_not_of("0123456789abcdef", dash + 1) != std::string_view::npos) {
            return std::nullopt;
        }
    }
    std::tm t{};
    t.tm_year = date / 10000 - 1900;
    t.tm_mon = date / 100 % 100 - 1;
    t.tm_mday = date % 100;
    t.tm_hour = time / 10000;
    t.tm_min = time / 100 % 100;
    t.tm_sec = time % 100;
    t.tm_isdst = -1;
    parsed.saved = std::mktime(&t);
    return parsed;
}

struct PendingName {
    std::string id;
    VersionReason reason = VersionReason::Save;
};

// ".pending-<id>[.<reason>]"
std::optional<PendingName> parsePending(std::string_view name) {
    // A pending version's bytes are written through a temporary name and linked under their own
    // only once whole: a temporary one is never taken as a version.
    if (!name.starts_with(PENDING_PREFIX) || name.find(TEMPORARY_INFIX) != std::string_view::npos)
        return std::nullopt;
    name.remove_prefix(PENDING_PREFIX.size());
    PendingName pending;
    const std::size_t dot = name.find('.');
    pending.id = std::string(name.substr(0, dot));
    if (dot != std::string_view::npos)
        pending.reason = reasonFromCode(name.substr(dot + 1)).value_or(VersionReason::Save);
    return pending;
}

std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(directory.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

bool isVersionName(std::string_view name) {
    return name.ends_with(VERSION_SUFFIX) && !name.starts_with('.') &&
           parseId(name.substr(0, name.size() - VERSION_SUFFIX.size()));
}

// The id of a version's name "<prefix>-<id>.json" of the sidecar, or of any sidecar.
std::optional<std::string_view> sidecarVersionId(std::string_view name, std::optional<Sidecar> sidecar = {}) {
    for (const SidecarName& entry : SIDECARS) {
        if ((sidecar && entry.sidecar != *sidecar) || !name.starts_with(entry.prefix) ||
            !name.ends_with(SIDECAR_SUFFIX) || name.size() < entry.prefix.size() + SIDECAR_SUFFIX.size())
            continue;
        const std::string_view id =
            name.substr(entry.prefix.size(), name.size() - entry.prefix.size() - SIDECAR_SUFFIX.size());
        if (parseId(id))
            return id;
    }
    return std::nullopt;
}

// The next number in the order of saving: after every version and pending version of the folder.
std::uint64_t nextSequence(const std::vector<std::string>& names) {
    std::uint64_t last = 0;
    for (const std::string& name : names) {
        std::string id;
        if (const auto pending = parsePending(name))
            id = pending->id;
        else if (isVersionName(name))
            id = name.substr(0, name.size() - VERSION_SUFFIX.size());
        else if (const auto sidecar = sidecarVersionId(name))
            id = *sidecar;
        else
            continue;
        if (const auto parsed = parseId(id))
            last = std::max(last, parsed->sequence);
    }
    return last + 1;
}

std::string makeId(std::time_t now, std::uint64_t sequence) {
    return timeText(now, "%Y%m%d-%H%M%S") + "-" + std::to_string(sequence) + "-" + computerTag();
}

// The record count of a record file kept for `recordFile`, from its first bytes.
std::optional<std::int64_t> recordCount(const std::string& path, const std::string& recordFile) {
    KeptSource source(path, recordFile, FileSource::Open::OwnFileOnly);
    std::string head(64 * 1024, '\0');
    std::size_t read = 0;
    while (read < head.size()) {
        const std::size_t more = source.bytes().read(head.data() + read, head.size() - read);
        if (more == 0)
            break;
        read += more;
    }
    head.resize(read);
    StoredHeader header;
    std::int64_t count = 0;
    if (!readStoredCount(head, header, count).ok())
        return std::nullopt;
    return count;
}

bool ownRegularFile(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_uid == ::geteuid(); }

// The history's folders, "history" and "history/<name>" beside the ledger, opened from the
// ledger's folder down without following a link, each checked to be a folder of this user: a link
// planted at either never leads a version, a pruning or a deletion elsewhere. Made where missing
// when `create`. 0 when both are there and sound; ENOENT when one is missing; ELOOP for a link or
// anything but the user's own folder; else why it could not be opened.
int checkHistoryFolders(const std::string& recordFile, bool create) {
    const std::string target = linkTarget(recordFile);
    std::string name = target.substr(target.rfind('/') + 1);
    if (name.ends_with(".rec"))
        name.resize(name.size() - 4);
    int fd = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    for (const std::string& step : {std::string("history"), name}) {
        int next = ::openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create && ::mkdirat(fd, step.c_str(), 0700) == 0)
            next = ::openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int error = next < 0 ? errno : 0;
        struct stat named {};
        if (error == ENOTDIR && ::fstatat(fd, step.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(named.st_mode))
            error = ELOOP;
        ::close(fd);
        if (error != 0)
            return error;
        struct stat info {};
        if (::fstat(next, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
            ::close(next);
            return ELOOP;
        }
        fd = next;
    }
    ::close(fd);
    return 0;
}

// Writes the bytes of `sourcePath` as the version `id`; nothing when they equal the newest
// version's. The caller holds the folder's lock.
bool writeOneVersion(const std::string& recordFile, const std::string& directory, const std::string& sourcePath,
                     const std::string& id, VersionInfo info, const std::optional<VersionInfo>& newest,
                     HistoryProblem& problem, FileOps& ops) {
    KeptSource source(sourcePath, recordFile, FileSource::Open::OwnFileOnly);
    if (source.status() != FileRead::Status::Ok || source.problem() != SealProblem::None) {
        problem = {directory, source.status() == FileRead::Status::Missing ? ENOENT : EIO};
        return false;
    }
    info.records = recordCount(sourcePath, recordFile);
    // A name nothing stands at yet, not even a link: nothing planted there is replaced or followed.
    AtomicFile file(directory + id + std::string(VERSION_SUFFIX), ops, AtomicFile::Mode::CreateNew);
    KeptSink out(recordFile, [&file](std::string_view bytes) { return file.write(bytes); });
    const bool written = file.open() && writeVersionFile(source.bytes(), out.sink(), info);
    // Finished in any case: the file's error is read once nothing writes to it any more.
    if (!out.finish() || !written) {
        problem = {directory, file.error() != 0 ? file.error() : EIO};
        return false;
    }
    if (newest && newest->contentSize == info.contentSize && newest->contentHash == info.contentHash)
        return true; // the same bytes as the newest version: it already holds them
    if (!file.commit() && !file.existed()) {
        problem = {directory, file.error()};
        return false;
    }
    return true;
}

std::optional<VersionInfo> newestVersion(const std::vector<HistoryVersion>& versions) {
    for (const HistoryVersion& version : versions)
        if (version.problem.empty() && version.info.contentHash != 0)
            return version.info;
    return std::nullopt;
}

void prune(const std::string& recordFile) {
    const HistoryListing listing = listVersions(recordFile);
    std::vector<VersionAge> ages;
    for (const HistoryVersion& version : listing.versions)
        ages.push_back({version.info.sequence, version.info.saved});
    const std::vector<bool> keep = versionsToKeep(ages);
    for (std::size_t i = 0; i < listing.versions.size(); ++i)
        if (!keep[i])
            ::unlink(listing.versions[i].path.c_str());
}

bool linkUnsupported(int error) {
    return error == EPERM || error == EXDEV || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP;
}

// What a version file says of itself; an encrypted one's description is read from its first
// chunk, opened with the ledger's key.
VersionHead describeVersion(const FileSource& file, const std::string& recordFile) {
    // A plain version reads only its small frames; an encrypted one its first chunk.
    char magic[8] = {};
    if (file.readAt(0, magic, sizeof magic) != static_cast<std::int64_t>(sizeof magic) ||
        !isSealed(std::string_view(magic, sizeof magic)))
        return readVersionHead(file, file.size());
    std::string start(std::min<std::size_t>(file.size(), sealedHeaderSize() + SEALED_CHUNK + 17), '\0');
    if (file.readAt(0, start.data(), start.size()) != static_cast<std::int64_t>(start.size()))
        start.clear(); // opened below as cut short
    VersionHead head;
    const std::shared_ptr<const LedgerKey> key = heldLedgerKey(recordFile);
    const Opened opened = key ? openSealed(start, *key, 8 + 4096) : Opened{SealProblem::Locked, {}};
    if (!opened.ok()) {
        head.problem = sealProblemText(opened.problem);
        return head;
    }
    return readVersionHead(BufferSource(opened.bytes), opened.bytes.size(), false);
}

// A pending version of an encrypted ledger whose key this program does not hold.
bool waitsForKey(const std::string& path, const std::string& recordFile) {
    const FileSource file(path, FileSource::Open::OwnFileOnly);
    char first[8] = {};
    return file.readAt(0, first, sizeof first) == static_cast<std::int64_t>(sizeof first) &&
           isSealed(std::string_view(first, sizeof first)) && !heldLedgerKey(recordFile);
}

// Reads a version through `sink` after checking that it is the user's own regular file.
std::string decodeVersion(const HistoryVersion& version, const std::function<bool(std::string_view)>& sink,
                          bool& unreadable) {
    unreadable = false;
    KeptSource file(version.path, version.recordFile, FileSource::Open::OwnFileOnly);
    if (file.status() == FileRead::Status::NotAFile)
        return gbkText("不是本用户的普通文件");
    if (file.status() != FileRead::Status::Ok) {
        unreadable = true;
        return gbkText("无法读取");
    }
    if (file.problem() != SealProblem::None)
        return sealProblemText(file.problem());
    // Read again rather than taken from the list: the file may have changed since. An encrypted
    // version is checked as it is opened.
    if (!file.sealed())
        if (const VersionHead head = readVersionHead(file.bytes(), file.bytes().size()); !head.problem.empty())
            return head.problem;
    std::string problem = decodeVersionFile(file.bytes(), sink, unreadable);
    if (file.problem() != SealProblem::None)
        return sealProblemText(file.problem());
    return problem;
}

struct ErrorName {
    int error;
    const char* text;
};
constexpr ErrorName ERROR_TEXTS[] = {
    {ENOSPC, "磁盘空间不足"},
    {EDQUOT, "超出了磁盘配额"},
    {EROFS, "磁盘只读"},
    {EACCES, "没有写入权限"},
    {EPERM, "没有写入权限"},
    {ENOTDIR, "历史版本目录的位置上是一个文件"},
    {ELOOP, "历史版本目录是一个链接或者不属于本用户，没有保存历史版本"},
    {EEXIST, "历史版本目录的位置上是一个文件"},
    {EIO, "读写出错"},
    {EFBIG, "超出了文件大小限制"},
};

} // namespace

std::string savedText(std::time_t when) { return timeText(when, "%Y-%m-%d %H:%M:%S"); }

std::string historyDirectory(const std::string& recordFile) {
    const std::string target = linkTarget(recordFile);
    std::string name = target.substr(target.rfind('/') + 1);
    if (name.ends_with(".rec"))
        name.resize(name.size() - 4);
    return folderOf(target) + "/history/" + name + "/";
}

std::string historyProblemText(const HistoryProblem& problem) {
    std::string reason;
    for (const ErrorName& name : ERROR_TEXTS)
        if (name.error == problem.error && reason.empty())
            reason = gbkText(name.text);
    if (reason.empty())
        reason = utf8ToGbk(std::strerror(problem.error)).value_or(gbkText("未知错误"));
    return reason + gbkText("（") + utf8ToGbk(problem.folder).value_or(problem.folder) + gbkText("）");
}

HistoryListing listVersions(const std::string& recordFile) {
    HistoryListing listing;
    const std::string directory = historyDirectory(recordFile);
    if (const int error = checkHistoryFolders(recordFile, false); error != 0 && error != ENOENT) {
        listing.readable = false;
        listing.error = error;
        return listing;
    }
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) {
        if (errno != ENOENT) {
            listing.readable = false;
            listing.error = errno;
        }
        return listing;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (isVersionName(entry->d_name))
            names.emplace_back(entry->d_name);
    ::closedir(dir);

    std::vector<std::pair<int, HistoryVersion>> found; // with the repeat of an earlier release's id
    for (const std::string& name : names) {
        HistoryVersion version;
        version.id = name.substr(0, name.size() - VERSION_SUFFIX.size());
        version.path = directory + name;
        version.recordFile = recordFile;
        const ParsedId parsed = *parseId(version.id);
        version.info.saved = parsed.saved;
        version.info.sequence = parsed.sequence;
        FileSource file(version.path, FileSource::Open::OwnFileOnly);
        if (file.status() == FileRead::Status::NotAFile) {
            version.problem = gbkText("不是本用户的普通文件");
        } else if (file.status() != FileRead::Status::Ok) {
            version.problem = gbkText("无法读取");
        } else {
            version.size = file.size();
            const VersionHead head = describeVersion(file, recordFile);
            if (head.described)
                version.info = head.info;
            version.problem = head.problem;
            if (!head.described && head.problem.empty()) {
                // An earlier release's version says nothing of itself: its first bytes say how
                // many records it holds.
                std::string first;
                bool unreadable = false;
                version.problem = decodeVersionFile(
                    file,
                    [&](std::string_view chunk) {
                        first.append(chunk);
                        return first.size() < 64 * 1024;
                    },
                    unreadable);
                StoredHeader header;
                std::int64_t count = 0;
                if (version.problem.empty() && readStoredCount(first, header, count).ok())
                    version.info.records = count;
                else if (version.problem.empty())
                    version.problem = gbkText("不是记录文件");
            }
        }
        found.emplace_back(parsed.repeat, std::move(version));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        const VersionInfo &x = a.second.info, &y = b.second.info;
        if (x.sequence != y.sequence)
            return x.sequence > y.sequence;
        if (x.saved != y.saved)
            return x.saved > y.saved;
        return a.first != b.first ? a.first > b.first : a.second.id > b.second.id;
    });
    for (auto& [repeat, version] : found)
        listing.versions.push_back(std::move(version));
    return listing;
}

VersionContents readVersion(const HistoryVersion& version) {
    VersionContents contents;
    bool unreadable = false;
    contents.problem = decodeVersion(
        version,
        [&](std::string_view chunk) {
            contents.bytes.append(chunk);
            return true;
        },
        unreadable);
    if (!contents.problem.empty()) {
        contents.status = unreadable ? VersionContents::Status::Unreadable : VersionContents::Status::Damaged;
        contents.bytes.clear();
    }
    return contents;
}

std::string streamVersion(const HistoryVersion& version, const std::function<bool(std::string_view)>& sink) {
    bool unreadable = false, refused = false;
    std::string problem = decodeVersion(
        version,
        [&](std::string_view chunk) {
            refused = !sink(chunk);
            return !refused;
        },
        unreadable);
    return refused ? gbkText("无法写入") : problem;
}

std::string checkVersion(const HistoryVersion& version) {
    bool unreadable = false;
    return decodeVersion(
        version, [](std::string_view) { return true; }, unreadable);
}

std::optional<StoredHeader> versionHeader(const HistoryVersion& version) {
    std::string first;
    bool unreadable = false;
    StoredHeader header;
    bool read = false;
    decodeVersion(
        version,
        [&](std::string_view chunk) {
            first.append(chunk);
            read = readStoredHeader(first, header).ok();
            return !read && first.size() < 64 * 1024;
        },
        unreadable);
    return read ? std::optional(header) : std::nullopt;
}

std::vector<bool> versionsToKeep(const std::vector<VersionAge>& versions) {
    std::vector<std::size_t> newestFirst(versions.size());
    for (std::size_t i = 0; i < versions.size(); ++i)
        newestFirst[i] = i;
    std::stable_sort(newestFirst.begin(), newestFirst.end(), [&](std::size_t a, std::size_t b) {
        const VersionAge &x = versions[a], &y = versions[b];
        return x.sequence != y.sequence ? x.sequence > y.sequence : x.saved > y.saved;
    });
    // The days and months that have versions, met in the order of saving from the newest: what a
    // clock says of today never enters, so no clock makes a save prune more.
    std::vector<bool> keep(versions.size(), false);
    std::set<long> days, months;
    for (std::size_t rank = 0; rank < newestFirst.size(); ++rank) {
        const std::size_t i = newestFirst[rank];
        const std::tm t = localTime(versions[i].saved);
        const long month = (t.tm_year + 1900L) * 12 + t.tm_mon, day = month * 32 + t.tm_mday;
        const bool newestOfDay = days.size() < KEEP_DAYS && days.insert(day).second;
        const bool newestOfMonth = months.size() < KEEP_MONTHS && months.insert(month).second;
        keep[i] = rank < KEEP_LAST || newestOfDay || newestOfMonth;
    }
    return keep;
}

namespace {

// The history's folder, made where it is missing; false, with the problem, where it cannot be or
// is not a folder of its own (a link: no version is kept through it).
bool historyFolder(const std::string& recordFile, std::string& directory, HistoryProblem& problem) {
    directory = historyDirectory(recordFile);
    const int error = checkHistoryFolders(recordFile, true);
    if (error == 0)
        return true;
    problem = {directory, error};
    return false;
}

std::string pendingName(const std::string& directory, std::time_t now, std::uint64_t sequence, VersionReason reason) {
    const std::string suffix = reason == VersionReason::Save ? "" : "." + std::string(reasonCode(reason));
    return directory + std::string(PENDING_PREFIX) + makeId(now, sequence) + suffix;
}

} // namespace

namespace {

// Writes a new pending version of `recordFile`'s history through `write`, sealed as the ledger's
// files are, under the next free number.
bool keepPendingWritten(const std::string& recordFile, VersionReason reason, std::time_t now, HistoryProblem& problem,
                        const std::function<bool(const ByteSink& sink)>& write) {
    std::string directory;
    if (!historyFolder(recordFile, directory, problem))
        return false;
    for (std::uint64_t sequence = nextSequence(namesIn(directory));; ++sequence) {
        AtomicFile file(pendingName(directory, now, sequence, reason), systemFileOps(), AtomicFile::Mode::CreateNew);
        if (!file.open()) {
            problem = {directory, file.error() != 0 ? file.error() : EIO};
            return false;
        }
        KeptSink sealed(recordFile, [&file](std::string_view chunk) { return file.write(chunk); });
        if (write(sealed.sink()) && sealed.finish() && file.commit())
            return true;
        if (!file.existed()) {
            problem = {directory, file.error() != 0 ? file.error() : EIO};
            return false;
        }
    }
}

} // namespace

bool keepPendingBytes(const std::string& recordFile, std::string_view bytes, VersionReason reason, std::time_t now,
                      HistoryProblem& problem) {
    return keepPendingWritten(recordFile, reason, now, problem, [bytes](const ByteSink& sink) { return sink(bytes); });
}

bool keepPendingLedger(const Ledger& ledger, VersionReason reason, std::time_t now, HistoryProblem& problem) {
    return keepPendingWritten(ledger.recordFilePath, reason, now, problem,
                              [&ledger](const ByteSink& sink) { return serializeLedger(ledger, sink, 2.0); });
}

bool keepPendingVersion(const std::string& recordFile, const std::string& bytesFile, VersionReason reason,
                        std::time_t now, HistoryProblem& problem, FileOps& ops) {
    std::string directory;
    if (!historyFolder(recordFile, directory, problem))
        return false;
    for (std::uint64_t sequence = nextSequence(namesIn(directory));; ++sequence) {
        const std::string id = makeId(now, sequence);
        if (ops.link(bytesFile.c_str(), pendingName(directory, now, sequence, reason).c_str()) == 0)
            return true;
        if (errno == EEXIST)
            continue; // another save of this second took the number
        if (!linkUnsupported(errno)) {
            problem = {directory, errno};
            return false;
        }
        // A file system without links: the version is written at once instead.
        FolderLock lock(directory, 10'000);
        const HistoryListing listing = listVersions(recordFile);
        VersionInfo info;
        info.saved = now;
        info.sequence = sequence;
        info.reason = reason;
        return writeOneVersion(recordFile, directory, bytesFile, id, info, newestVersion(listing.versions), problem,
                               ops);
    }
}

bool completePendingVersions(const std::string& recordFile, std::time_t now, HistoryProblem& problem, int waitMs,
                             FileOps& ops) {
    const std::string directory = historyDirectory(recordFile);
    if (const int error = checkHistoryFolders(recordFile, false); error != 0) {
        if (error == ENOENT)
            return true; // nothing waits
        problem = {directory, error};
        return false;
    }
    const FolderLock lock(directory, waitMs);
    if (lock.status() == FolderLock::Status::Busy)
        return true; // another program is at it
    std::vector<std::string> names = namesIn(directory);
    // A temporary file here is a killed writer's once nobody holds its lock.
    for (const std::string& name : names)
        if (name.find(TEMPORARY_INFIX) != std::string::npos)
            removeLeftoverTemporary(directory + name);
    struct Pending {
        std::string name;
        PendingName parsed;
        ParsedId id;
    };
    std::vector<Pending> pending;
    for (const std::string& name : names)
        if (const auto parsed = parsePending(name))
            pending.push_back({name, *parsed, parseId(parsed->id).value_or(ParsedId{now, 0, 1})});
    std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
        return a.id.sequence != b.id.sequence ? a.id.sequence < b.id.sequence : a.id.saved < b.id.saved;
    });
    if (pending.empty())
        return true;
    std::uint64_t fresh = nextSequence(names);
    std::optional<VersionInfo> newest = newestVersion(listVersions(recordFile).versions);
    struct stat ledger {};
    const std::uint64_t ledgerSize =
        ::stat(recordFile.c_str(), &ledger) == 0 ? static_cast<std::uint64_t>(ledger.st_size) : 0;
    for (const Pending& waiting : pending) {
        const std::string path = directory + waiting.name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        if (!ownRegularFile(info)) {
            ::unlink(path.c_str()); // planted, not made by a save: never read, removed as itself
            continue;
        }
        // Room for a save of the ledger and for the version (which packs to a fifth of its bytes,
        // a half leaves a margin); otherwise the version waits for a disk with room.
        if (const std::optional<std::uint64_t> free = ops.freeSpace(directory.c_str());
            free && *free < ledgerSize + static_cast<std::uint64_t>(info.st_size) / 2)
            break;
        // A pending link of an earlier release has no number in the order of saving yet.
        const std::uint64_t sequence = waiting.id.sequence != 0 ? waiting.id.sequence : fresh++;
        const std::string id = waiting.id.sequence != 0 ? waiting.parsed.id : makeId(waiting.id.saved, sequence);
        VersionInfo version;
        version.saved = waiting.id.saved;
        version.sequence = sequence;
        version.reason = waiting.parsed.reason;
        if (waitsForKey(path, recordFile))
            continue; // an encrypted ledger's version waits for a program that has its key
        if (!writeOneVersion(recordFile, directory, path, id, version, newest, problem, ops))
            return false; // the link stays for the next attempt
        ops.unlink(path.c_str());
        newest = newestVersion(listVersions(recordFile).versions);
    }
    prune(recordFile);
    return true;
}

bool addVersion(const std::string& recordFile, const std::string& source, VersionReason reason, std::time_t now,
                HistoryProblem& problem) {
    return keepPendingVersion(recordFile, source, reason, now, problem) &&
           completePendingVersions(recordFile, now, problem, 10'000);
}

std::vector<SidecarVersion> sidecarVersions(const std::string& recordFile, Sidecar sidecar) {
    const std::string directory = historyDirectory(recordFile);
    std::vector<std::pair<std::uint64_t, SidecarVersion>> found;
    for (const std::string& name : namesIn(directory))
        if (const auto id = sidecarVersionId(name, sidecar)) {
            const auto parsed = parseId(*id);
            found.push_back({parsed->sequence, {directory + name, parsed->saved}});
        }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<SidecarVersion> versions;
    for (auto& [sequence, version] : found)
        versions.push_back(std::move(version));
    return versions;
}

bool keepSidecarVersion(const std::string& recordFile, Sidecar sidecar, std::string_view bytes, std::time_t now,
                        HistoryProblem& problem) {
    std::string directory;
    if (!historyFolder(recordFile, directory, problem))
        return false;
    std::vector<SidecarVersion> kept = sidecarVersions(recordFile, sidecar);
    if (!kept.empty()) {
        const FileRead newest = readKeptFile(kept.front().path, recordFile);
        if (newest.status == FileRead::Status::Ok && newest.bytes == bytes)
            return true;
    }
    const std::string stored = storedForLedger(recordFile, bytes);
    for (std::uint64_t sequence = nextSequence(namesIn(directory));; ++sequence) {
        const std::string path =
            directory + std::string(prefixOf(sidecar)) + makeId(now, sequence) + std::string(SIDECAR_SUFFIX);
        const CreateFileResult created = createFileExclusively(path, stored);
        if (created == CreateFileResult::Exists)
            continue;
        if (created == CreateFileResult::Failed) {
            problem = {directory, errno != 0 ? errno : EIO};
            return false;
        }
        kept.insert(kept.begin(), {path, now});
        break;
    }
    for (std::size_t i = KEEP_SIDECARS; i < kept.size(); ++i)
        ::unlink(kept[i].path.c_str());
    return true;
}

std::vector<std::string> historyFiles(const std::string& recordFile) {
    std::vector<std::string> files;
    if (checkHistoryFolders(recordFile, false) != 0)
        return files;
    const std::string directory = historyDirectory(recordFile);
    for (const std::string& name : namesIn(directory))
        if (isVersionName(name) || sidecarVersionId(name))
            files.push_back(directory + name);
    return files;
}

bool removeHistory(const std::string& recordFile) {
    std::string directory = historyDirectory(recordFile);
    directory.pop_back();
    const std::string parent = folderOf(directory);
    struct stat info {};
    if (::lstat(parent.c_str(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode)) // "history" itself a link: nothing behind it is this folder's
        return false;
    if (::lstat(directory.c_str(), &info) != 0)
        return errno == ENOENT;
    if (S_ISLNK(info.st_mode))
        return ::unlink(directory.c_str()) == 0; // the link goes, what it points to stays
    if (checkHistoryFolders(recordFile, false) != 0)
        return false;
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    std::vector<std::string> made;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (isVersionName(name) || parsePending(name) || sidecarVersionId(name) ||
            name.find(TEMPORARY_INFIX) != std::string_view::npos)
            made.emplace_back(name);
    }
    for (const std::string& name : made) {
        struct stat entry {};
        // Regular files and links, each removed as itself; a folder or anything else stays.
        if (::fstatat(fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISREG(entry.st_mode) || S_ISLNK(entry.st_mode)))
            ::unlinkat(fd, name.c_str(), 0);
    }
    ::closedir(dir); // closes fd
    return ::rmdir(directory.c_str()) == 0;
}

HistoryKeeper::HistoryKeeper(Clock clock) : m_clock(std::move(clock)) {}

HistoryKeeper::~HistoryKeeper() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_held = false;
    }
    m_changed.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

std::time_t HistoryKeeper::now() const { return m_clock ? m_clock() : std::time(nullptr); }

void HistoryKeeper::setProblemHandler(ProblemHandler handler) {
    const std::lock_guard lock(m_mutex);
    m_onProblem = std::move(handler);
}

void HistoryKeeper::report(const HistoryProblem& problem) {
    ProblemHandler handler;
    {
        const std::lock_guard lock(m_mutex);
        handler = m_onProblem;
    }
    if (handler)
        handler(problem);
}

void HistoryKeeper::queue(const std::string& recordFile) {
    {
        const std::lock_guard lock(m_mutex);
        if (std::find(m_jobs.begin(), m_jobs.end(), recordFile) == m_jobs.end())
            m_jobs.push_back(recordFile);
        if (!m_worker.joinable())
            m_worker = std::thread(&HistoryKeeper::work, this);
    }
    m_changed.notify_all();
}

void HistoryKeeper::finish() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return (m_jobs.empty() || m_held) && !m_busy; });
}

void HistoryKeeper::hold(bool held) {
    {
        const std::lock_guard lock(m_mutex);
        m_held = held;
    }
    m_changed.notify_all();
}

std::uint64_t HistoryKeeper::yieldSpace(const std::string& recordFile) {
    {
        std::unique_lock lock(m_mutex);
        m_jobs.erase(std::remove(m_jobs.begin(), m_jobs.end(), recordFile), m_jobs.end());
        m_changed.wait(lock, [this] { return !m_busy; }); // the version being written is written
    }
    const std::string directory = historyDirectory(recordFile);
    const FolderLock lock(directory, 10'000);
    const HistoryListing listing = listVersions(recordFile);
    std::vector<VersionAge> ages;
    for (const HistoryVersion& version : listing.versions)
        ages.push_back({version.info.sequence, version.info.saved});
    const std::vector<bool> keep = versionsToKeep(ages);
    std::set<std::pair<std::uint64_t, std::uint64_t>> held; // contents the newer versions hold
    std::uint64_t freed = 0;
    for (std::size_t i = 0; i < listing.versions.size(); ++i) { // newest first
        const HistoryVersion& version = listing.versions[i];
        const bool whole = version.problem.empty() && version.info.contentHash != 0;
        const bool twice = whole && !held.insert({version.info.contentSize, version.info.contentHash}).second;
        if ((!keep[i] || twice) && ::unlink(version.path.c_str()) == 0)
            freed += version.size;
    }
    return freed;
}

void HistoryKeeper::work() {
    // Behind everything else the program does, for the processor and the disk: a save going on
    // beside the worker does not wait for it.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    constexpr int IOPRIO_CLASS_IDLE = 3, IOPRIO_CLASS_SHIFT = 13, IOPRIO_WHO_PROCESS = 1;
    ::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, ::gettid(), IOPRIO_CLASS_IDLE << IOPRIO_CLASS_SHIFT);
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return m_stopping || (!m_held && !m_jobs.empty()); });
        if (m_jobs.empty())
            return; // stopping, and nothing left to write
        const std::string recordFile = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        HistoryProblem problem;
        // Another program working in the folder writes what waits there itself.
        if (!completePendingVersions(recordFile, now(), problem, 60'000))
            report(problem);
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}
