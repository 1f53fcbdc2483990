/*
 * Writes and reads the files of the history. Each file is a skippable frame of "key=value" lines
 * describing the version, then one zstd data frame of the record file with a checksum, then a
 * skippable end frame holding the file's total size and a hash of the content. writeVersionFile
 * streams a ByteSource through the compressor into a ByteSink. readVersionHead reads the
 * description and, when asked, checks the end frame against the file size. decodeVersionFile
 * streams the content back out, capped by the size that the record file's own header and record
 * count allow.
 */
#include "core/history/versionfile.h"

#include "core/ledger/gbk.h"
#include "core/ledger/recordfile.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int COMPRESSION_LEVEL = 1; // the fastest: the saves it runs beside should not feel it

// zstd leaves the magic numbers 0x184D2A50-5F to frames of the application's own; a decoder
// skips them.
constexpr std::uint32_t HEAD_MAGIC = 0x184D2A5A;
// The end frame carries its 8-byte frame header and 16 bytes of payload: the file's total size,
// then the content hash.
constexpr std::uint32_t END_MAGIC = 0x184D2A5B;
// This is the magic of a zstd data frame, which is how a version with no description is
// recognised.
constexpr std::uint32_t DATA_MAGIC = 0xFD2FB528;
constexpr std::string_view HEAD_FIRST_LINE = "mingzhang version 1\n";
// A description longer than this is taken as not a version, so reading the first 8 + HEAD_LIMIT
// bytes always covers a valid one.
constexpr std::size_t HEAD_LIMIT = 4096;
constexpr std::size_t END_SIZE = 8 + 16;

// What a version must hold at least to say how many records it has: the header of a record file
// with the longest name and password anyone writes lies well inside.
constexpr std::size_t HEADER_WINDOW = 64 * 1024;
// No text the program writes is longer (a text box holds 32,767 characters; mzledger and the import
// take no longer text): a version unpacks only to what its records can take.
constexpr std::uint64_t LONGEST_TEXT = LONGEST_STORED_TEXT;

struct ReasonName {
    VersionReason reason;
    std::string_view code;
    const char* text;
};
// Save has the empty code: writeVersionFile writes no reason line for it, and reasonFromCode("")
// gives Save back.
constexpr ReasonName REASONS[] = {
    {VersionReason::Save, "", ""},
    {VersionReason::BeforeRestore, "restore", "恢复前"},
    {VersionReason::OtherWriter, "other", "其他程序写入的文件"},
    {VersionReason::BeforeImport, "import", "导入前"},
    {VersionReason::BeforeMerge, "merge", "合并前"},
    {VersionReason::Unwritten, "unwritten", "本机未写入的记录"},
    {VersionReason::ConflictCopy, "conflict", "同步冲突副本"},
    {VersionReason::Merged, "merged", "合并结果"},
};

// Values are copied as raw bytes in the machine's byte order; memcpy avoids unaligned access into
// the buffer.
template <typename T> void put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

template <typename T> T get(const char* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// A skippable frame is the magic, a 4-byte payload length and the payload, which lets a zstd
// decoder step over it by that length.
std::string skippableFrame(std::uint32_t magic, std::string_view payload) {
    std::string frame;
    put(frame, magic);
    put(frame, static_cast<std::uint32_t>(payload.size()));
    frame.append(payload);
    return frame;
}

// This loops over partial reads. A read returning 0 or less fails the whole call, so a file
// shorter than offset + size reads as false.
bool readAt(const ByteSource& file, std::uint64_t offset, std::string& into, std::size_t size) {
    into.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t n = file.readAt(static_cast<std::size_t>(offset + done), into.data() + done, size - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The whole text must be the number: "12x", an empty text or a value out of range all fail.
template <typename Int> bool number(std::string_view text, Int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

// The description's lines "key=value"; false for anything else.
bool parseHead(std::string_view payload, VersionInfo& info) {
    // Every line must end in '\n' and contain '='. Unknown keys are skipped, and a known key with
    // a bad value, such as "records=-1", is skipped too. Only saved, sequence and content are
    // required.
    if (!payload.starts_with(HEAD_FIRST_LINE))
        return false;
    payload.remove_prefix(HEAD_FIRST_LINE.size());
    bool saved = false, sequence = false, content = false;
    while (!payload.empty()) {
        const std::size_t end = payload.find('\n');
        if (end == std::string_view::npos)
            return false;
        const std::string_view line = payload.substr(0, end);
        payload.remove_prefix(end + 1);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return false;
        const std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
        long long when = 0;
        std::int64_t records = 0;
        if (key == "saved" && number(value, when)) {
            info.saved = static_cast<std::time_t>(when);
            saved = true;
        } else if (key == "sequence" && number(value, info.sequence)) {
            sequence = true;
        } else if (key == "records" && number(value, records) && records >= 0) {
            info.records = records;
        } else if (key == "content" && number(value, info.contentSize)) {
            content = true;
        } else if (key == "reason") {
            // A reason of a later release reads as an ordinary save.
            info.reason = reasonFromCode(value).value_or(VersionReason::Save);
        }
    }
    return saved && sequence && content;
}

// A checksum mismatch is told apart from any other zstd error.
std::string damageText(std::size_t zstdError) {
    return gbkText(ZSTD_getErrorCode(zstdError) == ZSTD_error_checksum_wrong ? "校验和不符" : "压缩数据有误");
}

// Where the data frame starts in the first bytes of a file: after the skippable frames before it.
std::optional<std::size_t> dataFrameStart(std::string_view first) {
    // This steps over skippable frames by their lengths. For example, a head frame with a 60-byte
    // payload puts the data frame at 68. It returns nullopt for any other magic, for a frame
    // running past the bytes given, or for fewer than 8 bytes left.
    std::size_t at = 0;
    while (first.size() - at >= 8) {
        const auto magic = get<std::uint32_t>(first.data() + at);
        if ((magic & 0xFFFFFFF0U) != 0x184D2A50U)
            return magic == DATA_MAGIC ? std::optional(at) : std::nullopt;
        at += 8 + get<std::uint32_t>(first.data() + at + 4);
        if (at > first.size())
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::string_view reasonCode(VersionReason reason) {
    for (const ReasonName& name : REASONS)
        if (name.reason == reason)
            return name.code;
    return {};
}

std::optional<VersionReason> reasonFromCode(std::string_view code) {
    for (const ReasonName& name : REASONS)
        if (name.code == code)
            return name.reason;
    return std::nullopt;
}

std::string reasonText(VersionReason reason) {
    for (const ReasonName& name : REASONS)
        if (name.reason == reason)
            return gbkText(name.text);
    return {};
}

// A negative count counts as 0, and the result saturates at UINT64_MAX instead of overflowing.
std::uint64_t largestRecordFile(std::uint64_t headerBytes, std::int64_t records) {
    // Per record: id, kind, year, month, day, then five texts of at most LONGEST_TEXT bytes, each
    // stored as a count and 8 letters of 4 bytes per byte.
    constexpr std::uint64_t RECORD = 18 + 5 * (4 + 32 * LONGEST_TEXT);
    const auto count = static_cast<std::uint64_t>(std::max<std::int64_t>(records, 0));
    return count > (UINT64_MAX - headerBytes) / RECORD ? UINT64_MAX : headerBytes + count * RECORD;
}

bool writeVersionFile(ByteSource& source, const ByteSink& file, VersionInfo& info) {
    // The content size is taken before reading and pledged to zstd, so the frame states its size.
    info.contentSize = source.size();
    std::string head(HEAD_FIRST_LINE);
    head += "saved=" + std::to_string(static_cast<long long>(info.saved)) + "\n";
    head += "sequence=" + std::to_string(info.sequence) + "\n";
    if (info.records)
        head += "records=" + std::to_string(*info.records) + "\n";
    head += "content=" + std::to_string(info.contentSize) + "\n";
    if (info.reason != VersionReason::Save)
        head += "reason=" + std::string(reasonCode(info.reason)) + "\n";
    // written counts every byte handed to the sink, so written + END_SIZE is the final file size,
    // which readVersionHead compares with the file's real size.
    std::uint64_t written = 0;
    const auto out = [&](std::string_view bytes) {
        written += bytes.size();
        return file(bytes);
    };
    if (!out(skippableFrame(HEAD_MAGIC, head)))
        return false;

    ZSTD_CCtx* context = ZSTD_createCCtx();
    if (!context)
        return false;
    bool ok = !ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, COMPRESSION_LEVEL)) &&
              !ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1)) &&
              !ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(context, info.contentSize));
    ContentHash hash;
    std::string in(ZSTD_CStreamInSize(), '\0'), compressed(ZSTD_CStreamOutSize(), '\0');
    bool ended = false;
    // Reading continues until a read returns 0, which switches to ZSTD_e_end. A chunk is fed until
    // its input is used up, or, when ending, until compressStream2 reports nothing left, so the
    // frame is flushed whole.
    while (ok && !ended) {
        const std::size_t read = source.read(in.data(), in.size());
        // A failed read stops the loop with ok false, even though the bytes read are hashed first.
        ok = !source.failed();
        hash.add(std::string_view(in.data(), read));
        const ZSTD_EndDirective mode = read == 0 ? ZSTD_e_end : ZSTD_e_continue;
        ZSTD_inBuffer input{in.data(), read, 0};
        bool drained = false;
        while (ok && !drained) {
            ZSTD_outBuffer output{compressed.data(), compressed.size(), 0};
            const std::size_t left = ZSTD_compressStream2(context, &output, &input, mode);
            ok = !ZSTD_isError(left) && out(std::string_view(compressed.data(), output.pos));
            drained = mode == ZSTD_e_end ? left == 0 : input.pos == input.size;
        }
        ended = mode == ZSTD_e_end;
    }
    // The context is freed on every path after it was created, before ok is checked.
    ZSTD_freeCCtx(context);
    if (!ok)
        return false;
    // The hash covers the uncompressed content, the same bytes the frame holds.
    info.contentHash = hash.value();
    std::string end;
    put(end, written + END_SIZE);
    put(end, info.contentHash);
    return out(skippableFrame(END_MAGIC, end));
}

// This reads at most 8 + HEAD_LIMIT bytes. A file that begins with the data magic comes back with
// no problem and described left false.
VersionHead readVersionHead(const ByteSource& fd, std::uint64_t fileSize, bool withEnd) {
    VersionHead head;
    std::string first;
    if (fileSize < 8 ||
        !readAt(fd, 0, first, static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, 8 + HEAD_LIMIT)))) {
        head.problem = gbkText("文件不完整");
        return head;
    }
    const auto magic = get<std::uint32_t>(first.data());
    if (magic == DATA_MAGIC)
        return head; // a version of an earlier release: no description
    const auto length = get<std::uint32_t>(first.data() + 4);
    // A head frame within the limit that runs past the bytes read is a cut-off file, which is told
    // apart from a file that is no version at all.
    if (magic == HEAD_MAGIC && length <= HEAD_LIMIT && 8 + length > first.size()) {
        head.problem = gbkText("文件不完整");
        return head;
    }
    if (magic != HEAD_MAGIC || length > HEAD_LIMIT ||
        !parseHead(std::string_view(first).substr(8, length), head.info)) {
        head.problem = gbkText("不是历史版本");
        return head;
    }
    head.described = true;
    if (!withEnd)
        return head;
    std::string end;
    // The end frame must start after the head frame, carry the end magic and a length of 16, and
    // record exactly fileSize. A file that was cut short or added to fails here.
    if (fileSize < 8 + length + END_SIZE || !readAt(fd, fileSize - END_SIZE, end, END_SIZE) ||
        get<std::uint32_t>(end.data()) != END_MAGIC || get<std::uint32_t>(end.data() + 4) != 16 ||
        get<std::uint64_t>(end.data() + 8) != fileSize) {
        head.problem = gbkText("文件不完整");
        return head;
    }
    head.info.contentHash = get<std::uint64_t>(end.data() + 16);
    return head;
}

// unreadable is set only when memory or reading fails; damaged data sets a problem with unreadable
// false.
std::string decodeVersionFile(ByteSource& file, const std::function<bool(std::string_view)>& sink, bool& unreadable) {
    unreadable = false;
    ZSTD_DCtx* context = ZSTD_createDCtx();
    if (!context) {
        unreadable = true;
        return gbkText("内存不足，无法读取");
    }
    std::string problem;
    std::string in(ZSTD_DStreamInSize(), '\0'), out(ZSTD_DStreamOutSize(), '\0');
    std::size_t hint = 1; // 0 once a whole frame, its checksum included, was read
    std::uint64_t decoded = 0;
    std::uint64_t declared = UINT64_MAX; // what the frame says it holds
    std::uint64_t limit = UINT64_MAX;    // that, or what a record file of its records can take
    std::string header;                  // the first bytes, until the header and count are read
    bool counted = false, stopped = false, first = true;
    while (problem.empty() && !stopped) {
        const std::size_t read = file.read(in.data(), in.size());
        if (file.failed()) {
            unreadable = true;
            problem = gbkText("无法读取");
            break;
        }
        if (read == 0)
            break;
        // Only the first read is searched for the data frame's declared content size, which then
        // caps the output.
        if (first) {
            first = false;
            const std::string_view start(in.data(), read);
            if (const std::optional<std::size_t> at = dataFrameStart(start)) {
                const unsigned long long size = ZSTD_getFrameContentSize(start.data() + *at, start.size() - *at);
                if (size != ZSTD_CONTENTSIZE_UNKNOWN && size != ZSTD_CONTENTSIZE_ERROR)
                    declared = limit = size;
            }
        }
        ZSTD_inBuffer input{in.data(), read, 0};
        while (problem.empty() && !stopped && input.pos < input.size) {
            ZSTD_outBuffer output{out.data(), out.size(), 0};
            hint = ZSTD_decompressStream(context, &output, &input);
            if (ZSTD_isError(hint)) {
                problem = damageText(hint);
                break;
            }
            std::string_view chunk(out.data(), output.pos);
            if (!counted) {
                // Up to HEADER_WINDOW bytes are gathered until the stored header and record count
                // parse. The cap then becomes the smaller of the declared size and
                // largestRecordFile, and a declared size above that is rejected before any output.
                header.append(chunk.substr(0, HEADER_WINDOW - std::min(HEADER_WINDOW, header.size())));
                StoredHeader stored;
                std::int64_t count = 0;
                if (readStoredCount(header, stored, count).ok()) {
                    counted = true;
                    // Counted from the header as stored: 4 bytes per letter, 8 letters per byte.
                    const std::uint64_t headerBytes = 20 + 32 * (stored.userName.size() + stored.password.size());
                    limit = std::min(limit, largestRecordFile(headerBytes, count));
                    if (declared != UINT64_MAX && declared > limit) {
                        problem = gbkText("大小与记录数不符");
                        break;
                    }
                } else if (header.size() >= HEADER_WINDOW) {
                    problem = gbkText("不是记录文件");
                    break;
                }
            }
            // The total is checked before the chunk is handed over, so no bytes past the cap reach
            // the sink.
            decoded += chunk.size();
            if (decoded > limit) {
                problem = gbkText("大小与记录数不符");
                break;
            }
            // A sink returning false only stops decoding: none of the end checks below then apply.
            if (!chunk.empty() && !sink(chunk))
                stopped = true;
        }
    }
    ZSTD_freeDCtx(context);
    // A nonzero hint at the end of input means the frame, or its checksum, was never fully read;
    // an empty file ends here as incomplete.
    if (problem.empty() && !stopped && hint != 0)
        problem = gbkText("文件不完整");
    // Output that ended before a record header could be read is not a record file.
    if (problem.empty() && !stopped && !counted)
        problem = gbkText("不是记录文件");
    return problem;
}
