// Finding records: search.
#include "cli/commandsupport.h"

#include "core/ledger/decimal.h"
#include "core/ledger/gbk.h"
#include "core/search/search.h"

#include <map>
#include <memory>
#include <ostream>

namespace {

// Maps --kind names to kinds. addSearchCommands builds the allowed values from these keys, so a
// name added here becomes valid for both.
const std::map<std::string, RecordKind> KINDS = {{"expense", RecordKind::Expense},
                                                 {"income", RecordKind::Income},
                                                 {"lent", RecordKind::Lent},
                                                 {"borrowed", RecordKind::Borrowed}};

// Optional fields tell an option that was not given apart from one given empty.
struct Options {
    std::string file;
    PasswordInput password;
    std::optional<std::string> text, from, to, least, most, debts;
    std::vector<std::string> kinds;
};

// option names the option in the message. The caller passes min and max, the user's option names,
// not the field names.
double amountFrom(const std::string& text, const char* option) {
    const std::optional<double> amount = parseDecimalExactly(text);
    if (!amount)
        throw InputError(std::string("--") + option + " must be an amount: " + text);
    return *amount;
}

// The list without its hidden column: what a person reads.
ListTable shownColumns(ListTable list) {
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < list.columns.size(); ++i)
        if (list.columns[i].width > 0)
            shown.push_back(i);
    // Generic, so one lambda trims both the column list and each row of strings.
    const auto keep = [&](auto& cells) {
        std::remove_reference_t<decltype(cells)> kept;
        for (const std::size_t i : shown)
            kept.push_back(std::move(cells[i]));
        cells = std::move(kept);
    };
    keep(list.columns);
    for (std::vector<std::string>& row : list.rows)
        keep(row);
    return list;
}

void search(const Options& o, CommandIo& io) {
    SearchQuery query;
    // The text is converted to GBK to be compared with the records' GBK texts.
    if (o.text)
        query.text = toGbk(*o.text, "--text");
    if (o.from)
        query.from = dateFrom(*o.from, "from");
    if (o.to)
        query.to = dateFrom(*o.to, "to");
    for (const std::string& kind : o.kinds)
        query.kinds.push_back(KINDS.at(kind));
    if (o.least)
        query.least = amountFrom(*o.least, "min");
    if (o.most)
        query.most = amountFrom(*o.most, "max");
    if (o.debts)
        query.debts = *o.debts == "open" ? SearchQuery::Debts::Open : SearchQuery::Debts::WrittenOff;
    StoredHeader header;
    std::vector<LedgerRecord> records;
    readLedgerFile(o.file, passwordOf(o.password, io, o.file), header, records, io);
    // searchRecords picks the matches, searchList turns them into the list, and the hidden column
    // is removed last.
    io.out << listView(shownColumns(searchList(records, searchRecords(records, query)))).dump(2) << '\n';
}

} // namespace

void addSearchCommands(CLI::App& app, CommandIo& io) {
    const auto options = std::make_shared<Options>();
    Options& o = *options;
    CLI::App* sub = app.add_subcommand(
        "search", "Print the records matching every condition given, newest first, as 查找 lists them: "
                  "{\"columns\": [\"日期\", \"类别\", \"项目\", \"数量\", \"金额\", \"总额\", \"销账额\", \"备注\"], "
                  "\"rows\", \"fields\": {\"条数\", \"支出合计\", \"收入合计\", \"借出合计\", \"借入合计\"}}.");
    sub->add_option("FILE", o.file, "the record file")->required();
    addPasswordOptions(sub, o.password, "the file's password");
    sub->add_option("--text", o.text,
                    "found in the item (the counterpart of a debt) or the note; Latin letters "
                    "without regard to case");
    sub->add_option("--from", o.from, "the first day, YYYY-MM-DD");
    sub->add_option("--to", o.to, "the last day, YYYY-MM-DD");
    std::vector<std::string> kindNames;
    for (const auto& [name, kind] : KINDS)
        kindNames.push_back(name);
    sub->add_option("--kind", o.kinds, "expense, income, lent or borrowed; more than one allowed")
        ->check(CLI::IsMember(kindNames));
    sub->add_option("--min", o.least, "the least total (quantity × amount)");
    sub->add_option("--max", o.most, "the largest total");
    sub->add_option("--debts", o.debts, "open or written-off: debts only, by whether they are written off")
        ->check(CLI::IsMember({"open", "written-off"}));
    sub->callback([&io, options] { search(*options, io); });
}
