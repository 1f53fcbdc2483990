#include "core/export/csvexport.h"

#include "core/ledger/gbk.h"
#include "core/stats/figures.h"

#include <tuple>

namespace {

// A field as RFC 4180 writes it: quoted, its quotes doubled, when it holds a comma, a quote or a
// line break (or begins with a blank a spreadsheet would drop).
std::string field(const std::string& utf8) {
    if (utf8.find_first_of(",\"\r\n") == std::string::npos && !utf8.starts_with(' '))
        return utf8;
    std::string quoted = "\"";
    for (const char c : utf8)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

bool within(const LedgerRecord& r, const std::optional<CalendarDate>& from, const std::optional<CalendarDate>& to) {
    const auto day = std::tie(r.year, r.month, r.day);
    return (!from || day >= std::tie(from->year, from->month, from->day)) &&
           (!to || day <= std::tie(to->year, to->month, to->day));
}

} // namespace

std::string recordsCsv(const std::vector<LedgerRecord>& records, const std::optional<CalendarDate>& from,
                       const std::optional<CalendarDate>& to) {
    std::string out = "\xEF\xBB\xBF日期,类别,项目,数量,金额,已销账,备注\r\n";
    for (const LedgerRecord& r : records) {
        if (!within(r, from, to))
            continue;
        out += formatDate(r.year, r.month, r.day) + "," + field(gbkToUtf8(kindName(r.kind))) + "," +
               field(gbkToUtf8(r.item)) + "," + field(gbkToUtf8(r.quantity)) + "," + field(gbkToUtf8(r.amount)) + "," +
               field(gbkToUtf8(r.writtenOff)) + "," + field(gbkToUtf8(r.note)) + "\r\n";
    }
    return out;
}
