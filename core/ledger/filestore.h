#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The thin layer between the program and the disk. Everything above it works on byte buffers;
// the system calls go through FileOps so tests can make any step fail.

class FileOps {
public:
    virtual ~FileOps() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void* data, size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int link(const char* from, const char* to);
    virtual int unlink(const char* path);
    // The bytes free to this user on the file system of `path`; nullopt when it cannot tell.
    virtual std::optional<std::uint64_t> freeSpace(const char* path);
};

FileOps& systemFileOps();

// Receives the bytes of a file being written, a chunk at a time; false stops the writing.
using ByteSink = std::function<bool(std::string_view chunk)>;

struct FileRead {
    // NotAFile: a FIFO, device, directory or socket stands at the path; it is never read, so a
    // reader never waits on one.
    enum class Status { Ok, Missing, NotAFile, Failed };
    Status status = Status::Failed;
    std::string bytes;
};

// Hands out the bytes of a file or buffer in order, for readers that need not hold them whole.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t size() const = 0;
    // Copies up to `max` of the next bytes; 0 at the end or after a read error.
    virtual std::size_t read(char* into, std::size_t max) = 0;
    virtual bool failed() const { return false; }
    // A source that holds all its bytes at hand (a file, a buffer) also hands out any part of
    // them, from any thread and besides read(): up to `max` bytes from `offset` on, 0 at the end,
    // -1 when they cannot be read.
    virtual bool readsAnywhere() const { return false; }
    virtual std::int64_t readAt(std::size_t offset, char* into, std::size_t max) const;
};

class BufferSource final : public ByteSource {
public:
    explicit BufferSource(std::string_view bytes) : m_bytes(bytes) {}
    std::size_t size() const override { return m_bytes.size(); }
    std::size_t read(char* into, std::size_t max) override;
    bool readsAnywhere() const override { return true; }
    std::int64_t readAt(std::size_t offset, char* into, std::size_t max) const override;

private:
    std::string_view m_bytes;
    std::size_t m_read = 0;
};

class FileSource final : public ByteSource {
public:
    // OwnFileOnly: a link at the path is not followed, and only a regular file of the user running
    // the program is read; anything else is NotAFile.
    enum class Open { Any, OwnFileOnly };
    explicit FileSource(const std::string& path, Open rule = Open::Any);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    FileRead::Status status() const { return m_status; }
    std::size_t size() const override { return m_size; }
    std::size_t read(char* into, std::size_t max) override;
    bool failed() const override { return m_status == FileRead::Status::Failed; }
    bool readsAnywhere() const override { return m_status == FileRead::Status::Ok; }
    std::int64_t readAt(std::size_t offset, char* into, std::size_t max) const override;
    int descriptor() const { return m_fd; }

private:
    int m_fd = -1;
    std::size_t m_size = 0;
    FileRead::Status m_status = FileRead::Status::Failed;
};

// A whole file; with OwnFileOnly, only the user's own regular file at the path, never a link.
FileRead readFile(const std::string& path, FileSource::Open rule = FileSource::Open::Any);

// The file a path stands for once symbolic links at its last component are followed (a dangling
// link gives the path it points to); the path itself when it is no link.
std::string linkTarget(const std::string& path);

// A file kept beside a ledger, links followed: its record file's target without ".rec", then
// `suffix` (".plan", ".import").
std::string besideLedger(const std::string& recordFile, std::string_view suffix);

// A small file kept beside a ledger (the plan, the accounts), read whole. Missing where there is
// none; Failed, with why in `error` ("<what> is too large", "<what> cannot be read"), where it is
// larger than `largest` or cannot be read.
FileRead readBesideLedger(const std::string& path, std::size_t largest, const std::string& what, std::string& error);

// The folder a path lies in, without the last '/': "." for a bare name.
std::string folderOf(const std::string& path);

// Removes the temporary files that saves of this file left behind when they were killed. A
// temporary file is locked by its writer for as long as it is written, so one that is still being
// written, by this program or another, stays.
void removeLeftoverTemporaries(const std::string& path);
// The same for a record file and every file kept beside it (its plan, import memory, accounts).
void removeLeftoversOfLedger(const std::string& recordFile);
// The same for one temporary file: removed when nobody holds it. False when it stays.
bool removeLeftoverTemporary(const std::string& leftover);

// Writes a file whole through a temporary file in the same directory that is flushed and then
// put in place, so a failure at any step leaves the previous file whole. Without a commit the
// temporary file is removed and the old file stays.
//
// Each write has a temporary file of its own ("<file>.saving-XXXXXX"), created afresh and never
// opened by another writer, so two programs saving one file at once never put each other's
// half-written bytes in place.
//
// Replace: the new file replaces the one at the path; a symbolic link there is followed, so the
// file it points to is replaced and the link stays. The new file keeps the old one's mode, or is
// 0600 when there was none.
// CreateNew: the file is put in place only where nothing stands at the path yet, not even a
// dangling link; an existing file is never replaced. The new file is 0600.
class AtomicFile {
public:
    enum class Mode { Replace, CreateNew };

    explicit AtomicFile(const std::string& path, FileOps& ops = systemFileOps(), Mode mode = Mode::Replace);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool open();
    bool write(std::string_view bytes);
    // For a library that writes by file name: the temporary file, created by open().
    const std::string& temporaryPath() const { return m_temporary; }
    // The file replaced: the path with its links followed.
    const std::string& target() const { return m_target; }
    // Flushes the temporary file to the disk, so what was written can be linked elsewhere before
    // it is put in place. commit() does it when it was not done.
    bool flush();
    bool commit();
    // After a failed CreateNew commit: whether something already stood at the path.
    bool existed() const { return m_existed; }
    // Why the last step failed (an errno value), 0 when none did.
    int error() const { return m_error; }

private:
    bool failed();
    void flushDirectory();
    void abandon();

    std::string m_path;   // where the file is put
    std::string m_target; // the file replaced: m_path with its links followed
    std::string m_temporary;
    FileOps& m_ops;
    Mode m_mode;
    int m_fd = -1;
    std::uint64_t m_written = 0;      // bytes written to the temporary file
    std::uint64_t m_handedToDisk = 0; // of which the disk was asked to start writing
    bool m_flushed = false;
    bool m_existed = false;
    int m_error = 0;
};

bool writeFileAtomically(const std::string& path, std::string_view bytes, FileOps& ops = systemFileOps());

enum class CreateFileResult { Created, Exists, Failed };
// Writes a new file whole (mode 0600), never replacing anything already at `path`.
CreateFileResult createFileExclusively(const std::string& path, std::string_view bytes, FileOps& ops = systemFileOps());

// Creates the directory (mode 0700) with any missing parents; an existing directory is fine.
bool ensureDirectory(const std::string& path);

bool fileExists(const std::string& path);

// Serialises the saves of the files of one folder between programs and threads: an exclusive
// lock on the folder itself, so nothing is added beside the files. A second writer waits up to
// `wait` for the first. Where the folder cannot be locked at all (a file system without locks),
// the saves go on unlocked rather than fail.
class FolderLock {
public:
    enum class Status { Held, Busy, Unavailable };
    FolderLock(const std::string& folder, int waitMs);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    Status status() const { return m_status; }

private:
    int m_fd = -1;
    Status m_status = Status::Unavailable;
};

// Which file stands at a path (links followed) and how it was last written: a save that finds
// another identity than it left knows that someone else wrote the file.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;

    bool operator==(const FileIdentity&) const = default;
};
FileIdentity fileIdentity(const std::string& path);

// Called once at start by each program: a file-size limit (ulimit -f) then makes a write fail with
// EFBIG, reported like any other failed write, instead of ending the process in the middle of a save.
void ignoreFileSizeLimitSignal();
