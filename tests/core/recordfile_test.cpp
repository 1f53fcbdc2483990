/*
 * Checks the record file's layout, reader and writer against a file that FileBuilder assembles
 * field by field, comparing it byte for byte with what serializeLedger writes in the current and
 * legacy layouts. The tests then read files back to check id renumbering, number normalising,
 * default fields, credential checks, truncation and impossible counts. Larger ledgers check three
 * more things: reading from disk through a window, batched writing against one-thread output, and
 * the two-reader path against a single in-order reader. FailingFileOps fails each system call of
 * saveLedger in turn to show that the old file stays whole, and the last test checks the saved
 * file's permissions.
 */
#include "core/ledger/recordfile.h"
#include "core/ledger/scrambler.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace {

// Assembles a record file field by field from the layout, independent of serializeLedger.
class FileBuilder {
public:
    // Copies the value's object representation as it is, so numbers land in host byte order with
    // no padding between fields: put(std::int16_t{1}) appends exactly 2 bytes and put(1.0) appends
    // 8. It returns the builder so that field writes chain.
    template <typename T> FileBuilder& put(T value) {
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes.append(raw, sizeof(T));
        return *this;
    }
    // Each text is a 4-byte letter count followed by every scrambled letter widened to its own
    // int32, so n letters take 4 + 4n bytes. Going by the size checks below, each plain byte
    // scrambles to 8 letters, so a plain text of length n takes 4 + 32n bytes.
    FileBuilder& text(const std::string& plain, std::int32_t key, std::int32_t* letterSum = nullptr) {
        const std::string letters = scrambleText(plain, key, 3);
        put(static_cast<std::int32_t>(letters.size()));
        for (const char letter : letters) {
            put(static_cast<std::int32_t>(letter));
            // Only the header texts pass a sum: fixtureFile adds up their scrambled letters, as
            // char values, to get the key for every record text.
            if (letterSum)
                *letterSum += letter;
        }
        return *this;
    }
    std::string bytes;
};

// Holds the fields in the order and widths fixtureFile writes them; kind is an int16 because the
// file stores it in two bytes.
struct FixtureRecord {
    std::int32_t id;
    std::int16_t kind;
    std::int32_t year, month, day;
    std::string item, quantity, amount, writtenOff, note;
};

// The ids 7, 3, 9 are out of order so that renumbering on read is visible. There are three kinds,
// a leap day, a negative amount, a note that looks like a number, and non-ASCII texts.
const std::vector<FixtureRecord> FIXTURE = {
    {7, 1, 2026, 12, 9, "\xd4\xe7\xb7\xb9", "1.00", "12.50", "0.00", ""},
    {3, 3, 2025, 1, 31, "\xc0\xcf\xc2\xe8", "2.00", "300.00", "100.00", "12.5"},
    {9, 2, 2008, 2, 29, "salary", "1.00", "-5.25", "0.00", "\xb1\xb8\xd7\xa2"},
};

// The header is the version as an 8-byte double, then the name and password scrambled with
// HEADER_KEY, then the last index. Each record is 18 fixed bytes (int32 id, int16 kind, int32
// year, month and day) followed by its texts under the key summed from the header. A version not
// above FORMAT_VERSION_LEGACY drops quantity and writtenOff, leaving three texts instead of five.
std::string fixtureFile(double version, const std::string& name, const std::string& password) {
    const bool allFields = version > FORMAT_VERSION_LEGACY;
    FileBuilder file;
    std::int32_t key = 0;
    file.put(version).text(name, HEADER_KEY, &key).text(password, HEADER_KEY, &key);
    // The file stores the last index, which is the count minus one, so the three fixture records
    // store 2 and an empty ledger stores -1.
    file.put(static_cast<std::int32_t>(FIXTURE.size()) - 1);
    for (const FixtureRecord& r : FIXTURE) {
        file.put(r.id).put(r.kind).put(r.year).put(r.month).put(r.day).text(r.item, key);
        if (allFields)
            file.text(r.quantity, key);
        file.text(r.amount, key);
        if (allFields)
            file.text(r.writtenOff, key);
        file.text(r.note, key);
    }
    return file.bytes;
}

// The same rows as FIXTURE, but as a Ledger with credentials, so it can be written by
// serializeLedger and compared with fixtureFile.
Ledger fixtureLedger() {
    Ledger ledger;
    ledger.userName = "E\xd5\xc5\xc8\xfd"; // starts with "E": a zero byte in the first pass
    ledger.password = "Secret16";
    for (const FixtureRecord& r : FIXTURE)
        ledger.records.push_back({r.id, static_cast<RecordKind>(r.kind), r.year, r.month, r.day, r.item, r.quantity,
                                  r.amount, r.writtenOff, r.note});
    return ledger;
}

// Copies only the credentials. A read must match them against the file header, and the empty
// record list shows exactly what a read appended.
Ledger emptyLedgerFor(const Ledger& source) {
    Ledger ledger;
    ledger.userName = source.userName;
    ledger.password = source.password;
    return ledger;
}

// Requests of 2.0 and 3.5 both store FORMAT_VERSION_CURRENT, and 1.0 and 1.99 both store
// FORMAT_VERSION_LEGACY, so the header carries one of the two constants and never the number
// requested.
TEST(RecordFile, WritesBothLayoutsByteForByte) {
    const Ledger ledger = fixtureLedger();
    for (const auto& [requested, stored] :
         {std::pair{2.0, FORMAT_VERSION_CURRENT}, std::pair{3.5, FORMAT_VERSION_CURRENT},
          std::pair{1.0, FORMAT_VERSION_LEGACY}, std::pair{1.99, FORMAT_VERSION_LEGACY}}) {
        std::string bytes;
        serializeLedger(ledger, bytes, requested);
        EXPECT_EQ(bytes, fixtureFile(stored, ledger.userName, ledger.password)) << "format " << requested;
    }
}

TEST(RecordFile, ReadsCurrentLayoutWithRenumberedIdsAndNormalisedNumbers) {
    const Ledger source = fixtureLedger();
    Ledger ledger = emptyLedgerFor(source);
    // Passing bytes rather than a target string reads them, appending to ledger.records on
    // success.
    ASSERT_TRUE(serializeLedger(ledger, fixtureFile(FORMAT_VERSION_CURRENT, source.userName, source.password)).ok());
    ASSERT_EQ(ledger.records.size(), 3u);
    // Ids are renumbered 1, 2, 3 in file order whatever the file stores.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ledger.records[i].id, static_cast<std::int32_t>(i + 1)); // stored 7, 3, 9
    EXPECT_EQ(ledger.records[0].item, "\xd4\xe7\xb7\xb9");
    EXPECT_EQ(ledger.records[1].kind, RecordKind::Lent);
    EXPECT_EQ(ledger.records[1].writtenOff, "100.00");
    EXPECT_EQ(ledger.records[1].note, "12.5"); // notes are not numbers
    EXPECT_EQ(ledger.records[2].amount, "-5.25");
    EXPECT_EQ(ledger.records[2].year, 2008);
}

// A legacy file has no quantity or writtenOff texts, and the reader fills in "1.00" and "0.00"
// while the amount still lands in its own field.
TEST(RecordFile, LegacyLayoutGetsDefaultQuantityAndWriteOff) {
    const Ledger source = fixtureLedger();
    Ledger ledger = emptyLedgerFor(source);
    ASSERT_TRUE(serializeLedger(ledger, fixtureFile(FORMAT_VERSION_LEGACY, source.userName, source.password)).ok());
    ASSERT_EQ(ledger.records.size(), 3u);
    EXPECT_EQ(ledger.records[1].quantity, "1.00");
    EXPECT_EQ(ledger.records[1].writtenOff, "0.00");
    EXPECT_EQ(ledger.records[1].amount, "300.00");
}

// After a write and a read, the quantity "3" comes back as "3.00", the amount "12.5" as "12.50",
// and the unparsable writtenOff "abc" as "0.00". The note keeps "12.5" as written.
TEST(RecordFile, NumbersAreNormalisedOnLoad) {
    Ledger source = emptyLedgerFor(fixtureLedger());
    source.records.push_back({1, RecordKind::Income, 2026, 1, 1, "x", "3", "12.5", "abc", "12.5"});
    std::string bytes;
    serializeLedger(source, bytes, 2.0);
    Ledger ledger = emptyLedgerFor(source);
    ASSERT_TRUE(serializeLedger(ledger, bytes).ok());
    EXPECT_EQ(ledger.records[0].quantity, "3.00");
    EXPECT_EQ(ledger.records[0].amount, "12.50");
    EXPECT_EQ(ledger.records[0].writtenOff, "0.00");
    EXPECT_EQ(ledger.records[0].note, "12.5");
}

TEST(RecordFile, EmptyLedgerIsHeaderAndMinusOne) {
    Ledger ledger = emptyLedgerFor(fixtureLedger());
    std::string bytes;
    serializeLedger(ledger, bytes, 2.0);
    std::int32_t last = 0;
    // The last four bytes are the last index, so an empty ledger ends in -1.
    std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(last, -1);
    // The size is 8 for the version, 4 + 32n for each header text and 4 for the last index. With
    // the 8-byte password "Secret16", that text alone takes 4 + 256 = 260 bytes.
    EXPECT_EQ(bytes.size(), 8 + (4 + 32 * ledger.userName.size()) + (4 + 32 * ledger.password.size()) + 4);
    ASSERT_TRUE(serializeLedger(ledger, bytes).ok());
    EXPECT_TRUE(ledger.records.empty());
}

// A read appends instead of replacing, and each read numbers its records from 1 again: the fourth
// record, the first of the second read, has id 1.
TEST(RecordFile, ReadingAppendsToRecordsAlreadyHeld) {
    const Ledger source = fixtureLedger();
    Ledger ledger = emptyLedgerFor(source);
    const std::string bytes = fixtureFile(FORMAT_VERSION_CURRENT, source.userName, source.password);
    ASSERT_TRUE(serializeLedger(ledger, bytes).ok());
    ASSERT_TRUE(serializeLedger(ledger, bytes).ok());
    ASSERT_EQ(ledger.records.size(), 6u);
    EXPECT_EQ(ledger.records[3].id, 1);
}

// Each wrong pair gives WrongCredentials and leaves the placeholder record in place, so a failed
// check appends nothing. The first pair shows that the name is compared with case.
TEST(RecordFile, WrongNameOrPasswordLeavesRecordsAlone) {
    const Ledger source = fixtureLedger();
    const std::string bytes = fixtureFile(FORMAT_VERSION_CURRENT, source.userName, source.password);
    const std::pair<std::string, std::string> wrong[] = {
        {"e\xd5\xc5\xc8\xfd", source.password}, // name differs in letter case
        {source.userName, "secret16"},
        {source.userName, ""},
    };
    for (const auto& [name, password] : wrong) {
        Ledger ledger;
        ledger.userName = name;
        ledger.password = password;
        ledger.records.push_back({});
        EXPECT_EQ(serializeLedger(ledger, bytes).status, ReadResult::Status::WrongCredentials);
        EXPECT_EQ(ledger.records.size(), 1u);
    }
}

// Every proper prefix of a valid file, including the empty one, is Damaged with no records
// appended, so reading is all or nothing.
TEST(RecordFile, EveryTruncationIsReportedAndChangesNothing) {
    const Ledger source = fixtureLedger();
    const std::string bytes = fixtureFile(FORMAT_VERSION_CURRENT, source.userName, source.password);
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        Ledger ledger = emptyLedgerFor(source);
        const ReadResult result = serializeLedger(ledger, std::string_view(bytes).substr(0, size));
        ASSERT_EQ(result.status, ReadResult::Status::Damaged) << "cut at " << size;
        // The reported offset never points past the bytes that were given.
        ASSERT_LE(result.offset, size);
        ASSERT_TRUE(ledger.records.empty());
    }
}

// The header of an empty ledger is reused with its last index replaced by a huge count followed by
// only 6 record bytes. Each case must be Damaged instead of reading on.
TEST(RecordFile, ImpossibleCountsAreReportedBeforeAnythingIsAllocated) {
    const Ledger source = emptyLedgerFor(fixtureLedger());
    std::string header;
    serializeLedger(source, header, 2.0);
    header.resize(header.size() - 4); // drop the last index
    const std::int32_t lastIndexes[] = {0x7fffffff, 1000000};
    for (const std::int32_t last : lastIndexes) {
        FileBuilder file;
        file.bytes = header;
        // After the last index come only an id and a kind, far fewer bytes than the announced
        // records need.
        file.put(last).put(std::int32_t{1}).put(std::int16_t{1});
        Ledger ledger = emptyLedgerFor(source);
        EXPECT_EQ(serializeLedger(ledger, file.bytes).status, ReadResult::Status::Damaged);
    }
    FileBuilder hugeName;
    // A name letter count of 0x7fffffff right after the version, with no letters behind it.
    hugeName.put(FORMAT_VERSION_CURRENT).put(std::int32_t{0x7fffffff});
    Ledger ledger;
    EXPECT_EQ(serializeLedger(ledger, hugeName.bytes).status, ReadResult::Status::Damaged);
    FileBuilder negative;
    // A negative letter count for the name is Damaged, unlike a negative last index.
    negative.put(FORMAT_VERSION_CURRENT).put(std::int32_t{-3});
    EXPECT_EQ(serializeLedger(ledger, negative.bytes).status, ReadResult::Status::Damaged);
}

// Any negative last index is read like -1: here -5 gives success and no records.
TEST(RecordFile, NegativeLastIndexMeansNoRecords) {
    Ledger ledger = emptyLedgerFor(fixtureLedger());
    std::string bytes;
    serializeLedger(ledger, bytes, 2.0);
    const std::int32_t minusFive = -5;
    std::memcpy(bytes.data() + bytes.size() - 4, &minusFive, 4);
    ASSERT_TRUE(serializeLedger(ledger, bytes).ok());
    EXPECT_TRUE(ledger.records.empty());
}

TEST(RecordFile, NextRecordId) {
    struct Case {
        std::vector<std::int32_t> ids;
        std::int32_t next;
    };
    // The result is one more than the larger of the highest id and the record count. For example,
    // {3, 3, 3, 3} has a highest id of 3 and a count of 4, giving 5, and {-4, -2} has a count of
    // 2, giving 3.
    const Case cases[] = {{{}, 1}, {{1, 2}, 3}, {{1, 2, 5}, 6}, {{9, 1}, 10}, {{-4, -2}, 3}, {{3, 3, 3, 3}, 5}};
    for (const Case& c : cases) {
        Ledger ledger;
        for (const std::int32_t id : c.ids)
            ledger.records.push_back(LedgerRecord{.id = id});
        EXPECT_EQ(nextRecordId(ledger), c.next);
    }
}

// checkCredentials opens recordFilePathFor(dir, name). A wrong password gives WrongCredentials, a
// missing file gives Unreadable, and a three-byte file gives Damaged.
TEST(RecordFile, CheckCredentialsReadsTheUsersFile) {
    TempDir dir;
    Ledger ledger = fixtureLedger();
    ledger.recordFilePath = recordFilePathFor(dir.path(), ledger.userName);
    ASSERT_TRUE(saveLedger(ledger));
    EXPECT_TRUE(checkCredentials(dir.path(), ledger.userName, ledger.password).ok());
    EXPECT_EQ(checkCredentials(dir.path(), ledger.userName, "Secret1").status, ReadResult::Status::WrongCredentials);
    EXPECT_EQ(checkCredentials(dir.path(), "nobody", "x").status, ReadResult::Status::Unreadable);

    // A file renamed on disk no longer logs in under its new name.
    const std::string renamed = recordFilePathFor(dir.path(), "other");
    ASSERT_EQ(::rename(ledger.recordFilePath.c_str(), renamed.c_str()), 0);
    // The name stored inside the file must match the one asked for, so finding a file under that
    // name is not enough.
    EXPECT_EQ(checkCredentials(dir.path(), "other", ledger.password).status, ReadResult::Status::WrongCredentials);

    dir.write("cut.rec", std::string("\x01\x02\x03", 3));
    EXPECT_EQ(checkCredentials(dir.path(), "cut", "x").status, ReadResult::Status::Damaged);
}

// 3000 records are saved to disk and read back through FileSource, and must equal the originals.
TEST(RecordFile, LargeFilesReadThroughTheWindowFromDisk) {
    TempDir dir;
    Ledger ledger = emptyLedgerFor(fixtureLedger());
    ledger.recordFilePath = dir.path() + "big.rec";
    for (std::int32_t i = 1; i <= 3000; ++i)
        ledger.records.push_back(LedgerRecord{.id = i, .item = "item" + std::to_string(i), .amount = "1.50"});
    // With 8 letters per byte and 4 bytes per letter, this note alone takes 4 + 1,280,000 bytes in
    // the file.
    ledger.records[1500].note = std::string(40000, 'n'); // one text larger than the read window
    ASSERT_TRUE(saveLedger(ledger));

    Ledger loaded = emptyLedgerFor(ledger);
    FileSource file(ledger.recordFilePath);
    ASSERT_TRUE(serializeLedger(loaded, file).ok());
    EXPECT_EQ(loaded.records, ledger.records);

    const std::string bytes = dir.read("big.rec");
    // Dropping only the final byte must still give Damaged with nothing appended when reading
    // through FileSource.
    dir.write("cut.rec", bytes.substr(0, bytes.size() - 1));
    Ledger cut = emptyLedgerFor(ledger);
    FileSource cutFile(dir.path() + "cut.rec");
    const ReadResult result = serializeLedger(cut, cutFile);
    EXPECT_EQ(result.status, ReadResult::Status::Damaged);
    EXPECT_TRUE(cut.records.empty());
}

// A large ledger's batches are made on two cores: byte for byte what one thread writes for the
// same records, in both layouts, and a sink that refuses a chunk stops the writing at once.
TEST(RecordFile, BatchedWritingGivesTheSameBytes) {
    Ledger ledger = emptyLedgerFor(fixtureLedger());
    // 9000 records cycling kinds 1 to 4 and varied dates, with notes of 0 to 49 bytes above 0x7f,
    // so non-ASCII letters go through the batches.
    for (std::int32_t i = 1; i <= 9000; ++i)
        ledger.records.push_back(LedgerRecord{.id = i,
                                              .kind = static_cast<RecordKind>(1 + i % 4),
                                              .year = 2000 + i % 30,
                                              .month = 1 + i % 12,
                                              .day = 1 + i % 28,
                                              .item = i % 3 == 0 ? "\xd4\xe7\xb7\xb9" : "item" + std::to_string(i % 7),
                                              .quantity = i % 5 == 0 ? "2.00" : "1.00",
                                              .amount = std::to_string(i) + ".25",
                                              .note = std::string(static_cast<std::size_t>(i % 50), '\x80')});
    ledger.records[4321].note = std::string(70000, 'n'); // larger than a batch
    // Both layouts are checked: 2.0 writes five texts per record and 1.0 writes three.
    for (const double version : {2.0, 1.0}) {
        std::string batched;
        serializeLedger(ledger, batched, version);
        // The same records a thousand at a time, each written by one thread, after the header of
        // the whole ledger (the header's length does not depend on the count).
        Ledger none = emptyLedgerFor(ledger);
        std::string header;
        serializeLedger(none, header, version);
        // The header is taken from the batched output, because the empty ledger's header differs
        // in its last index.
        std::string expected = batched.substr(0, header.size());
        // Each slice of 1000 records is written on its own and its header cut off, which works
        // only because a record's bytes depend on the header key and not on the record's position
        // or the count.
        for (std::size_t from = 0; from < ledger.records.size(); from += 1000) {
            Ledger part = emptyLedgerFor(ledger);
            part.records.assign(ledger.records.begin() + static_cast<std::ptrdiff_t>(from),
                                ledger.records.begin() +
                                    static_cast<std::ptrdiff_t>(std::min(from + 1000, ledger.records.size())));
            std::string bytes;
            serializeLedger(part, bytes, version);
            expected += bytes.substr(header.size());
        }
        // Everything up to the last index matches, which shows that the header's length and
        // content do not depend on the count.
        EXPECT_EQ(batched.substr(0, header.size() - 4), header.substr(0, header.size() - 4)) << version;
        // The comparison uses ==, so a mismatch does not print both multi-megabyte strings.
        EXPECT_TRUE(batched == expected) << version;
    }
    // This overload hands the bytes to a sink chunk by chunk; a sink that always accepts counts
    // how many chunks a full write takes.
    int chunks = 0;
    serializeLedger(
        ledger, [&](std::string_view) { return ++chunks > 0; }, 2.0);
    // The sink refuses call number `refused`, and the write must return false without calling it
    // again, so calls equals refused for the first, second, middle and last chunk.
    for (const int refused : {1, 2, chunks / 2, chunks}) {
        int calls = 0;
        const bool written = serializeLedger(
            ledger, [&](std::string_view) { return ++calls < refused; }, 2.0);
        EXPECT_FALSE(written);
        EXPECT_EQ(calls, refused);
    }
}

// Hands out its bytes in order only, so the reader reads them with one reader on one core.
class InOrderSource final : public ByteSource {
public:
    // Being a ByteSource instead of a string, this sends serializeLedger down the path that reads
    // in order, giving the single-reader result to compare against.
    explicit InOrderSource(std::string_view bytes) : m_bytes(bytes) {}
    std::size_t size() const override { return m_bytes.size(); }
    std::size_t read(char* into, std::size_t max) override { return m_inner.read(into, max); }

private:
    std::string_view m_bytes;
    // Declared after m_bytes, so it is initialised from the view that is already set; swapping the
    // two members would hand it an empty view.
    BufferSource m_inner{m_bytes};
};

// A file large enough to be read by two readers at once, with damage and oddities in either half:
// whatever it holds, two readers must give exactly what one reader gives.
TEST(RecordFile, TwoReadersGiveWhatOneReaderGives) {
    // Builds a 4000-record ledger whose records 1801 to 2599 take the given kind; record index
    // 2000 takes a note of longNote bytes. It returns the ledger and its current-layout bytes.
    const auto largeLedger = [](std::int16_t kindNearTheMiddle, std::size_t longNote = 0) {
        Ledger ledger = emptyLedgerFor(fixtureLedger());
        for (std::int32_t i = 1; i <= 4000; ++i) {
            const bool middle = i > 1800 && i < 2600;
            ledger.records.push_back(
                LedgerRecord{.id = i,
                             .kind = static_cast<RecordKind>(middle ? kindNearTheMiddle : 1 + i % 4),
                             .year = 2026,
                             .month = 1 + i % 12,
                             .day = 1 + i % 28,
                             .item = i % 3 == 0 ? "\xd4\xe7\xb7\xb9" : "item" + std::to_string(i % 7),
                             .quantity = i % 5 == 0 ? "2.00" : "1.00",
                             .amount = std::to_string(i) + ".25",
                             .note = std::string(static_cast<std::size_t>(i % 40), static_cast<char>('a' + i % 26))});
        }
        ledger.records[2000].note = std::string(longNote, 'n');
        std::string bytes;
        serializeLedger(ledger, bytes, 2.0);
        return std::pair{ledger, bytes};
    };
    const auto [ledger, bytes] = largeLedger(2);
    // Above 4 MiB (4 << 20 bytes), the file is large enough to be read by two readers.
    ASSERT_GT(bytes.size(), std::size_t{4} << 20);
    std::string legacy;
    serializeLedger(ledger, legacy, 1.0);
    // The offset of the last index is 8 for the version plus 4 + 32n for each header text. With a
    // 5-byte name and an 8-byte password that is 8 + 164 + 260 = 432.
    const std::size_t lastIndexAt = 8 + 4 + 8 * 4 * ledger.userName.size() + 4 + 8 * 4 * ledger.password.size();
    // Takes the file by value and overwrites 4 bytes at `at` with count, so each case gets its own
    // altered copy.
    const auto withCount = [&](std::string file, std::size_t at, std::int32_t count) {
        std::memcpy(file.data() + at, &count, 4);
        return file;
    };
    // Where the record of `index`, or the first one to start at or after `from`, starts.
    const auto recordAt = [&](const std::string& file, std::size_t index, std::size_t from = 0) {
        std::size_t at = lastIndexAt + 4;
        // Steps whole records: 18 fixed bytes, then five texts of 4 + 4 × count bytes each. This
        // holds only for the current layout, and it stops once both index and from are reached.
        for (std::size_t i = 0; i < index || at < from; ++i) {
            at += 18;
            for (int t = 0; t < 5; ++t) {
                std::int32_t count = 0;
                std::memcpy(&count, file.data() + at, 4);
                at += 4 + 4 * static_cast<std::size_t>(count);
            }
        }
        return at;
    };
    // The offset of the first text count (the item's) of the first record starting at or after
    // `from`. The cases below overwrite it to damage one half.
    const auto recordCountNear = [&](std::size_t from) { return recordAt(bytes, 0, from) + 18; };
    // A long note across the middle of the file whose letters are made to look like records.
    std::string lookalike = largeLedger(2, 120000).second;
    {
        FileBuilder fake;
        // Two complete fake records, each with 18 fixed bytes and five one-letter texts under key
        // 7, so every one parses as a well-formed record.
        for (int record = 0; record < 2; ++record) {
            fake.put(std::int32_t{1})
                .put(std::int16_t{1})
                .put(std::int32_t{2026})
                .put(std::int32_t{1})
                .put(std::int32_t{1});
            for (int t = 0; t < 5; ++t)
                fake.text("x", 7);
        }
        // Skips record 2000's fixed fields and its first four texts to reach the note's letter
        // count.
        std::size_t noteAt = recordAt(lookalike, 2000) + 18;
        for (int t = 0; t < 4; ++t) {
            std::int32_t count = 0;
            std::memcpy(&count, lookalike.data() + noteAt, 4);
            noteAt += 4 + 4 * static_cast<std::size_t>(count);
        }
        // Overwrites the note's letters with copies of the fake records while they fit inside the
        // 4 × 8 × 120000 letter bytes, so the note's count still spans them and the file stays
        // valid.
        for (std::size_t at = noteAt + 4; at + fake.bytes.size() < noteAt + 4 + 4 * 8 * 120000; at += fake.bytes.size())
            lookalike.replace(at, fake.bytes.size(), fake.bytes);
    }
    struct Case {
        const char* name;
        std::string file;
    };
    // Cases include trailing bytes, a last index one below and one above the true 3999, an item
    // count of 1 << 28 or -8 in either half, a cut at four fifths, odd kinds near the middle, and
    // the lookalike note.
    const Case cases[] = {
        {"whole", bytes},
        {"legacy_layout", legacy},
        {"bytes_after_the_last_record", bytes + std::string(5000, 'Z')},
        {"fewer_records_announced", withCount(bytes, lastIndexAt, 3499)},
        {"more_records_announced", withCount(bytes, lastIndexAt, 4000)},
        {"damage_in_the_first_half", withCount(bytes, recordCountNear(bytes.size() / 4), 1 << 28)},
        {"damage_in_the_second_half", withCount(bytes, recordCountNear(bytes.size() * 3 / 4), -8)},
        {"cut_in_the_second_half", bytes.substr(0, bytes.size() * 4 / 5)},
        {"odd_kinds_where_the_second_reader_starts", largeLedger(9).second},
        {"odd_kinds_everywhere_near_the_middle", largeLedger(0).second},
        {"letters_that_look_like_records_where_the_second_reader_starts", lookalike},
    };
    // For each case, reading the bytes directly must give the same status, offset and records as
    // the in-order single reader, failures included.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ledger oneReader = emptyLedgerFor(ledger);
        InOrderSource inOrder(c.file);
        const ReadResult one = serializeLedger(oneReader, inOrder);
        Ledger twoReaders = emptyLedgerFor(ledger);
        const ReadResult two = serializeLedger(twoReaders, c.file);
        EXPECT_EQ(two.status, one.status);
        EXPECT_EQ(two.offset, one.offset);
        EXPECT_EQ(twoReaders.records, oneReader.records);
    }
    // The unaltered large file reads back to exactly the records written.
    Ledger loaded = emptyLedgerFor(ledger);
    ASSERT_TRUE(serializeLedger(loaded, bytes).ok());
    EXPECT_EQ(loaded.records, ledger.records);
}

// Fails the n-th system call of a save and counts the calls.
class FailingFileOps : public FileOps {
public:
    // A failAt of 0 never fails, so that instance only counts the calls of a full save.
    explicit FailingFileOps(int failAt) : m_failAt(failAt) {}
    int calls = 0;
    // Each call counts one step; on the failing step it returns -1 without calling the real
    // operation.
    int open(const char* path, int flags, mode_t mode) override {
        return next() ? FileOps::open(path, flags, mode) : -1;
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        // Short writes first, so the retry loop is exercised too.
        return next() ? FileOps::write(fd, data, std::min<size_t>(size, 1000)) : -1;
    }
    int fsync(int fd) override { return next() ? FileOps::fsync(fd) : -1; }
    // The real close runs before the result is chosen, so the descriptor is released even when
    // failure is reported.
    int close(int fd) override {
        const int rc = FileOps::close(fd);
        return next() ? rc : -1;
    }
    int rename(const char* from, const char* to) override { return next() ? FileOps::rename(from, to) : -1; }

private:
    // Counts first, so call number m_failAt, counting from 1, is the one that fails.
    bool next() { return ++calls != m_failAt; }
    int m_failAt;
};

TEST(SaveLedger, AFailureAtAnyStepLeavesTheOldFileWhole) {
    TempDir dir;
    Ledger ledger = fixtureLedger();
    ledger.recordFilePath = dir.path() + "user.rec";
    ASSERT_TRUE(saveLedger(ledger));
    const std::string before = dir.read("user.rec");
    ledger.records.push_back(LedgerRecord{.id = 4, .item = "new", .amount = "1.00"});

    // A clean counted save records how many calls a save takes and what the new file looks like;
    // the old file is then restored.
    FailingFileOps counting(0);
    ASSERT_TRUE(saveLedger(ledger, counting));
    const std::string after = dir.read("user.rec");
    ASSERT_NE(before, after);
    dir.write("user.rec", before);

    // Every call before the rename is completed may fail; the directory flush after it may not matter.
    for (int failAt = 1; failAt <= counting.calls; ++failAt) {
        FailingFileOps ops(failAt);
        const bool saved = saveLedger(ledger, ops);
        const std::string now = dir.read("user.rec");
        if (saved) {
            EXPECT_EQ(now, after) << "step " << failAt;
            dir.write("user.rec", before);
        } else {
            EXPECT_EQ(now, before) << "step " << failAt;
        }
        // Whatever step fails, no temporary file for user.rec is left in the directory.
        EXPECT_FALSE(dir.hasTemporaryOf("user.rec")) << "step " << failAt;
    }
}

TEST(SaveLedger, RecordFileIsPrivate) {
    TempDir dir;
    Ledger ledger = fixtureLedger();
    ledger.recordFilePath = dir.path() + "user.rec";
    ASSERT_TRUE(saveLedger(ledger));
    struct stat info {};
    ASSERT_EQ(::stat(ledger.recordFilePath.c_str(), &info), 0);
    // Only the owner may read and write the saved file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Saving into a directory that does not exist must report failure.
    ledger.recordFilePath = dir.path() + "missing/user.rec";
    EXPECT_FALSE(saveLedger(ledger));
}

} // namespace
