// The version history: every save that reports success is in the record file or the history,
// whatever else writes the file, kills the writer, moves the clock or plants things in the folder.
#include "core/users/useraccounts.h"
#include "core/history/history.h"
#include "core/history/ledgersave.h"
#include "core/ledger/filestore.h"
#include "core/ledger/gbk.h"
#include "core/ledger/recordfile.h"
#include "tests/support/child.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A local time, as the history reads its ids.
std::time_t at(int year, int month, int day, int hour = 12, int minute = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

Ledger ledgerAt(const std::string& path, int records, const std::string& note = "") {
    Ledger ledger;
    ledger.userName = "u";
    ledger.password = "pw";
    ledger.recordFilePath = path;
    for (int i = 1; i <= records; ++i)
        ledger.records.push_back(LedgerRecord{.id = i, .item = "tea", .amount = "3.00", .note = note});
    return ledger;
}

std::vector<HistoryVersion> versionsOf(const std::string& path) { return listVersions(path).versions; }

// Everything the history and the file hold: the bytes of every version, and of the file.
std::set<std::string> everythingKept(const std::string& path) {
    std::set<std::string> kept;
    for (const HistoryVersion& version : versionsOf(path))
        kept.insert(readVersion(version).bytes);
    kept.insert(readFile(path).bytes);
    return kept;
}

std::string bytesOf(const Ledger& ledger) {
    std::string bytes;
    serializeLedger(ledger, bytes, 2.0);
    return bytes;
}

std::vector<VersionAge> ages(std::initializer_list<std::pair<std::uint64_t, std::time_t>> list) {
    std::vector<VersionAge> made;
    for (const auto& [sequence, saved] : list)
        made.push_back({sequence, saved});
    return made;
}

TEST(History, RetentionKeepsTheLastTwentyAndTheNewestOfEachDayAndMonth) {
    struct Case {
        const char* name;
        std::vector<VersionAge> saved;
        std::vector<bool> keep;
    };
    // 25 saves today, in order: the last 20 stay.
    std::vector<VersionAge> today;
    for (int i = 0; i < 25; ++i)
        today.push_back({static_cast<std::uint64_t>(100 + i), at(2026, 12, 10, 9, i)});
    std::vector<bool> lastTwenty(25, true);
    std::fill(lastTwenty.begin(), lastTwenty.begin() + 5, false);
    // And two older days before them: each keeps its newest save only.
    std::vector<VersionAge> days = today;
    std::vector<bool> dayKeep = lastTwenty;
    for (const auto& [sequence, when] : {std::pair(1, at(2026, 12, 1, 8)), std::pair(2, at(2026, 12, 1, 20)),
                                         std::pair(3, at(2026, 11, 11, 8)), std::pair(4, at(2026, 11, 11, 9))})
        days.push_back({static_cast<std::uint64_t>(sequence), when});
    for (const bool k : {false, true, false, true})
        dayKeep.push_back(k);
    // The clock was a year ahead for 25 saves, then set right for 10: those are the newest.
    std::vector<VersionAge> ahead;
    std::vector<bool> aheadKeep;
    for (int i = 0; i < 25; ++i) {
        ahead.push_back({static_cast<std::uint64_t>(1 + i), at(2027, 12, 10, 9, i)});
        aheadKeep.push_back(i >= 15); // the last ten of them fill the twenty
    }
    for (int i = 0; i < 10; ++i) {
        ahead.push_back({static_cast<std::uint64_t>(26 + i), at(2026, 12, 10, 10, i)});
        aheadKeep.push_back(true);
    }
    const Case cases[] = {
        {"few_are_all_kept", ages({{1, at(2026, 1, 1)}, {2, at(2026, 12, 9)}}), {true, true}},
        {"last_twenty_of_one_day", today, lastTwenty},
        {"newest_of_each_of_the_last_thirty_days", days, dayKeep},
        {"clock_ahead_then_set_right", ahead, aheadKeep},
        // The repeated hour at the end of summer time, or a clock set back by 8 hours: the order
        // of saving decides, not the times.
        {"clock_set_back_keeps_what_was_saved_since",
         ages({{1, at(2026, 12, 10, 17)}, {2, at(2026, 12, 10, 18)}, {3, at(2026, 12, 10, 10)}}),
         {true, true, true}},
        {"earlier_release_versions_have_no_number",
         ages({{0, at(2026, 3, 5)}, {0, at(2026, 3, 20)}, {5, at(2026, 3, 1)}}),
         {true, true, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(versionsToKeep(c.saved), c.keep) << c.name;

    // 25 versions a day apart, then one saved with the clock a year ahead: a day of its own, so
    // nothing is pruned, as on the right date.
    std::vector<VersionAge> daily;
    for (int i = 0; i < 25; ++i)
        daily.push_back({static_cast<std::uint64_t>(1 + i), at(2026, 11, 1 + i, 20)});
    daily.push_back({26, at(2027, 11, 26, 9)});
    EXPECT_EQ(versionsToKeep(daily), std::vector<bool>(26, true));
    // 40 saving days three days apart: the last 30 of them stay (January's newest among them).
    std::vector<VersionAge> forty;
    for (int i = 0; i < 40; ++i)
        forty.push_back({static_cast<std::uint64_t>(1 + i), at(2026, 1, 1, 9) + i * 3 * 86400L});
    std::vector<bool> lastThirty(40, true);
    std::fill(lastThirty.begin(), lastThirty.begin() + 10, false);
    EXPECT_EQ(versionsToKeep(forty), lastThirty);

    // Beyond the last twenty: each saving day and month keeps its newest; the newest is never let go.
    std::vector<VersionAge> many;
    for (int i = 0; i < 20; ++i)
        many.push_back({static_cast<std::uint64_t>(100 + i), at(2026, 12, 10, 9, i)});
    for (const auto& [sequence, when] :
         {std::pair(50, at(2026, 6, 3)), std::pair(51, at(2026, 6, 20)), std::pair(52, at(2026, 1, 15)),
          std::pair(53, at(2025, 12, 20)), std::pair(200, at(2030, 1, 1))})
        many.push_back({static_cast<std::uint64_t>(sequence), when});
    const std::vector<bool> kept = versionsToKeep(many);
    EXPECT_EQ(std::vector<bool>(kept.begin() + 20, kept.end()), (std::vector<bool>{true, true, true, true, true}));
    EXPECT_FALSE(kept[0]); // the oldest of today's twenty made room for the one from "2030"
}

TEST(History, EverySaveBecomesAVersionThatReadsBackByteForByte) {
    TempDir dir;
    const std::string path = dir.path() + "DataRec/u.rec";
    ASSERT_TRUE(ensureDirectory(dir.path() + "DataRec/"));
    std::vector<std::string> saved;
    {
        HistoryKeeper keeper;
        for (int n = 1; n <= 3; ++n) {
            ASSERT_TRUE(saveWithHistory(ledgerAt(path, n), &keeper).saved());
            saved.push_back(dir.read("DataRec/u.rec"));
        }
        keeper.finish();
    }
    EXPECT_EQ(historyDirectory(path), dir.path() + "DataRec/history/u/");
    const std::vector<HistoryVersion> versions = versionsOf(path);
    ASSERT_EQ(versions.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) { // newest first
        const VersionContents contents = readVersion(versions[i]);
        ASSERT_TRUE(contents.ok()) << contents.problem;
        EXPECT_EQ(contents.bytes, saved[2 - i]);
        EXPECT_EQ(versions[i].info.records, 3 - static_cast<std::int64_t>(i));
        EXPECT_EQ(versions[i].info.contentSize, saved[2 - i].size());
        EXPECT_EQ(checkVersion(versions[i]), "");
    }
    EXPECT_GT(versions[0].info.sequence, versions[1].info.sequence);
    struct stat info {};
    ASSERT_EQ(::stat(historyDirectory(path).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(versions[0].path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_LT(versions[0].size, saved[2].size()); // compressed

    // Deleting the user takes the history along.
    EXPECT_TRUE(deleteUser(dir.path() + "DataRec/", "u"));
    EXPECT_FALSE(dir.exists("DataRec/history/u"));
}

TEST(History, ASaveThatChangesNothingAddsNoVersion) {
    TempDir dir;
    const std::string path = dir.path() + "u.rec";
    HistoryKeeper keeper;
    for (int run = 0; run < 5; ++run) // five exits without a change
        ASSERT_TRUE(saveWithHistory(ledgerAt(path, 4), &keeper).saved());
    ASSERT_TRUE(saveWithHistory(ledgerAt(path, 5), &keeper).saved());
    ASSERT_TRUE(saveWithHistory(ledgerAt(path, 5), &keeper).saved());
    keeper.finish();
    const std::vector<HistoryVersion> versions = versionsOf(path);
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].info.records, 5);
    EXPECT_EQ(versions[1].info.records, 4);
}

// Two programs save one file at the same moment, over and over: each save that says it is done
// is in the file or the history afterwards.
TEST(History, TwoWritersAtOnceLoseNoSaveReportedDone) {
    TempDir dir;
    const std::string path = dir.path() + "u.rec";
    dir.write("done", "");
    constexpr int SAVES = 8; // per writer; 16 in all stay within the twenty kept
    const auto writer = [&](char name) {
        return [&, name] {
            HistoryKeeper keeper;
            std::string done;
            for (int i = 0; i < SAVES; ++i) {
                // Large enough that the saves overlap.
                const Ledger ledger = ledgerAt(path, 3000, std::string(1, name) + std::to_string(i));
                if (saveWithHistory(ledger, &keeper).saved())
                    done += std::string(1, name) + std::to_string(i) + "\n";
            }
            keeper.finish();
            const int fd = ::open((dir.path() + "done").c_str(), O_WRONLY | O_APPEND);
            const bool written = ::write(fd, done.data(), done.size()) == static_cast<ssize_t>(done.size());
            ::close(fd);
            return written ? 0 : 1;
        };
    };
    // Both children start together and run side by side.
    const pid_t first = ::fork();
    if (first == 0)
        ::_exit(writer('a')());
    const ChildEnd second = runInChild(writer('b'), 60);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(second.exitCode, 0);

    HistoryProblem problem;
    ASSERT_TRUE(completePendingVersions(path, std::time(nullptr), problem));
    const std::set<std::string> kept = everythingKept(path);
    const std::string done = dir.read("done");
    int reported = 0;
    for (std::size_t start = 0, end; (end = done.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string mark = done.substr(start, end - start);
        const Ledger ledger = ledgerAt(path, 3000, mark);
        EXPECT_TRUE(kept.contains(bytesOf(ledger))) << "save " << mark << " was reported done and is lost";
        ++reported;
    }
    EXPECT_GT(reported, 0);
    EXPECT_FALSE(dir.hasTemporaryOf("u.rec"));
}

// Fails or stops the program at a chosen step of the file layer.
class StepOps : public FileOps {
public:
    std::function<void(const char* step)> at;
    int rename(const char* from, const char* to) override {
        const int rc = FileOps::rename(from, to);
        at("after rename");
        return rc;
    }
    int fsync(int fd) override {
        at("fsync");
        return failFsync ? (errno = EIO, -1) : FileOps::fsync(fd);
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        if (noSpace && noSpace())
            return errno = ENOSPC, -1;
        return FileOps::write(fd, data, size);
    }
    std::optional<std::uint64_t> freeSpace(const char* path) override {
        return space ? space : FileOps::freeSpace(path);
    }
    bool failFsync = false;
    std::function<bool()> noSpace;
    std::optional<std::uint64_t> space; // the free space the disk reports
};

TEST(History, AKillAtAnyMomentOfASaveLosesNoVersionOfIt) {
    TempDir dir;
    const std::string path = dir.path() + "u.rec";
    HistoryKeeper keeper;
    ASSERT_TRUE(saveWithHistory(ledgerAt(path, 1), &keeper).saved());
    keeper.finish();

    // Killed the moment the new file is in place: its version was linked before.
    const Ledger second = ledgerAt(path, 2);
    ChildEnd end = runInChild([&] {
        StepOps ops;
        ops.at = [](const char* step) {
            if (std::string_view(step) == "after rename")
                ::raise(SIGKILL);
        };
        HistoryKeeper child;
        saveWithHistory(second, &child, {}, ops);
        return 0;
    });
    EXPECT_EQ(end.signal, SIGKILL);
    ASSERT_EQ(dir.read("u.rec"), bytesOf(second));

    // Killed while the keeper compresses it: the link stays, and whoever opens the file next
    // writes the version from it.
    const Ledger third = ledgerAt(path, 3);
    end = runInChild([&] {
        HistoryKeeper child;
        saveWithHistory(third, &child);
        ::raise(SIGKILL); // before the worker is done, or while it works
        return 0;
    });
    EXPECT_EQ(end.signal, SIGKILL);
    HistoryProblem problem;
    // A write of the version that fails keeps the link for the next attempt.
    StepOps failing;
    failing.at = [](const char*) {};
    failing.failFsync = true;
    EXPECT_FALSE(completePendingVersions(path, std::time(nullptr), problem, 2000, failing));
    EXPECT_FALSE(dir.namesIn("history/u", ".pending-").empty());
    ASSERT_TRUE(completePendingVersions(path, std::time(nullptr), problem));
    const std::set<std::string> kept = everythingKept(path);
    for (const Ledger& ledger : {ledgerAt(path, 1), second, third})
        EXPECT_TRUE(kept.contains(bytesOf(ledger))) << ledger.records.size();
    EXPECT_TRUE(dir.namesIn("history/u", ".pending-").empty());
    for (const std::string& name : dir.namesIn("history/u"))
        EXPECT_EQ(name.find(".saving"), std::string::npos) << name;
}

TEST(History, TheHistoryNeverMakesASaveFail) {
    TempDir dir;
    const std::string path = dir.path() + "u.rec";
    ASSERT_TRUE(ensureDirectory(dir.path() + "history/"));
    dir.write("history/u", "a file where the history's folder should be");
    HistoryKeeper keeper;
    SaveResult result = saveWithHistory(ledgerAt(path, 2), &keeper);
    EXPECT_TRUE(result.saved());
    ASSERT_TRUE(result.historyProblem);
    EXPECT_EQ(result.historyProblem->error, ENOTDIR);
    EXPECT_EQ(dir.read("u.rec"), bytesOf(ledgerAt(path, 2)));
    EXPECT_FALSE(listVersions(path).readable); // told, not shown as an empty history

    // Another program's file that cannot be kept is never written over.
    ASSERT_TRUE(saveLedger(ledgerAt(path, 7)));
    SaveRequest keep;
    keep.keepOnDisk = true;
    result = saveWithHistory(ledgerAt(path, 3), &keeper, keep);
    EXPECT_EQ(result.status, SaveResult::Status::KeepFailed);
    EXPECT_EQ(dir.read("u.rec"), bytesOf(ledgerAt(path, 7)));
}

// A full disk: a version still waiting is never given up to make room (its bytes may be nowhere
// else); what frees space and loses nothing goes (a version another one repeats); the failing save
// says what it needed.
TEST(History, AFullDiskNeverCostsAVersionStillWaiting) {
    TempDir dir;
    const std::string path = dir.path() + "u.rec";
    HistoryKeeper keeper;
    for (const int n : {1, 2, 1}) // the state of one record twice, as versions
        ASSERT_TRUE(saveWithHistory(ledgerAt(path, n), &keeper).saved());
    keeper.finish();
    ASSERT_EQ(versionsOf(path).size(), 3u);
    keeper.hold(true); // B's version waits (a reader holds the folder, say)
    const Ledger b = ledgerAt(path, 5, "B");
    ASSERT_TRUE(saveWithHistory(b, &keeper).saved());

    // C meets a disk with no room at all: the repeated version goes, B's waiting one stays.
    StepOps full;
    full.at = [](const char*) {};
    full.noSpace = [] { return true; };
    full.space = 1000;
    const SaveResult c = saveWithHistory(ledgerAt(path, 6, "C"), &keeper, {}, full);
    EXPECT_EQ(c.status, SaveResult::Status::Failed);
    EXPECT_EQ(c.error, ENOSPC);
    EXPECT_EQ(c.needed, bytesOf(ledgerAt(path, 6, "C")).size());
    EXPECT_EQ(c.free, 1000u);
    EXPECT_EQ(versionsOf(path).size(), 2u);
    EXPECT_EQ(dir.read("u.rec"), bytesOf(b));

    // D finds room; B's state is kept all the same.
    ASSERT_TRUE(saveWithHistory(ledgerAt(path, 7, "D"), &keeper).saved());
    keeper.hold(false);
    keeper.finish();
    const std::set<std::string> kept = everythingKept(path);
    for (const int n : {1, 2})
        EXPECT_TRUE(kept.contains(bytesOf(ledgerAt(path, n))));
    EXPECT_TRUE(kept.contains(bytesOf(b)));
}

// On a disk that cannot hold both a save and a version, the version waits: it is never written
// first so that the save then fails.
TEST(History, AVersionWaitsWhileTheDiskHasNoRoomForASaveBesideIt) {
    TempDir dir;
    const std::string path = dir.path() + "u.rec";
    HistoryKeeper keeper;
    keeper.hold(true);
    ASSERT_TRUE(saveWithHistory(ledgerAt(path, 50), &keeper).saved());
    ASSERT_TRUE(saveWithHistory(ledgerAt(path, 60), &keeper).saved());
    StepOps tight;
    tight.at = [](const char*) {};
    tight.space = dir.read("u.rec").size() + 100; // the next save fits, a version beside it not
    HistoryProblem problem;
    EXPECT_TRUE(completePendingVersions(path, std::time(nullptr), problem, 2000, tight));
    EXPECT_EQ(dir.namesIn("history/u", ".pending-").size(), 2u);
    EXPECT_TRUE(versionsOf(path).empty());
    ASSERT_TRUE(completePendingVersions(path, std::time(nullptr), problem)); // room again
    EXPECT_EQ(versionsOf(path).size(), 2u);
    keeper.hold(false);
}

// A link planted at "history" or at "history/u" leads nothing elsewhere: no version is written
// there, nothing planted there is taken or removed, and deleting the user's history leaves it.
TEST(History, ALinkPlantedInTheHistorysPlaceLeadsNothingElsewhere) {
    for (const char* planted : {"history", "history/u"}) {
        TempDir dir, outside;
        const std::string path = dir.path() + "u.rec";
        outside.write("old.zst", "someone else's file");
        outside.write(".pending-20260101-000000-1-abcdef", "planted");
        outside.write("u.rec.saving-ABCDEF", "");
        const auto snapshot = [&] {
            std::vector<std::string> seen;
            for (const std::string& name : outside.namesIn("")) {
                struct stat info {};
                ::lstat((outside.path() + name).c_str(), &info);
                seen.push_back(name + ":" + outside.read(name) + ":" + std::to_string(info.st_mtim.tv_nsec));
            }
            return seen;
        };
        const std::vector<std::string> before = snapshot();
        if (std::string_view(planted) == "history/u") {
            ASSERT_TRUE(ensureDirectory(dir.path() + "history"));
        }
        std::string link = outside.path();
        link.pop_back();
        ASSERT_EQ(::symlink(link.c_str(), (dir.path() + planted).c_str()), 0);

        HistoryKeeper keeper;
        const SaveResult result = saveWithHistory(ledgerAt(path, 2), &keeper);
        EXPECT_TRUE(result.saved()) << planted;
        ASSERT_TRUE(result.historyProblem) << planted; // said once, the save done all the same
        EXPECT_EQ(result.historyProblem->error, ELOOP);
        keeper.finish();
        HistoryProblem problem;
        EXPECT_FALSE(completePendingVersions(path, std::time(nullptr), problem));
        EXPECT_FALSE(listVersions(path).readable);
        removeHistory(path);
        EXPECT_EQ(snapshot(), before) << planted;
    }
}

// What a killed keepPendingBytes left half written, under its temporary name, is never taken as a
// version: removed once nobody holds it, and the versions there stay what they were.
TEST(History, ATornPendingVersionIsNeverTakenAsOne) {
    TempDir dir;
    const std::string path = dir.path() + "u.rec";
    HistoryKeeper keeper;
    ASSERT_TRUE(saveWithHistory(ledgerAt(path, 3), &keeper).saved());
    keeper.finish();
    const std::string torn = bytesOf(ledgerAt(path, 9)).substr(0, 40);
    dir.write("history/u/.pending-20261201-101010-7-abcdef.unwritten.saving-Xy12Zq", torn);
    HistoryProblem problem;
    ASSERT_TRUE(completePendingVersions(path, std::time(nullptr), problem));
    ASSERT_EQ(versionsOf(path).size(), 1u);
    EXPECT_EQ(versionsOf(path)[0].info.records, 3);
    EXPECT_TRUE(dir.namesIn("history/u", ".pending-").empty());
}

TEST(History, ADamagedLedgerStaysBesideTheVersionThatReplacesIt) {
    TempDir dir;
    ASSERT_TRUE(ensureDirectory(dir.path() + "DataRec/"));
    const std::string path = dir.path() + "DataRec/u.rec";
    HistoryKeeper keeper;
    ASSERT_TRUE(saveWithHistory(ledgerAt(path, 3), &keeper).saved());
    keeper.finish();
    dir.write("DataRec/u.rec", "\x01\x02 torn");
    const HistoryVersion version = versionsOf(path).front();
    const std::optional<StoredHeader> header = versionHeader(version);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->password, "pw"); // the password is checked against the version itself

    const std::optional<std::string> kept =
        replaceDamagedRecordFile(path, readVersion(version).bytes, at(2026, 12, 12, 15, 30));
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->ends_with("DataRec/u.damaged-20261212-153000.rec")) << *kept;
    EXPECT_EQ(dir.read("DataRec/u.damaged-20261212-153000.rec"), "\x01\x02 torn");
    EXPECT_EQ(dir.read("DataRec/u.rec"), bytesOf(ledgerAt(path, 3)));
    EXPECT_EQ(listUsers(dir.path() + "DataRec/"), std::vector<std::string>{"u"}); // the copy is no user
}

TEST(History, RemovingAHistoryNeverFollowsALink) {
    TempDir dir;
    ASSERT_TRUE(ensureDirectory(dir.path() + "DataRec/history/") && ensureDirectory(dir.path() + "photos/"));
    dir.write("photos/holiday.jpg", "precious");
    dir.write("secret", "keep");
    // The history of v is a link to a folder elsewhere.
    ASSERT_EQ(::symlink((dir.path() + "photos").c_str(), (dir.path() + "DataRec/history/v").c_str()), 0);
    EXPECT_TRUE(removeHistory(dir.path() + "DataRec/v.rec"));
    EXPECT_FALSE(dir.exists("DataRec/history/v"));
    EXPECT_EQ(dir.read("photos/holiday.jpg"), "precious");

    // Inside a real one, links are removed as links and foreign files stay.
    const std::string path = dir.path() + "DataRec/w.rec";
    ASSERT_TRUE(ensureDirectory(historyDirectory(path)));
    ASSERT_EQ(::symlink((dir.path() + "secret").c_str(), (historyDirectory(path) + "20261201-120000.zst").c_str()), 0);
    dir.write("DataRec/history/w/mine.txt", "not the history's");
    EXPECT_FALSE(removeHistory(path)); // the folder stays for what is not the history's
    EXPECT_EQ(dir.read("secret"), "keep");
    EXPECT_EQ(dir.namesIn("DataRec/history/w"), std::vector<std::string>{"mine.txt"});
}

TEST(History, NothingOutsideTheHistoryIsReadAsAVersion) {
    TempDir dir;
    const std::string path = dir.path() + "u.rec";
    const std::string history = historyDirectory(path);
    HistoryKeeper keeper;
    ASSERT_TRUE(saveWithHistory(ledgerAt(path, 1), &keeper).saved());
    keeper.finish();
    // Another user's ledger, and things planted where versions and pending links go.
    ASSERT_TRUE(saveLedger(ledgerAt(dir.path() + "other.rec", 9)));
    ASSERT_EQ(::symlink((dir.path() + "other.rec").c_str(), (history + ".pending-20261201-120000-90-abcdef").c_str()),
              0);
    ASSERT_EQ(::symlink(versionsOf(path).front().path.c_str(), (history + "20261201-120000-91-abcdef.zst").c_str()), 0);
    ASSERT_EQ(::mkfifo((history + "20261201-120000-92-abcdef.zst").c_str(), 0600), 0);

    const ChildEnd end = runInChild([&] { // a FIFO never holds anything up
        HistoryProblem problem;
        completePendingVersions(path, std::time(nullptr), problem);
        return listVersions(path).versions.size() == 3 ? 0 : 1;
    });
    EXPECT_FALSE(end.timedOut);
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_TRUE(dir.namesIn("history/u", ".pending-").empty()); // the planted link is gone
    EXPECT_TRUE(dir.exists("other.rec"));
    int whole = 0;
    for (const HistoryVersion& version : versionsOf(path)) {
        if (version.id.starts_with("20261201")) {
            EXPECT_EQ(version.problem, gbkText("不是本用户的普通文件")) << version.id;
            EXPECT_FALSE(readVersion(version).ok());
        } else {
            ++whole;
            EXPECT_EQ(version.info.records, 1);
        }
    }
    EXPECT_EQ(whole, 1); // the other ledger never became a version
}

// A zstd frame of `start` and then zeros: one that says it holds `size` bytes, of which only the
// first block is real (all a reader that refuses it early ever sees), or with `whole` every byte
// there and no size said.
std::string frameOfZeros(std::uint64_t size, const std::string& start, bool whole = false) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    if (!whole)
        ZSTD_CCtx_setPledgedSrcSize(context, size);
    std::string block(1 << 20, '\0');
    block.replace(0, start.size(), start);
    std::string frame;
    std::vector<char> out(ZSTD_compressBound(block.size()));
    for (std::uint64_t done = 0; done < size; done += block.size()) {
        const bool last = !whole || done + block.size() >= size;
        ZSTD_inBuffer in{block.data(), block.size(), 0};
        ZSTD_outBuffer into{out.data(), out.size(), 0};
        ZSTD_compressStream2(context, &into, &in, last ? (whole ? ZSTD_e_end : ZSTD_e_flush) : ZSTD_e_continue);
        frame.append(out.data(), into.pos);
        block.assign(block.size(), '\0');
        if (last)
            break;
    }
    ZSTD_freeCCtx(context);
    return frame;
}

TEST(History, ADamagedOrSwollenVersionIsFoundAndNeverRestored) {
    TempDir dir;
    const std::string path = dir.path() + "u.rec";
    HistoryKeeper keeper;
    ASSERT_TRUE(saveWithHistory(ledgerAt(path, 50), &keeper).saved());
    keeper.finish();
    const HistoryVersion whole = versionsOf(path).front();
    const std::string name = whole.path.substr(dir.path().size());
    const std::string compressed = dir.read(name);
    std::string flipped = compressed;
    flipped[flipped.size() - 26] ^= 1; // the data frame's checksum, before the 24 bytes of the end mark

    // A frame that unpacks into far more than the records its header announces can take: refused
    // from its first bytes where it says its size, else once it passes what they can take (a
    // record's texts are at most 64 KiB each), and never held whole.
    const std::string bomb = frameOfZeros(std::uint64_t{3} << 30, bytesOf(ledgerAt(path, 1)));
    const std::string tenRecords = bytesOf(ledgerAt(path, 10));
    const std::string unsaid =
        frameOfZeros(std::uint64_t{120} << 20, tenRecords.substr(0, tenRecords.size() - 4), true);
    struct Case {
        const char* name;
        std::string bytes;
        bool listed;         // whether a list of versions already sees the damage
        std::string problem; // as the list of versions shows it
    };
    const Case cases[] = {
        {"cut_short", compressed.substr(0, compressed.size() / 2), true, gbkText("文件不完整")},
        {"checksum", flipped, false, gbkText("校验和不符")},
        {"swollen", bomb, true, gbkText("大小与记录数不符")},
        {"swollen_without_saying_so", unsaid, false, gbkText("大小与记录数不符")},
    };
    for (const Case& c : cases) {
        dir.write(name, c.bytes);
        const HistoryVersion version = versionsOf(path).front();
        EXPECT_EQ(version.problem.empty(), !c.listed) << c.name;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(checkVersion(version), c.problem) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.name;
        EXPECT_EQ(readVersion(version).status, VersionContents::Status::Damaged) << c.name;
        EXPECT_TRUE(readVersion(version).bytes.empty()) << c.name;
    }
}

TEST(History, VersionsSayWhyTheyWereWritten) {
    TempDir dir;
    const std::string path = dir.path() + "u.rec";
    HistoryKeeper keeper;
    ASSERT_TRUE(saveWithHistory(ledgerAt(path, 1), &keeper).saved());
    SaveRequest restore;
    restore.reason = VersionReason::BeforeRestore;
    ASSERT_TRUE(saveWithHistory(ledgerAt(path, 2), &keeper, restore).saved());
    ASSERT_TRUE(saveLedger(ledgerAt(path, 9))); // another program writes the file
    SaveRequest other;
    other.keepOnDisk = true;
    ASSERT_TRUE(saveWithHistory(ledgerAt(path, 3), &keeper, other).saved());
    keeper.finish();
    std::vector<std::pair<std::int64_t, std::string>> seen;
    for (const HistoryVersion& version : versionsOf(path))
        seen.emplace_back(*version.info.records, gbkToUtf8(reasonText(version.info.reason)));
    EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::string>>{
                        {3, ""}, {9, "其他程序写入的文件"}, {2, "恢复前"}, {1, ""}}));
}

} // namespace
