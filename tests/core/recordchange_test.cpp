// Changes to the records, undone and done again: every field and position comes back.
#include "core/ledger/gbk.h"
#include "core/ledger/packedrecords.h"
#include "core/ledger/recordchange.h"
#include "core/pages/pagelists.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

// Each record's item and amount derive from its id, so any two records differ. The note holds a CR
// LF pair, so line endings in texts must survive too.
LedgerRecord made(int id) {
    return LedgerRecord{
        .id = id, .item = "r" + std::to_string(id), .amount = std::to_string(id) + ".00", .note = "n\r\n"};
}

TEST(RecordChange, DeletionsComeBackWhereTheyWereWithEveryField) {
    std::vector<LedgerRecord> records;
    for (int i = 1; i <= 6; ++i)
        records.push_back(made(i));
    const std::vector<LedgerRecord> before = records;
    ListTable byId;
    byId.hidden = HiddenNumber::Id;
    // The ids 5, 2 and 4 are listed out of order, and the table's rows are given as 0, 1 and 2.
    byId.rows = {{"5"}, {"2"}, {"4"}};
    const RecordChange selected = deleteRowsById(records, byId, {0, 1, 2}); // rows in any order
    ListTable byPosition;
    byPosition.hidden = HiddenNumber::Position;
    byPosition.rows = {{"0"}, {"2"}};
    byPosition.rowKinds = {NO_KIND, NO_KIND};
    // After the first deletion the records are ids 1, 3 and 6. Row 1 holds position "2", so the
    // record with id 6 goes, which leaves two records.
    const std::optional<RecordChange> day = deleteDayRow(records, byPosition, 1);
    ASSERT_TRUE(day);
    const std::vector<LedgerRecord> after = records;
    EXPECT_EQ(records.size(), 2u);
    undoChange(records, *day); // the last change first
    undoChange(records, selected);
    EXPECT_EQ(records, before);
    redoChange(records, selected);
    redoChange(records, *day);
    EXPECT_EQ(records, after);
}

// Random adds, edits, deletions of several records and replacements of all, on random ledgers:
// undoing them last first gives every state back in turn, and doing them again gives the end.
TEST(RecordChange, AnySequenceUndoesAndRedoesToEveryStateItPassed) {
    // The fixed seed makes every round the same on each run.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<LedgerRecord> records;
        int next = 1;
        for (int i = random() % 8; i > 0; --i)
            records.push_back(made(next++));
        // states[0] is the starting ledger. One state is pushed after every change, so states[i]
        // is the ledger before changes[i].
        std::vector<std::vector<LedgerRecord>> states{records};
        std::vector<RecordChange> changes;
        for (int step = 0; step < 6; ++step) {
            RecordChange change;
            switch (random() % 4) {
            case 0: // an add or an import of several
                for (int i = 1 + random() % 3; i > 0; --i)
                    records.push_back(made(next++));
                // The change covers the records from the size before this step to the end, which
                // is why the earlier state's size is passed.
                change = appendedRecords(ChangeKind::Add, records, states.back().size());
                break;
            case 1: { // an edit
                // Skipping an edit on an empty ledger pushes neither a change nor a state, so the
                // two vectors stay in step.
                if (records.empty())
                    continue;
                const std::size_t at = random() % records.size();
                const LedgerRecord before = records[at];
                records[at].note += "!";
                change = replacedRecord(ChangeKind::Edit, at, before, records[at]);
                break;
            }
            case 2: { // a deletion of any rows
                ListTable byId;
                byId.hidden = HiddenNumber::Id;
                std::vector<std::size_t> rows;
                for (const LedgerRecord& record : records)
                    if (random() % 2) {
                        rows.push_back(byId.rows.size());
                        byId.rows.push_back({std::to_string(record.id)});
                    }
                // The subset may be empty, and the ids are unique because next only grows.
                change = deleteRowsById(records, byId, rows);
                break;
            }
            default: { // a restore
                std::vector<LedgerRecord> fresh;
                for (int i = random() % 4; i > 0; --i)
                    fresh.push_back(made(next++));
                // replacedAll is given the old records before they are overwritten with fresh.
                change = replacedAll(ChangeKind::Restore, records, fresh);
                records = fresh;
                break;
            }
            }
            changes.push_back(change);
            states.push_back(records);
        }
        // Counts down from the last change to 0. After undoing change i, the ledger must equal the
        // state from before it.
        for (std::size_t i = changes.size(); i-- > 0;) {
            undoChange(records, changes[i]);
            ASSERT_EQ(records, states[i]) << "round " << round << " undo " << i;
        }
        for (const RecordChange& change : changes)
            redoChange(records, change);
        ASSERT_EQ(records, states.back()) << "round " << round;
    }
}

TEST(RecordChange, NamesAndSavesFollowTheirKind) {
    struct Case {
        ChangeKind kind;
        const char* name;
        ChangeSave save;
    };
    // Only Restore always saves; the other kinds save only when autosave is on.
    for (const Case& c : {Case{ChangeKind::Add, "添加", ChangeSave::WhenAutoSave},
                          Case{ChangeKind::Delete, "删除", ChangeSave::WhenAutoSave},
                          Case{ChangeKind::BackupImport, "导入记录", ChangeSave::WhenAutoSave},
                          Case{ChangeKind::Restore, "恢复", ChangeSave::Always}}) {
        EXPECT_EQ(changeName(c.kind), gbkText(c.name));
        EXPECT_EQ(changeSave(c.kind), c.save);
    }
}

} // namespace

// The records as last saved are kept packed: every field comes back, texts of any length (a
// length of 128 bytes and more takes two bytes, of 16,384 and more three), and any one field
// changed, a record more or less, or the order changed, is told apart.
TEST(PackedRecords, GiveBackEveryFieldAndNoticeEveryChange) {
    // Random bytes, zero included, fill every text. The lengths 127/128 and 16383/16384 sit on
    // both sides of where a packed length grows from one byte to two and from two to three.
    std::mt19937 random(20261213);
    const auto text = [&random](std::size_t length) {
        std::string t(length, '\0');
        for (char& c : t)
            c = static_cast<char>(random());
        return t;
    };
    for (int round = 0; round < 202; ++round) {
        // The last two rounds large enough to be packed in two halves at once.
        std::vector<LedgerRecord> records(round < 200 ? random() % 6 : 30'001 + round);
        for (LedgerRecord& r : records) {
            r.id = static_cast<std::int32_t>(random());
            r.kind = static_cast<RecordKind>(random() % 5);
            r.year = static_cast<std::int32_t>(random());
            // Month and day take values such as 0 that are not dates, which the packing must still
            // give back.
            r.month = static_cast<std::int32_t>(random() % 13);
            r.day = static_cast<std::int32_t>(random() % 32);
            const std::size_t lengths[] = {0, 1, 15, 127, 128, 16383, 16384, 70000};
            // In the two large rounds, notes stay at most 128 bytes long, and items never exceed
            // 127 in any round.
            const std::size_t longest = records.size() > 10 ? 5 : std::size(lengths);
            r.item = text(lengths[random() % 4]);
            r.quantity = text(random() % 8);
            r.amount = text(random() % 12);
            r.writtenOff = text(random() % 12);
            r.note = text(lengths[random() % longest]);
            r.tags = {static_cast<std::uint32_t>(random()), static_cast<std::uint32_t>(random()), random() % 2 == 0};
        }
        const PackedRecords packed(records);
        ASSERT_EQ(packed.unpack(), records);
        ASSERT_TRUE(packed.holds(records));
        // The changes below need a record to alter, so an empty ledger stops after the round trip.
        if (records.empty())
            continue;
        // Each change alters one field of one randomly chosen record, and holds must then be
        // false.
        const std::vector<std::function<void(LedgerRecord&)>> changes = {
            [](LedgerRecord& r) { ++r.id; },
            [](LedgerRecord& r) { r.kind = static_cast<RecordKind>(static_cast<int>(r.kind) + 1); },
            [](LedgerRecord& r) { ++r.day; },
            [](LedgerRecord& r) { r.item += 'x'; },
            [](LedgerRecord& r) { r.note.insert(0, 1, 'x'); },
            [](LedgerRecord& r) { r.amount += '0'; },
            [](LedgerRecord& r) { r.tags.reconciled = !r.tags.reconciled; },
            [](LedgerRecord& r) { ++r.tags.account; },
        };
        for (const auto& change : changes) {
            std::vector<LedgerRecord> changed = records;
            change(changed[random() % changed.size()]);
            EXPECT_FALSE(packed.holds(changed));
        }
        std::vector<LedgerRecord> longer = records;
        // One record more, a copy of the first, must be noticed as well.
        longer.push_back(records.front());
        EXPECT_FALSE(packed.holds(longer));
        // Swapping equal first and last records would change nothing, so the order check runs only
        // when they differ.
        if (records.size() > 1 && records.front() != records.back()) {
            std::vector<LedgerRecord> reordered = records;
            std::swap(reordered.front(), reordered.back());
            EXPECT_FALSE(packed.holds(reordered));
        }
    }
}
