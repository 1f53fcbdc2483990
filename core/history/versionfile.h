#pragma once

#include "core/ledger/contenthash.h"
#include "core/ledger/filestore.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// One version of a record file on disk: a zstd skippable frame that describes it, the record
// file's bytes as one zstd frame with a checksum, and a skippable frame that marks the end with
// the file's length and a hash of the bytes. A list of versions reads only the two small frames;
// a restore decodes the middle one whole and checks it. Versions of earlier releases are the
// middle frame alone.

// Why a version was written, where that is more than an ordinary save.
enum class VersionReason { Save, BeforeRestore, OtherWriter, BeforeImport, BeforeMerge, Unwritten, ConflictCopy, Merged };

// The name a reason has in files ("" for an ordinary save); nullopt for an unknown name.
std::string_view reasonCode(VersionReason reason);
std::optional<VersionReason> reasonFromCode(std::string_view code);
// As the list of versions shows it (GBK): "恢复前", "其他程序写入的文件" ...; "" for a save.
std::string reasonText(VersionReason reason);

struct VersionInfo {
    std::time_t saved = 0;
    std::uint64_t sequence = 0;          // the order of saving: never goes back, whatever the clock does
    std::optional<std::int64_t> records; // as the record file's header announces them
    std::uint64_t contentSize = 0;       // bytes of the record file
    std::uint64_t contentHash = 0;       // of those bytes, from the end mark
    VersionReason reason = VersionReason::Save;
};

// Compresses `source` into `out` as a version described by `info` (its contentSize and
// contentHash are worked out here and set). False when a read, the compressor or a write failed.
bool writeVersionFile(ByteSource& source, const ByteSink& out, VersionInfo& info);

// What a version file says of itself, read from its first and last bytes only. `problem` (GBK)
// says why the file cannot be a whole version (cut short, not a version); a version of an earlier
// release has no description: `described` is false and only the frame's first bytes are read.
struct VersionHead {
    bool described = false;
    VersionInfo info;
    std::string problem;
};
// Without `withEnd` (a version of an encrypted ledger, whose end cannot be read alone), only the
// description is read: the content's hash stays 0.
VersionHead readVersionHead(const ByteSource& file, std::uint64_t fileSize, bool withEnd = true);

// Decodes the record file's bytes of a version file read from its start, checking the frame whole, its
// checksum included, and handing them to `sink` chunk by chunk; `sink` returning false stops the
// decoding without a problem. Decoding stops at the size the frame declares and at the most a
// record file with the number of records in its header can take: anything beyond is damage.
// Returns the problem (GBK), "" when it read whole; `unreadable` tells a read error from damage.
std::string decodeVersionFile(ByteSource& file, const std::function<bool(std::string_view)>& sink, bool& unreadable);

// The most bytes a record file whose header takes `headerBytes` and announces `records` records
// can have, with texts no longer than any the program writes.
std::uint64_t largestRecordFile(std::uint64_t headerBytes, std::int64_t records);
