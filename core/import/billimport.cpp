/*
 * Turns a bill file into previewed rows and then into ledger records, and keeps the import memory
 * in step with the ledger. openBill reads the bytes as a workbook or as decoded CSV and recognises
 * the format, billRows reads the rows, and preparePreview gives each row an item, a fate and a
 * checked flag from the memory and the ledger. summarize and importTotals report on the prepared
 * bill, and importedRecords turns its checked rows into records. markOf gathers hashed row keys
 * and payment names; beginImport stores them as pending with hashes of the added records,
 * settlePendingImports moves them into the memory once the ledger holds those records, and
 * rememberImport and forgetImport apply or take back a mark directly.
 */
#include "core/import/billimport.h"

#include "core/import/xlsxreader.h"
#include "core/ledger/calendar.h"
#include "core/ledger/contenthash.h"
#include "core/ledger/decimal.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace {

// Progress is reported when the step count is a multiple of this. With 5000 rows the total is
// 10000, and calls come at 0, 2000 and 4000 in the first pass and at 6000 and 8000 in the second.
constexpr std::size_t PROGRESS_EVERY = 2000;

// What tells a record in the ledger and a row apart from others: kind, day and amount.
struct Likeness {
    int kind;
    // Packed as year*10000 + month*100 + day, so a plain integer comparison orders days by date.
    int day; // year, month and day in one number
    // Whole cents, so "5" and "5.00" compare equal.
    long long cents;
    bool operator==(const Likeness&) const = default;
};
struct LikenessHash {
    std::size_t operator()(const Likeness& l) const {
        // Unsigned arithmetic: an amount of any size wraps instead of overflowing.
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(l.cents) * 1'000'003U +
                                          static_cast<std::uint64_t>(l.day) * 7U + static_cast<std::uint64_t>(l.kind));
    }
};
Likeness likeness(RecordKind kind, int year, int month, int day, const std::string& amount) {
    // The amount is parsed and rounded to the nearest cent, so "12.34" becomes 1234.
    return {static_cast<int>(kind), (year * 100 + month) * 100 + day, std::llround(parseDecimal(amount) * 100)};
}

bool isImported(RowFate fate) {
    return fate == RowFate::Import || fate == RowFate::Refund || fate == RowFate::Transfer;
}

// Finds a refund's payment among the rows of this bill: by its name, or by the longest start of it.
std::optional<std::size_t> paymentInBill(const std::unordered_map<std::string, std::size_t>& payments,
                                         const BillRow& refund) {
    // First the full name is tried; only when originalIsPrefix is set are ever shorter starts
    // tried. Names of two bytes or fewer are never looked up.
    for (std::size_t length = refund.original.size(); length > 2; --length) {
        if (const auto found = payments.find(refund.original.substr(0, length)); found != payments.end())
            return found->second;
        if (!refund.originalIsPrefix)
            break;
    }
    return std::nullopt;
}

// A refund's payment imported in an earlier bill and not in the memory (imported before it kept
// payments, or by another program): in the ledger, the latest expense whose note begins with the
// refund's counterpart (an imported note is the counterpart, then the goods), no later than the
// refund and of at least its amount.
std::optional<std::string> paymentInLedger(const std::vector<LedgerRecord>& ledger, const BillRow& refund) {
    if (refund.counterpart.empty())
        return std::nullopt;
    const LedgerRecord* found = nullptr;
    // The refund's sign is dropped, and half a cent of slack absorbs floating-point rounding in
    // the amount comparison.
    const double refunded = std::fabs(parseDecimal(refund.amount));
    const auto day = [](int y, int m, int d) { return (y * 100 + m) * 100 + d; };
    const int by = day(refund.date.year, refund.date.month, refund.date.day);
    for (const LedgerRecord& record : ledger)
        if (record.kind == RecordKind::Expense && record.note.starts_with(refund.counterpart) &&
            day(record.year, record.month, record.day) <= by && parseDecimal(record.amount) >= refunded - 0.005 &&
            (!found || day(record.year, record.month, record.day) >= day(found->year, found->month, found->day)))
            found = &record;
    return found ? std::optional(found->item) : std::nullopt;
}

} // namespace

std::optional<OpenedBill> openBill(std::string_view bytes, TableProblem& problem) {
    OpenedBill opened;
    // A zip archive is taken as an .xlsx workbook; anything else must decode as text.
    if (looksLikeZip(bytes)) {
        std::optional<TextTable> table = readWorkbookTable(bytes, problem);
        if (!table)
            return std::nullopt;
        opened.table = std::move(*table);
        opened.workbook = true;
    } else {
        const std::optional<DecodedText> text = decodeText(bytes);
        if (!text) {
            problem = {0, "文件既不是UTF-8也不是GB18030编码的文本，无法识别"};
            return std::nullopt;
        }
        // A NUL character in decoded text means the bytes are binary data, not a table.
        if (text->text.find('\0') != std::string::npos) {
            problem = {0, "文件不是文本（含有空字符），无法识别"};
            return std::nullopt;
        }
        std::optional<TextTable> table = parseCsv(text->text, guessSeparator(text->text), problem);
        if (!table)
            return std::nullopt;
        opened.table = std::move(*table);
    }
    if (opened.table.rows.empty()) {
        problem = {0, "文件中没有任何内容"};
        return std::nullopt;
    }
    // recognise also sets headerRow, which readBill needs later for known formats.
    opened.format = recognise(opened.table, opened.headerRow);
    return opened;
}

Bill billRows(const OpenedBill& opened, const ImportMemory& memory, const std::optional<CsvMapping>& mapping) {
    // Known formats ignore both the mapping argument and any remembered mapping.
    if (opened.format != BillFormat::Csv)
        return readBill(opened.table, opened.format, opened.headerRow);
    if (mapping)
        return readCsv(opened.table, *mapping);
    const std::size_t headerRow = guessHeaderRow(opened.table);
    // The remembered mapping is looked up by the cells of the guessed header row.
    if (const std::optional<CsvMapping> remembered = memory.mappingFor(opened.table.rows[headerRow]))
        return readCsv(opened.table, *remembered);
    return readCsv(opened.table, guessMapping(opened.table, headerRow));
}

bool preparePreview(Bill& bill, const ImportMemory& memory, const std::vector<LedgerRecord>& ledger,
                    const std::function<bool(std::size_t, std::size_t)>& progress) {
    std::vector<BillRow>& rows = bill.rows;
    // Doubled because the refund pass and the duplicate pass each report one step per row.
    const std::size_t total = rows.size() * 2;
    const auto stepped = [&](std::size_t done) {
        return !progress || done % PROGRESS_EVERY != 0 || progress(done, total);
    };
    applyItemRules(rows, memory.rules);

    // A refund gets the item of its payment, in this bill or imported before; the refund of a
    // payment that was itself not imported is not imported either.
    std::unordered_map<std::string, std::size_t> payments;
    // The map is built only when a refund is present. emplace keeps the first row for a repeated
    // name, so the earliest payment wins.
    if (std::any_of(rows.begin(), rows.end(), [](const BillRow& row) { return row.fate == RowFate::Refund; }))
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].fate != RowFate::Refund)
                for (const std::string& name : paymentNames(rows[i]))
                    payments.emplace(name, i);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!stepped(i))
            return false;
        BillRow& row = rows[i];
        // Refunds whose original is two bytes or shorter are skipped, matching paymentInBill's
        // lower limit on name length.
        if (row.fate != RowFate::Refund || row.original.size() <= 2)
            continue;
        if (const std::optional<std::size_t> payment = paymentInBill(payments, row)) {
            // A refund of a closed payment gets its own fate and is not imported.
            if (rows[*payment].fate == RowFate::Closed)
                row.fate = RowFate::RefundOfClosed;
            else
                row.item = rows[*payment].item;
        } else if (const std::optional<std::string> item = memory.paymentItem(row.original, row.originalIsPrefix)) {
            row.item = *item;
        } else if (const std::optional<std::string> item = paymentInLedger(ledger, row)) {
            row.item = *item;
        }
    }

    // What was imported before is not imported again; what stands twice in this bill is left
    // unchecked, the user to say whether it happened twice.
    std::unordered_set<std::string> seen;
    seen.reserve(rows.size());
    // The memory check comes first. Among rows new to the memory, the first with a given key keeps
    // its fate and each later one becomes RepeatedInBill.
    for (BillRow& row : rows)
        if (isImported(row.fate) && memory.wasImported(row.key))
            row.fate = RowFate::AlreadyImported;
        else if (isImported(row.fate) && !seen.insert(row.key).second)
            row.fate = RowFate::RepeatedInBill;

    // What the ledger holds already, typed by hand say. The rows imported before stand for their
    // own records first.
    std::unordered_map<Likeness, std::size_t, LikenessHash> inLedger;
    inLedger.reserve(ledger.size());
    for (const LedgerRecord& record : ledger)
        ++inLedger[likeness(record.kind, record.year, record.month, record.day, record.amount)];
    const auto takeMatch = [&](const BillRow& row) {
        const auto found = inLedger.find(likeness(row.kind, row.date.year, row.date.month, row.date.day, row.amount));
        if (found == inLedger.end() || found->second == 0)
            return false;
        --found->second;
        return true;
    };
    // Example: the ledger holds one expense of 5.00 on a day, and the bill has an already-imported
    // row and a new row both matching it. The first takes the count to 0, so the new row is not
    // flagged.
    for (const BillRow& row : rows)
        if (row.fate == RowFate::AlreadyImported)
            takeMatch(row);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!stepped(rows.size() + i))
            return false;
        BillRow& row = rows[i];
        // Transfers are never flagged and never use up a ledger match.
        if (isImported(row.fate) && row.fate != RowFate::Transfer && takeMatch(row))
            row.fate = RowFate::PossibleDuplicate;
        // Every row's checked flag is reset here from its final fate, including rows no earlier
        // step changed.
        row.checked = importedByDefault(row.fate);
    }
    return true;
}

BillSummary summarize(const Bill& bill) {
    BillSummary summary;
    const auto earlier = [](const CalendarDate& a, const CalendarDate& b) {
        return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
    };
    for (const BillRow& row : bill.rows) {
        // Year 0 marks a row with no date; such rows are neither counted nor used for the period.
        if (row.date.year == 0)
            continue;
        ++summary.transactions;
        if (!summary.from || earlier(row.date, *summary.from))
            summary.from = row.date;
        if (!summary.to || earlier(*summary.to, row.date))
            summary.to = row.date;
    }
    return summary;
}

ImportTotals importTotals(const Bill& bill) {
    ImportTotals totals;
    for (const BillRow& row : bill.rows) {
        // Checked transfers are only counted; they add no records and no value.
        if (row.checked && row.fate == RowFate::Transfer)
            ++totals.transfers;
        if (!row.checked || !importable(row.fate) || row.fate == RowFate::Transfer)
            continue;
        // The value is quantity times amount, so quantity "2" with amount "3.50" adds 7.
        const double value = parseDecimal(row.quantity) * parseDecimal(row.amount);
        switch (row.kind) {
        case RecordKind::Expense:
            ++totals.expenses;
            totals.expense += value;
            break;
        case RecordKind::Income:
            ++totals.incomes;
            totals.income += value;
            break;
        // Every other kind is counted as a debt and adds no value to either total.
        default:
            ++totals.debts;
            break;
        }
    }
    return totals;
}

std::vector<LedgerRecord> importedRecords(const Bill& bill, std::int32_t firstId) {
    std::vector<const BillRow*> chosen;
    for (const BillRow& row : bill.rows)
        if (row.checked && importable(row.fate) && row.fate != RowFate::Transfer)
            chosen.push_back(&row);
    // A bill's transactions in the order of their dates; the program's own export in its own order,
    // the ledger's, so its records come back as they were.
    if (bill.format != BillFormat::Own)
        std::stable_sort(chosen.begin(), chosen.end(), [](const BillRow* a, const BillRow* b) {
            return std::tie(a->date.year, a->date.month, a->date.day, a->seconds, a->line) <
                   std::tie(b->date.year, b->date.month, b->date.day, b->seconds, b->line);
        });
    std::vector<LedgerRecord> records;
    // Counting in unsigned arithmetic makes the increment wrap defined; each value is cast back to
    // int32 for the record.
    auto id = static_cast<std::uint32_t>(firstId);
    for (const BillRow* row : chosen)
        records.push_back(LedgerRecord{static_cast<std::int32_t>(id++), row->kind, row->date.year, row->date.month,
                                       row->date.day, row->item, row->quantity, row->amount, row->writtenOff, row->note,
                                       RecordTags{.account = row->account}});
    return records;
}

ImportMark markOf(const Bill& bill) {
    ImportMark mark;
    for (const BillRow& row : bill.rows) {
        // Unlike importedRecords, checked transfers are included here, so the memory remembers
        // them too.
        if (!row.checked || !importable(row.fate))
            continue;
        mark.keys.push_back(hashText(row.key));
        for (const std::string& name : paymentNames(row))
            mark.payments.emplace_back(hashText(name), row.item);
    }
    return mark;
}

void rememberImport(ImportMemory& memory, const ImportMark& mark) {
    memory.imported.insert(mark.keys.begin(), mark.keys.end());
    // A later payment with the same name overwrites the item remembered earlier.
    for (const auto& [name, item] : mark.payments)
        memory.payments[name] = item;
}

void forgetImport(ImportMemory& memory, const ImportMark& mark) {
    // Keys and payment names are erased whether or not this mark was the one that added them.
    for (const std::string& key : mark.keys)
        memory.imported.erase(key);
    for (const auto& [name, item] : mark.payments)
        memory.payments.erase(name);
}

namespace {

std::string recordHash(const LedgerRecord& r) {
    // Every content field except the id and tags goes into the hash, so records are matched by
    // content even after ids change.
    return hashText(std::to_string(static_cast<int>(r.kind)) + "|" + formatDate(r.year, r.month, r.day) + "|" + r.item +
                    "|" + r.quantity + "|" + r.amount + "|" + r.writtenOff + "|" + r.note);
}

} // namespace

void beginImport(ImportMemory& memory, const ImportMark& mark, const std::vector<LedgerRecord>& added) {
    PendingImport pending;
    pending.keys.insert(mark.keys.begin(), mark.keys.end());
    pending.payments.insert(mark.payments.begin(), mark.payments.end());
    for (const LedgerRecord& record : added)
        pending.records.push_back(recordHash(record));
    memory.pending.push_back(std::move(pending));
}

bool settlePendingImports(ImportMemory& memory, const std::vector<LedgerRecord>& ledger, bool keepUnsaved) {
    // Returns at once when nothing is pending, which counts as no change.
    if (memory.pending.empty())
        return false;
    std::vector<PendingImport> waiting;
    std::unordered_map<std::string, std::size_t> held;
    for (const LedgerRecord& record : ledger)
        ++held[recordHash(record)];
    for (const PendingImport& pending : memory.pending) {
        std::unordered_map<std::string, std::size_t> wanted;
        for (const std::string& record : pending.records)
            ++wanted[record];
        // An import counts as saved only when the ledger holds each of its record hashes at least
        // as many times as the import added it.
        const bool saved = std::all_of(wanted.begin(), wanted.end(), [&](const auto& entry) {
            const auto found = held.find(entry.first);
            return found != held.end() && found->second >= entry.second;
        });
        if (!saved) {
            if (keepUnsaved)
                waiting.push_back(pending);
            continue;
        }
        for (const auto& [record, count] : wanted)
            held[record] -= count;
        memory.imported.insert(pending.keys.begin(), pending.keys.end());
        for (const auto& [name, item] : pending.payments)
            memory.payments[name] = item;
    }
    // True when any pending import was settled or dropped, which the caller takes as a sign the
    // memory needs saving.
    const bool changed = waiting.size() != memory.pending.size();
    memory.pending = std::move(waiting);
    return changed;
}
