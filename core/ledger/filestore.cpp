#include "core/ledger/filestore.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

int FileOps::open(const char* path, int flags, mode_t mode) { return ::open(path, flags | O_CLOEXEC, mode); }
ssize_t FileOps::write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int FileOps::fsync(int fd) { return ::fsync(fd); }
int FileOps::close(int fd) { return ::close(fd); }
int FileOps::rename(const char* from, const char* to) { return ::rename(from, to); }
int FileOps::link(const char* from, const char* to) { return ::link(from, to); }
int FileOps::unlink(const char* path) { return ::unlink(path); }
std::optional<std::uint64_t> FileOps::freeSpace(const char* path) {
    struct statvfs info {};
    if (::statvfs(path, &info) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

FileOps& systemFileOps() {
    static FileOps ops;
    return ops;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

constexpr std::string_view TEMPORARY_INFIX = ".saving";

// An empty temporary file younger than this is left alone even when nobody holds it: its writer
// may not have taken its lock yet. A writer holds the lock before it writes a byte.
constexpr int LEFTOVER_AGE_SECONDS = 10;

std::string randomSuffix() {
    static thread_local std::mt19937_64 generator(std::random_device{}() ^ static_cast<std::uint64_t>(::getpid()));
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(6, 'a');
    for (char& c : suffix)
        c = LETTERS[generator() % (sizeof LETTERS - 1)];
    return suffix;
}

int lockWithoutWaiting(int fd) {
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc;
}

bool writeAll(FileOps& ops, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ops.write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

std::size_t BufferSource::read(char* into, std::size_t max) {
    const std::size_t n = std::min(max, m_bytes.size() - m_read);
    m_bytes.copy(into, n, m_read);
    m_read += n;
    return n;
}

std::int64_t ByteSource::readAt(std::size_t, char*, std::size_t) const { return -1; }

std::int64_t BufferSource::readAt(std::size_t offset, char* into, std::size_t max) const {
    if (offset >= m_bytes.size())
        return 0;
    return static_cast<std::int64_t>(m_bytes.copy(into, max, offset));
}

FileSource::FileSource(const std::string& path, Open rule) {
    // Without blocking, so a FIFO or a device at the path cannot hold the reader up; only a
    // regular file is read.
    const int noLinks = rule == Open::OwnFileOnly ? O_NOFOLLOW : 0;
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | noLinks);
    if (m_fd < 0) {
        m_status = errno == ENOENT  ? FileRead::Status::Missing
                   : errno == ELOOP ? FileRead::Status::NotAFile
                                    : FileRead::Status::Failed;
        return;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        return;
    if (!S_ISREG(info.st_mode) || (rule == Open::OwnFileOnly && info.st_uid != ::geteuid())) {
        m_status = FileRead::Status::NotAFile;
        return;
    }
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return;
    m_size = static_cast<std::size_t>(info.st_size);
    m_status = FileRead::Status::Ok;
}

FileSource::~FileSource() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::size_t FileSource::read(char* into, std::size_t max) {
    if (m_status != FileRead::Status::Ok)
        return 0;
    for (;;) {
        const ssize_t n = ::read(m_fd, into, max);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR) {
            m_status = FileRead::Status::Failed;
            return 0;
        }
    }
}

std::int64_t FileSource::readAt(std::size_t offset, char* into, std::size_t max) const {
    if (m_fd < 0) // not m_status, which read() may change on another thread
        return -1;
    for (;;) {
        const ssize_t n = ::pread(m_fd, into, max, static_cast<off_t>(offset));
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return -1;
    }
}

FileRead readFile(const std::string& path, FileSource::Open rule) {
    FileSource source(path, rule);
    FileRead result;
    result.status = source.status();
    if (result.status != FileRead::Status::Ok)
        return result;
    // Sized from the file; a file that grows meanwhile is read on.
    std::size_t used = 0;
    result.bytes.resize(source.size() + 1);
    while (std::size_t n = source.read(result.bytes.data() + used, result.bytes.size() - used)) {
        used += n;
        if (used == result.bytes.size())
            result.bytes.resize(2 * used);
    }
    result.bytes.resize(used);
    if (source.failed()) {
        result.status = FileRead::Status::Failed;
        result.bytes.clear();
    }
    return result;
}

std::string linkTarget(const std::string& path) {
    std::string current = path;
    // As many links as the kernel itself follows before it gives up (ELOOP).
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            return current;
        target.resize(static_cast<std::size_t>(n));
        current = target.front() == '/' ? target : folderOf(current) + "/" + target;
    }
    return current;
}

std::string besideLedger(const std::string& recordFile, std::string_view suffix) {
    std::string target = linkTarget(recordFile);
    if (target.ends_with(".rec"))
        target.resize(target.size() - 4);
    return target.append(suffix);
}

bool removeLeftoverTemporary(const std::string& leftover) {
    const int fd = ::open(leftover.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        struct stat info {}; // a link or other thing planted at such a name goes as itself
        return ::lstat(leftover.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && ::unlink(leftover.c_str()) == 0;
    }
    struct stat opened {
    }, named{};
    const bool removed = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                         (opened.st_size > 0 || opened.st_mtime + LEFTOVER_AGE_SECONDS < std::time(nullptr)) &&
                         lockWithoutWaiting(fd) == 0 && ::lstat(leftover.c_str(), &named) == 0 &&
                         named.st_ino == opened.st_ino && named.st_dev == opened.st_dev &&
                         ::unlink(leftover.c_str()) == 0;
    ::close(fd);
    return removed;
}

void removeLeftoverTemporaries(const std::string& path) {
    const std::string target = linkTarget(path);
    const std::string folder = folderOf(target);
    const std::string prefix = target.substr(target.find_last_of('/') + 1) + std::string(TEMPORARY_INFIX);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // "<file>.saving" of earlier releases, "<file>.saving-XXXXXX" now.
        if (name == prefix ||
            (name.starts_with(prefix) && name.size() > prefix.size() + 1 && name[prefix.size()] == '-'))
            leftovers.emplace_back(folder + "/" + std::string(name));
    }
    ::closedir(dir);
    for (const std::string& leftover : leftovers)
        removeLeftoverTemporary(leftover);
}

FileRead readBesideLedger(const std::string& path, std::size_t largest, const std::string& what, std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) > largest) {
        error = what + " is too large";
        return {};
    }
    FileRead file = readFile(path);
    if (file.status != FileRead::Status::Ok && file.status != FileRead::Status::Missing) {
        error = what + " cannot be read";
        file.status = FileRead::Status::Failed;
    }
    return file;
}

void removeLeftoversOfLedger(const std::string& recordFile) {
    removeLeftoverTemporaries(recordFile);
    for (const std::string_view suffix : {".plan", ".import", ".accounts"})
        removeLeftoverTemporaries(besideLedger(recordFile, suffix));
}

AtomicFile::AtomicFile(const std::string& path, FileOps& ops, Mode mode)
    : m_path(path), m_target(mode == Mode::Replace ? linkTarget(path) : path), m_ops(ops), m_mode(mode) {}

AtomicFile::~AtomicFile() { abandon(); }

bool AtomicFile::failed() {
    m_error = errno != 0 ? errno : EIO;
    return false;
}

bool AtomicFile::open() {
    // A name of its own, made afresh: nothing planted at it is written through, and no other
    // writer ever opens it.
    for (int attempt = 0; m_fd < 0; ++attempt) {
        m_temporary = m_target + std::string(TEMPORARY_INFIX) + "-" + randomSuffix();
        m_fd = m_ops.open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (m_fd < 0 && (errno != EEXIST || attempt == 100))
            return failed();
    }
    m_flushed = false;
    m_written = m_handedToDisk = 0;
    // Held while the file is written, so the removal of leftovers knows it is no leftover.
    lockWithoutWaiting(m_fd);
    // A replaced file keeps its mode. Should the mode not take, the file stays private.
    struct stat old {};
    if (m_mode == Mode::Replace && ::stat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
        ::fchmod(m_fd, old.st_mode & 07777) != 0)
        ::fchmod(m_fd, 0600);
    return true;
}

bool AtomicFile::write(std::string_view bytes) {
    if (m_fd < 0)
        return false;
    if (writeAll(m_ops, m_fd, bytes)) {
        // The disk starts on what was written while the rest is made, so the flush at the end
        // waits for the last stretch only. A hint: where it is not taken, the flush writes all.
        constexpr std::uint64_t STRETCH = 8 << 20;
        m_written += bytes.size();
        if (m_written - m_handedToDisk >= STRETCH) {
            (void)::sync_file_range(m_fd, static_cast<off_t>(m_handedToDisk),
                                    static_cast<off_t>(m_written - m_handedToDisk), SYNC_FILE_RANGE_WRITE);
            m_handedToDisk = m_written;
        }
        return true;
    }
    failed();
    abandon();
    return false;
}

bool AtomicFile::flush() {
    if (m_flushed)
        return true;
    if (m_fd < 0)
        return false;
    if (m_ops.fsync(m_fd) != 0) {
        failed();
        abandon();
        return false;
    }
    return m_flushed = true;
}

// Makes the rename or link itself durable. The new file is already in place, so a file system
// that cannot flush a directory is no reason to report the save as failed.
void AtomicFile::flushDirectory() {
    const int dir = m_ops.open(folderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY, 0);
    if (dir >= 0) {
        m_ops.fsync(dir);
        m_ops.close(dir);
    }
}

bool AtomicFile::commit() {
    m_existed = false;
    if (!flush())
        return false;
    // The file stays open, and locked, until it is in place: no removal of leftovers takes it.
    bool done;
    if (m_mode == Mode::CreateNew) {
        // link() never replaces anything, so an existing name fails with EEXIST.
        done = m_ops.link(m_temporary.c_str(), m_path.c_str()) == 0 || failed();
        m_existed = !done && m_error == EEXIST;
        m_ops.unlink(m_temporary.c_str());
    } else {
        done = m_ops.rename(m_temporary.c_str(), m_target.c_str()) == 0 || failed();
        if (!done)
            m_ops.unlink(m_temporary.c_str());
    }
    m_ops.close(m_fd); // flushed already: what close could still report was reported by fsync
    m_fd = -1;
    m_flushed = false;
    if (done)
        flushDirectory();
    return done;
}

void AtomicFile::abandon() {
    if (m_fd < 0)
        return;
    m_ops.close(m_fd);
    m_ops.unlink(m_temporary.c_str());
    m_fd = -1;
    m_flushed = false;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, FileOps& ops) {
    AtomicFile file(path, ops);
    return file.open() && file.write(bytes) && file.commit();
}

CreateFileResult createFileExclusively(const std::string& path, std::string_view bytes, FileOps& ops) {
    AtomicFile file(path, ops, AtomicFile::Mode::CreateNew);
    if (file.open() && file.write(bytes) && file.commit())
        return CreateFileResult::Created;
    return file.existed() ? CreateFileResult::Exists : CreateFileResult::Failed;
}

bool ensureDirectory(const std::string& path) {
    if (path.empty())
        return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::string parent = folderOf(trimmed);
    if (parent != trimmed && !ensureDirectory(parent))
        return false;
    return ::mkdir(trimmed.c_str(), 0700) == 0 || errno == EEXIST;
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

FolderLock::FolderLock(const std::string& folder, int waitMs) {
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (lockWithoutWaiting(m_fd) != 0) {
        if (errno != EWOULDBLOCK) {
            ::close(m_fd);
            m_fd = -1;
            return; // no locks here: Unavailable
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            m_status = Status::Busy;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_status = Status::Held;
}

FolderLock::~FolderLock() {
    if (m_fd >= 0)
        ::close(m_fd); // and with it the lock
}

FileIdentity fileIdentity(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return {true, info.st_dev, info.st_ino, info.st_size,
            static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec};
}

void ignoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }
