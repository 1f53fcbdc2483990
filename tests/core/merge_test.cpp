// The three-way merge of ledgers: a table of small cases, each checked for content and order,
// properties over random edits; the conflict copies of sync tools and the base of their merge.
#include "core/users/useraccounts.h"
#include "core/history/history.h"
#include "core/ledger/gbk.h"
#include "core/ledger/recordfile.h"
#include "core/merge/conflictcopies.h"
#include "core/merge/merge.h"
#include "core/merge/mergebase.h"
#include "core/merge/planmerge.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>

namespace {

// A ledger written as letters: each letter a record of that item (a capital on the 1st, a small
// letter on the 2nd); a quote after it, an edit of it.
std::vector<LedgerRecord> ledger(std::string_view letters) {
    std::vector<LedgerRecord> records;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (letters[i] == '\'' || letters[i] == '"' || letters[i] == '-')
            continue;
        LedgerRecord record{.id = static_cast<int>(records.size()) + 1,
                            .year = 2026,
                            .month = 1,
                            .day = std::islower(static_cast<unsigned char>(letters[i])) ? 2 : 1,
                            .item = std::string(1, letters[i]),
                            .amount = "1.00"};
        while (i + 1 < letters.size() && (letters[i + 1] == '\'' || letters[i + 1] == '"'))
            record.note += letters[++i];
        records.push_back(record);
    }
    return records;
}

std::string letters(const std::vector<LedgerRecord>& records) {
    std::string text;
    for (const LedgerRecord& record : records)
        text += record.item + record.note;
    return text;
}

// The merged ledger, a conflict written "[mine|theirs]" ("" for a deletion).
std::string shown(const MergeResult& result) {
    std::string text;
    for (const MergePiece& piece : result.pieces) {
        if (!piece.conflict) {
            text += piece.record.item + piece.record.note;
            continue;
        }
        const MergeConflict& c = result.conflicts[*piece.conflict];
        text += "[" + (c.mine ? c.mine->item + c.mine->note : "") + "|" +
                (c.theirs ? c.theirs->item + c.theirs->note : "") + "]";
    }
    return text;
}

TEST(Merge, EachKindOfChangeOnEitherSide) {
    struct Case {
        const char* name;
        const char* base; // "-": no base at all
        const char* mine;
        const char* theirs;
        const char* merged;
        std::size_t added, deleted, edited;
    };
    const Case cases[] = {
        {"append_on_both", "AB", "ABC", "ABD", "ABDC", 1, 0, 0},
        {"delete_on_one_append_on_the_other", "ABC", "AC", "ABCD", "ACD", 1, 0, 0},
        {"the_same_deletion_on_both", "ABC", "AC", "AC", "AC", 0, 0, 0},
        {"their_deletion", "ABC", "ABC", "AC", "AC", 0, 1, 0},
        {"edit_against_delete", "ABC", "AB'C", "AC", "A[B'|]C", 0, 0, 0},
        {"delete_against_edit", "ABC", "AC", "AB'C", "A[|B']C", 0, 0, 0},
        {"two_different_edits", "ABC", "AB'C", "AB\"C", "A[B'|B\"]C", 0, 0, 0},
        {"the_same_edit", "ABC", "AB'C", "AB'C", "AB'C", 0, 0, 0},
        {"their_edit", "ABC", "ABC", "AB'C", "AB'C", 0, 0, 1},
        {"identical_appends", "A", "ABC", "ABC", "ABC", 0, 0, 0},
        {"appends_that_share_some", "A", "AXYZ", "AYW", "AXYWZ", 1, 0, 0},
        {"a_deletion_and_an_edit_elsewhere", "ABCD", "ACD", "ABCD'", "ACD'", 0, 0, 1},
        // A record put where one of another day and item stood is not an edit of it.
        {"replaced_by_an_unlike_record", "ABC", "AB'C", "ABx", "AB'x", 1, 1, 0},
        {"edit_against_unlike_replacement", "ABC", "ABC'", "ABx", "ABx[C'|]", 1, 0, 0},
        {"an_empty_base", "", "AB", "BC", "ABC", 1, 0, 0},
        {"an_empty_side", "AB", "", "AB", "", 0, 0, 0},
        {"everything_deleted_there", "AB", "ABC", "", "C", 0, 2, 0},
        {"no_base_keeps_every_record", "-", "AB", "BC", "ABC", 1, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<LedgerRecord> base = ledger(c.base);
        const MergeResult result =
            mergeRecords(std::string_view(c.base) == "-" ? nullptr : &base, ledger(c.mine), ledger(c.theirs));
        EXPECT_EQ(shown(result), c.merged) << c.name;
        EXPECT_EQ(result.added, c.added) << c.name;
        EXPECT_EQ(result.deleted, c.deleted) << c.name;
        EXPECT_EQ(result.edited, c.edited) << c.name;
    }
}

TEST(Merge, ConflictsAreSettledAsChosenAndRecordsOfTheirsGetFreshIds) {
    const std::vector<LedgerRecord> base = ledger("ABCD");
    const MergeResult result = mergeRecords(&base, ledger("AB'CE"), ledger("AB\"D"));
    // B edited on both; C deleted there; D became E here.
    EXPECT_EQ(shown(result), "A[B'|B\"]E");
    ASSERT_EQ(result.conflicts.size(), 1u);
    const struct {
        ConflictChoice choice;
        const char* merged;
    } choices[] = {
        {ConflictChoice::Mine, "AB'E"}, {ConflictChoice::Theirs, "AB\"E"}, {ConflictChoice::Both, "AB'B\"E"}};
    for (const auto& c : choices) {
        const std::vector<LedgerRecord> merged = resolveMerge(result, {c.choice}, 100);
        EXPECT_EQ(letters(merged), c.merged);
        for (const LedgerRecord& record : merged)
            EXPECT_TRUE(record.note != "\"" || record.id >= 100); // theirs: a fresh id
    }
}

// Random edit scripts on random ledgers.
std::vector<LedgerRecord> edited(const std::vector<LedgerRecord>& records, std::mt19937& random, int& fresh) {
    std::vector<LedgerRecord> side = records;
    for (int step = static_cast<int>(random() % 5); step > 0; --step) {
        const std::size_t at = side.empty() ? 0 : random() % (side.size() + 1);
        switch (random() % 3) {
        case 0: { // an add
            LedgerRecord added = ledger("Z").front();
            added.note = std::to_string(fresh++);
            side.insert(side.begin() + static_cast<std::ptrdiff_t>(at), added);
            break;
        }
        case 1: // a deletion
            if (at < side.size())
                side.erase(side.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        default: // an edit
            if (at < side.size())
                side[at].note += "e" + std::to_string(fresh++);
            break;
        }
    }
    return side;
}

TEST(Merge, PropertiesOverRandomEdits) {
    std::mt19937 random(5);
    int fresh = 0;
    for (int round = 0; round < 500; ++round) {
        std::string alphabet;
        for (int i = static_cast<int>(random() % 10); i > 0; --i)
            alphabet += static_cast<char>('A' + random() % 6); // repeats happen, as in real ledgers
        const std::vector<LedgerRecord> base = ledger(alphabet);
        const std::vector<LedgerRecord> mine = edited(base, random, fresh);
        const std::vector<LedgerRecord> theirs = edited(base, random, fresh);
        // A side merged with the base is that side; a side merged with itself is that side.
        EXPECT_EQ(letters(resolveMerge(mergeRecords(&base, mine, base), {}, 1)), letters(mine)) << round;
        EXPECT_EQ(letters(resolveMerge(mergeRecords(&base, base, theirs), {}, 1)), letters(theirs)) << round;
        EXPECT_EQ(letters(resolveMerge(mergeRecords(&base, mine, mine), {}, 1)), letters(mine)) << round;
        // No record a side added is lost; the rest of each side is kept unless the other side deleted
        // or edited it.
        const MergeResult result = mergeRecords(&base, mine, theirs);
        const std::string merged = letters(resolveMerge(result, {}, 1));
        for (const auto* side : {&mine, &theirs})
            for (const LedgerRecord& record : *side)
                if (record.item == "Z") {
                    EXPECT_NE(merged.find(record.item + record.note), std::string::npos) << round;
                }
    }
}

// Cases that once came out wrong, in records of a real ledger.
TEST(Merge, EditsArePairedByAgreementAndTheSameAddIsTakenOnce) {
    const auto record = [](int day, const char* item, const char* amount) {
        return LedgerRecord{.year = 2024, .month = 1, .day = day, .item = gbkText(item), .amount = amount};
    };
    const LedgerRecord x = record(1, "午饭", "10.00"), y = record(1, "交通", "3.00"), y2 = record(1, "交通", "4.00"),
                       n = record(9, "水果", "5.00");
    using Records = std::vector<LedgerRecord>;
    const struct {
        const char* name;
        Records base, mine, theirs, merged; // merged with conflicts settled as mine
        std::size_t conflicts;
    } cases[] = {
        {"both_deleted_x_mine_changed_y", {x, y}, {y2}, {y}, {y2}, 0},
        {"the_same_add_in_another_gap", {x}, {n}, {n, x}, {n}, 0},
        {"y_edited_here_and_deleted_there", {x, y}, {y2}, {x}, {y2}, 1},
        {"an_edit_beside_an_add_of_the_same_day", {x, y}, {x, n, y2}, {x, y}, {x, n, y2}, 0},
    };
    for (const auto& c : cases) {
        const MergeResult result = mergeRecords(&c.base, c.mine, c.theirs);
        EXPECT_EQ(result.conflicts.size(), c.conflicts) << c.name;
        const Records merged = resolveMerge(result, std::vector(result.conflicts.size(), ConflictChoice::Mine), 1);
        EXPECT_TRUE(std::equal(merged.begin(), merged.end(), c.merged.begin(), c.merged.end(), sameContent)) << c.name;
    }
}

// Three-way merges of random small ledgers against what the edits that made them call for. Every
// record is distinct in three fields, every edit changes one or two, so what each side did is
// plain: the merge must keep each change of one side, the same change once, every record nobody
// touched, every add of either side, and find conflicts exactly where both changed one record.
TEST(Merge, AgreesWithTheEditsOverThousandsOfRandomCases) {
    std::mt19937 random(28);
    int fresh = 0;
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const auto freshRecord = [&] {
        const int k = ++fresh;
        return LedgerRecord{.kind = pick(4) == 0 ? RecordKind::Lent : RecordKind::Expense,
                            .year = 2024,
                            .month = 1,
                            .day = 1 + pick(2), // several records a day and an item
                            .item = std::string(1, static_cast<char>('A' + pick(2))),
                            .quantity = std::to_string(k) + ".50",
                            .amount = std::to_string(k) + ".00",
                            .note = "n" + std::to_string(k)};
    };
    const auto editOf = [&](LedgerRecord r) {
        const int k = ++fresh;
        const auto changeOne = [&](int field) {
            switch (field) {
            case 0:
                r.day += 10;
                break;
            case 1:
                r.item += "x" + std::to_string(k);
                break;
            case 2:
                r.quantity = std::to_string(k) + ".25";
                break;
            case 3:
                r.amount = std::to_string(k) + ".75";
                break;
            case 4:
                r.writtenOff = std::to_string(k) + ".00";
                break;
            default:
                r.note = "e" + std::to_string(k);
            }
        };
        changeOne(pick(6));
        if (pick(3) == 0) // a second field of those the records differ in
            changeOne(2 + pick(2) * 3);
        return r;
    };
    enum class Act { Keep, Delete, Edit };
    const auto key = [](const LedgerRecord& r) {
        return std::to_string(static_cast<int>(r.kind)) + "|" + std::to_string(r.day) + "|" + r.item + "|" +
               r.quantity + "|" + r.amount + "|" + r.writtenOff + "|" + r.note;
    };
    const auto keys = [&](const std::vector<LedgerRecord>& records) {
        std::vector<std::string> all;
        for (const LedgerRecord& r : records)
            all.push_back(key(r));
        return all;
    };
    // Whether the records of `side` that the result holds stand in the result in the side's order.
    const auto keepsOrderOf = [&](const std::vector<std::string>& merged, const std::vector<std::string>& side) {
        std::vector<std::string> inSide, inMerged;
        for (const std::string& k : merged)
            if (std::find(side.begin(), side.end(), k) != side.end())
                inMerged.push_back(k);
        for (const std::string& k : side)
            if (std::find(merged.begin(), merged.end(), k) != merged.end())
                inSide.push_back(k);
        return inMerged == inSide;
    };
    for (int round = 0; round < 4000; ++round) {
        std::vector<LedgerRecord> base;
        for (int i = pick(8); i > 0; --i)
            base.push_back(freshRecord());
        const std::size_t n = base.size();
        // What each side does to each base record, the same change on both now and then.
        std::vector<Act> mineAct(n), theirAct(n);
        std::vector<LedgerRecord> mineEdit(base), theirEdit(base);
        for (std::size_t g = 0; g < n; ++g) {
            const auto act = [&] { return pick(10) < 6 ? Act::Keep : pick(3) == 0 ? Act::Delete : Act::Edit; };
            mineAct[g] = act();
            theirAct[g] = act();
            if (mineAct[g] == Act::Edit)
                mineEdit[g] = editOf(base[g]);
            if (theirAct[g] == Act::Edit)
                theirEdit[g] = editOf(base[g]);
            if (pick(6) == 0) {
                theirAct[g] = mineAct[g];
                theirEdit[g] = mineEdit[g];
            }
        }
        // Adds in each gap: each side's own, and some both made, in the same order on both.
        std::vector<std::vector<LedgerRecord>> mineAdds(n + 1), theirAdds(n + 1);
        std::vector<std::string> expected;
        for (std::size_t gap = 0; gap <= n; ++gap)
            for (int i = pick(4) == 0 ? 1 + pick(3) : 0; i > 0; --i) {
                const LedgerRecord added = freshRecord();
                const int who = pick(3); // 0 mine, 1 theirs, 2 both
                if (who == 0)            // among the others anywhere; the ones both made stay in order
                    mineAdds[gap].insert(mineAdds[gap].begin() + pick(static_cast<int>(mineAdds[gap].size()) + 1),
                                         added);
                if (who == 2)
                    mineAdds[gap].push_back(added);
                if (who != 0)
                    theirAdds[gap].push_back(added);
                expected.push_back(key(added));
            }
        std::vector<LedgerRecord> mine, theirs;
        std::size_t conflicts = 0, deleted = 0, edited = 0, added = 0;
        std::vector<std::string> expectedMine = expected, expectedTheirs = expected;
        for (std::size_t gap = 0; gap <= n; ++gap) {
            mine.insert(mine.end(), mineAdds[gap].begin(), mineAdds[gap].end());
            theirs.insert(theirs.end(), theirAdds[gap].begin(), theirAdds[gap].end());
            for (const LedgerRecord& r : theirAdds[gap])
                added += std::none_of(mineAdds[gap].begin(), mineAdds[gap].end(),
                                      [&](const LedgerRecord& m) { return sameContent(m, r); });
            if (gap == n)
                break;
            const Act a = mineAct[gap], b = theirAct[gap];
            const LedgerRecord &m = mineEdit[gap], &t = theirEdit[gap];
            if (a != Act::Delete)
                mine.push_back(m);
            if (b != Act::Delete)
                theirs.push_back(t);
            const bool conflict = (a == Act::Edit && b == Act::Delete) || (a == Act::Delete && b == Act::Edit) ||
                                  (a == Act::Edit && b == Act::Edit && !sameContent(m, t));
            if (conflict) {
                ++conflicts;
                if (a != Act::Delete)
                    expectedMine.push_back(key(m));
                if (b != Act::Delete)
                    expectedTheirs.push_back(key(t));
                continue;
            }
            deleted += a == Act::Keep && b == Act::Delete;
            edited += a == Act::Keep && b == Act::Edit;
            if (a == Act::Delete || b == Act::Delete)
                continue;
            const std::string kept = key(a == Act::Edit ? m : t);
            expectedMine.push_back(kept);
            expectedTheirs.push_back(kept);
        }
        const MergeResult result = mergeRecords(&base, mine, theirs);
        ASSERT_EQ(result.conflicts.size(), conflicts) << round;
        EXPECT_EQ(result.added, added) << round;
        EXPECT_EQ(result.deleted, deleted) << round;
        EXPECT_EQ(result.edited, edited) << round;
        for (const auto& [choice, wanted] :
             {std::pair{ConflictChoice::Mine, expectedMine}, std::pair{ConflictChoice::Theirs, expectedTheirs}}) {
            const std::vector<std::string> merged = keys(resolveMerge(result, std::vector(conflicts, choice), 1));
            std::vector<std::string> got = merged, want = wanted;
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            ASSERT_EQ(got, want) << round;
            EXPECT_TRUE(keepsOrderOf(merged, keys(mine))) << round;
            EXPECT_TRUE(keepsOrderOf(merged, keys(theirs))) << round;
        }
    }
}

TEST(Merge, LargeLedgersWithFewDifferences) {
    std::vector<LedgerRecord> base;
    for (int i = 0; i < 20000; ++i)
        base.push_back(LedgerRecord{.id = i + 1,
                                    .year = 2026,
                                    .month = 1 + i % 12,
                                    .day = 1 + i % 28,
                                    .item = gbkText("早饭"),
                                    .amount = std::to_string(i % 97) + ".00"});
    std::vector<LedgerRecord> mine = base, theirs = base;
    mine.erase(mine.begin() + 500);
    mine.push_back(LedgerRecord{.item = "mine", .amount = "1.00"});
    theirs[9000].note = "edited";
    theirs.insert(theirs.begin() + 15000, LedgerRecord{.item = "theirs", .amount = "2.00"});
    const MergeResult result = mergeRecords(&base, mine, theirs);
    EXPECT_TRUE(result.conflicts.empty());
    EXPECT_EQ(result.added, 1u);
    EXPECT_EQ(result.edited, 1u);
    const std::vector<LedgerRecord> merged = resolveMerge(result, {}, 30000);
    ASSERT_EQ(merged.size(), 20001u);
    EXPECT_EQ(merged[8999].note, "edited");
    EXPECT_EQ(merged.back().item, "mine");
    EXPECT_EQ(differences(base, mine), 2u);
}

// Plans merge by their entries: a budget by item and first month, a recurring entry by its id.
TEST(Merge, PlansMergeEntryByEntryAndWhatWasHandledTakesTheLater) {
    const auto budget = [](const char* item, double amount) {
        return Budget{.item = gbkText(item), .from = {2026, 1}, .amount = amount};
    };
    const auto entry = [](const char* id, const char* amount, int handledMonth) {
        return Recurring{.id = id,
                         .item = gbkText("房租"),
                         .amount = amount,
                         .day = 31,
                         .start = {2026, 1, 31},
                         .handledThrough = CalendarDate{2026, handledMonth, handledMonth == 11 ? 30 : 31}};
    };
    const Plan base{{budget("", 3000), budget("餐饮", 800)}, {entry("rent", "2600.00", 10)}};
    const struct {
        const char* name;
        Plan mine, theirs;
        std::size_t conflicts;
        Plan mergedAsMine, mergedAsTheirs;
    } cases[] = {
        {"a_change_on_each_side",
         {{budget("", 3500), budget("餐饮", 800)}, {entry("rent", "2600.00", 10)}},
         {{budget("", 3000), budget("餐饮", 800)}, {entry("rent", "2700.00", 11)}},
         0,
         {{budget("", 3500), budget("餐饮", 800)}, {entry("rent", "2700.00", 11)}},
         {{budget("", 3500), budget("餐饮", 800)}, {entry("rent", "2700.00", 11)}}},
        {"handled_further_here_and_edited_there",
         {{budget("", 3000), budget("餐饮", 800)}, {entry("rent", "2600.00", 11)}},
         {{budget("", 3000), budget("餐饮", 800)}, {entry("rent", "2800.00", 10)}},
         0,
         {{budget("", 3000), budget("餐饮", 800)}, {entry("rent", "2800.00", 11)}},
         {{budget("", 3000), budget("餐饮", 800)}, {entry("rent", "2800.00", 11)}}},
        {"the_same_budget_changed_otherwise_and_an_add_on_each",
         {{budget("", 3200), budget("餐饮", 800), budget("交通", 100)}, {entry("rent", "2600.00", 10)}},
         {{budget("", 3500), budget("餐饮", 800)}, {entry("rent", "2600.00", 10), entry("gym", "99.00", 10)}},
         1,
         {{budget("", 3200), budget("餐饮", 800), budget("交通", 100)},
          {entry("rent", "2600.00", 10), entry("gym", "99.00", 10)}},
         {{budget("", 3500), budget("餐饮", 800), budget("交通", 100)},
          {entry("rent", "2600.00", 10), entry("gym", "99.00", 10)}}},
        {"deleted_here_edited_there",
         {{budget("", 3000)}, {entry("rent", "2600.00", 10)}},
         {{budget("", 3000), budget("餐饮", 900)}, {}},
         1,
         {{budget("", 3000)}, {}},
         {{budget("", 3000), budget("餐饮", 900)}, {}}},
    };
    for (const auto& c : cases) {
        const PlanMerge merge = mergePlans(base, c.mine, c.theirs);
        EXPECT_EQ(merge.conflicts.size(), c.conflicts) << c.name;
        for (const auto& [choice, expected] :
             {std::pair{ConflictChoice::Mine, c.mergedAsMine}, std::pair{ConflictChoice::Theirs, c.mergedAsTheirs}})
            EXPECT_EQ(resolvePlanMerge(merge, std::vector(merge.conflicts.size(), choice)), expected) << c.name;
    }
}

TEST(ConflictCopies, EachToolsNamesAreFoundForTheirLedgerAndAreNeverUsers) {
    TempDir dir;
    const struct {
        const char* name;
        const char* tool; // nullptr: not a conflict copy of u.rec
    } names[] = {
        {"u.sync-conflict-20261212-093015-ABCDEF7.rec", "Syncthing"},
        {"u (conflicted copy 2026-12-12 093015).rec", "Nextcloud"},
        {"u (conflicted copy 张三 2026-12-12 093015).rec", "Nextcloud"},
        {"u_conflict-20261212-093015.rec", "Nextcloud"},
        {"u (SFConflict li@example.com 2026-12-12-09-30-15).rec", "Seafile"},
        {"u (Li's conflicted copy 2026-12-12).rec", "云盘"},
        {"u (copy).rec", nullptr},
        {"u.sync-conflict-2026.rec", nullptr},
        {"uu.sync-conflict-20261212-093015-ABCDEF7.rec", nullptr}, // another ledger's
        {"u.sync-conflict-20261212-093015-ABCDEF7.rec.tmp", nullptr},
    };
    dir.write("u.rec", "");
    dir.write("uu.rec", "");
    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& n : names) {
        dir.write(n.name, "");
        if (n.tool)
            expected.emplace_back(dir.path() + n.name, n.tool);
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::pair<std::string, std::string>> found;
    for (const ConflictCopy& copy : conflictCopiesOf(dir.path() + "u.rec"))
        found.emplace_back(copy.path, copy.tool);
    EXPECT_EQ(found, expected);
    for (const std::string& user : listUsers(dir.path()))
        EXPECT_FALSE(isConflictCopyName(user + ".rec")) << user;
    EXPECT_TRUE(isConflictCopyName("uu.sync-conflict-20261212-093015-ABCDEF7.rec"));
}

// Which version a conflict copy is merged from, and what comes of it. Versions are saved a minute
// apart; the copy was written after the last of them unless a case says otherwise.
TEST(ConflictCopies, TheBaseIsAVersionBothSidesWentOnFrom) {
    struct Version {
        const char* records;
        VersionReason reason = VersionReason::Save;
    };
    const struct {
        const char* name;
        std::vector<Version> versions; // oldest first
        const char *mine, *theirs;
        int copyAfter;             // the copy's time: after this many versions were saved
        const char *base, *merged; // merged shown with its conflicts
    } cases[] = {
        // The other went on from "ABCDEFG", deleting three and adding X; this one added H and I
        // after it (versions as near to both as "ABCDEFG" is, but past the parting).
        {"the_parting",
         {{"AB"}, {"ABC"}, {"ABCDEFG"}, {"ABCDEFGH"}, {"ABCDEFGHI"}},
         "ABCDEFGHI",
         "ABCDX",
         5,
         "ABCDEFG",
         "ABCDXHI"},
        // Both changed B and C since "ABC": conflicts, not this side's own newest version as base.
        {"both_changed_the_same_records", {{"ABC"}, {"AB'C'"}}, "AB'C'", "AB\"x", 2, "ABC", "A[B'|B\"]x[C'|]"},
        // The second of three copies, after the first was merged: never from the merge's result.
        {"after_a_merged_copy",
         {{"ABC"}, {"BCx", VersionReason::ConflictCopy}, {"BCx", VersionReason::Merged}},
         "BCx",
         "ACy",
         3,
         "ABC",
         "Cyx"},
        // This computer's file was the copy: it holds this side's save, the base is the one before.
        {"this_sides_save_as_the_copy", {{"ABC"}, {"ABC'"}}, "AB\"C", "ABC'", 2, "ABC", "AB\"C'"},
        // Written before this side's last save: that save cannot be its base.
        {"a_copy_older_than_the_last_save", {{"AB"}, {"ABC'"}}, "ABC'", "Ax", 1, "AB", "AxC'"},
        // This side only saved again: its present state is the base.
        {"nothing_changed_here", {{"ABC"}}, "ABC", "ABx", 1, "ABC", "ABx"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string file = dir.path() + "u.rec";
        const std::time_t start = 1'765'000'000;
        std::time_t when = start;
        for (const Version& version : c.versions) {
            Ledger saved;
            saved.userName = "u";
            saved.password = "pw";
            saved.recordFilePath = dir.path() + "version.rec";
            saved.records = ledger(version.records);
            ASSERT_TRUE(saveLedger(saved));
            HistoryProblem problem;
            ASSERT_TRUE(addVersion(file, saved.recordFilePath, version.reason, when += 60, problem));
        }
        const std::vector<LedgerRecord> mine = ledger(c.mine), theirs = ledger(c.theirs);
        const std::optional<std::vector<LedgerRecord>> base =
            closestBase(file, mine, theirs, start + 60 * c.copyAfter + 30);
        ASSERT_TRUE(base) << c.name;
        EXPECT_EQ(letters(*base), c.base) << c.name;
        EXPECT_EQ(shown(mergeRecords(&*base, mine, theirs)), c.merged) << c.name;
    }
    TempDir empty;
    EXPECT_FALSE(closestBase(empty.path() + "none.rec", ledger("A"), ledger("B"), 2'000'000'000));
}

} // namespace
