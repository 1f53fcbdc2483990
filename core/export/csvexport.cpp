/*
 * Builds the CSV text of the records, and of the account book's transfers when it has accounts,
 * within optional inclusive date bounds. Record text is converted from GBK to UTF-8 and escaped
 * field by field, and transfers follow the records, sorted by date.
 */
#include "core/export/csvexport.h"

#include "core/ledger/gbk.h"
#include "core/stats/figures.h"

#include <algorithm>
#include <tuple>

namespace {

// A field as RFC 4180 writes it: quoted, its quotes doubled, when it holds a comma, a quote or a
// line break (or begins with a blank a spreadsheet would drop).
std::string field(const std::string& utf8) {
    // Examples: `a"b` becomes `"a""b"`, ` x` becomes `" x"`, and `ab` is returned as it is.
    if (utf8.find_first_of(",\"\r\n") == std::string::npos && !utf8.starts_with(' '))
        return utf8;
    std::string quoted = "\"";
    for (const char c : utf8)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

bool within(CalendarDate date, const std::optional<CalendarDate>& from, const std::optional<CalendarDate>& to) {
    // Dates compare as (year, month, day) tuples, so 2023-12-31 comes before 2024-01-01, and a
    // date equal to either bound is inside.
    const auto day = std::tie(date.year, date.month, date.day);
    return (!from || day >= std::tie(from->year, from->month, from->day)) &&
           (!to || day <= std::tie(to->year, to->month, to->day));
}

} // namespace

std::string recordsCsv(const std::vector<LedgerRecord>& records, const std::optional<CalendarDate>& from,
                       const std::optional<CalendarDate>& to, const AccountBook& book) {
    const bool accounts = !book.empty();
    const auto nameOf = [&](std::uint32_t id) {
        const Account* account = findAccount(book, id);
        return account ? field(gbkToUtf8(account->name)) : std::string();
    };
    // The leading three bytes are the UTF-8 byte-order mark.
    std::string out = accounts ? "\xEF\xBB\xBF日期,类别,项目,数量,金额,已销账,备注,账户,手续费\r\n"
                               : "\xEF\xBB\xBF日期,类别,项目,数量,金额,已销账,备注\r\n";
    for (const LedgerRecord& r : records) {
        // A fee record is skipped only while its transfer is in the book; a fee without one is
        // written as an ordinary record.
        if (!within({r.year, r.month, r.day}, from, to) ||
            (accounts && r.tags.feeOf != 0 && findTransfer(book, r.tags.feeOf)))
            continue;
        out += formatDate(r.year, r.month, r.day) + "," + field(gbkToUtf8(kindName(r.kind))) + "," +
               field(gbkToUtf8(r.item)) + "," + field(gbkToUtf8(r.quantity)) + "," + field(gbkToUtf8(r.amount)) + "," +
               field(gbkToUtf8(r.writtenOff)) + "," + field(gbkToUtf8(r.note));
        // The 手续费 column of a record row stays empty.
        out += accounts ? "," + nameOf(accountOf(book, r)) + ",\r\n" : "\r\n";
    }
    if (!accounts)
        return out;
    std::vector<const Transfer*> transfers;
    for (const Transfer& t : book.transfers)
        if (within(t.date, from, to))
            transfers.push_back(&t);
    // Stable, so transfers of one day keep their order in the book.
    std::stable_sort(transfers.begin(), transfers.end(), [](const Transfer* a, const Transfer* b) {
        return std::tie(a->date.year, a->date.month, a->date.day) < std::tie(b->date.year, b->date.month, b->date.day);
    });
    for (const Transfer* t : transfers)
        out += formatDate(t->date.year, t->date.month, t->date.day) + ",转账," + nameOf(t->to) + ",1.00," + t->amount +
               ",0.00," + field(gbkToUtf8(t->note)) + "," + nameOf(t->from) + "," + t->fee + "\r\n";
    return out;
}
