/*
 * Turns the ledger's lent and borrowed records into debt figures per counterpart, and into the
 * tables that show them. debtsByPerson groups the records by their item, which names the person,
 * and sums each side's totals and written-off amounts. debtsByPersonList shows those sums with a
 * 合计 row. personDebtList lists one person's records themselves, with the debt page's columns.
 * Records of any other kind are ignored throughout.
 */
#include "core/plan/debts.h"

#include "core/ledger/decimal.h"
#include "core/ledger/gbk.h"
#include "core/pages/pagelists.h"
#include "core/stats/figures.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

std::vector<PersonDebts> debtsByPerson(const std::vector<LedgerRecord>& records) {
    std::vector<PersonDebts> people;
    // Maps each person's name to their index in `people`, so grouping takes one pass and people
    // first appear in ledger order, before the sort.
    std::unordered_map<std::string, std::size_t> at;
    for (const LedgerRecord& record : records) {
        if (record.kind != RecordKind::Lent && record.kind != RecordKind::Borrowed)
            continue;
        const auto [found, added] = at.try_emplace(record.item, people.size());
        if (added)
            people.push_back({.person = record.item});
        PersonDebts& person = people[found->second];
        // What was written off is the record's total less what stays open: a loan of 100 with 30
        // still open counts 70 written off.
        const double total = recordTotal(record), writtenOff = total - openAmount(record);
        if (record.kind == RecordKind::Lent) {
            person.lent += total;
            person.lentWrittenOff += writtenOff;
        } else {
            person.borrowed += total;
            person.borrowedWrittenOff += writtenOff;
        }
    }
    std::sort(people.begin(), people.end(), [](const PersonDebts& a, const PersonDebts& b) {
        // Compared in whole cents, so float noise between equal sums does not break a tie; ties
        // fall to the name's byte order.
        const double openA = toCents(a.openLent() + a.openBorrowed()), openB = toCents(b.openLent() + b.openBorrowed());
        return openA != openB ? openA > openB : a.person < b.person;
    });
    return people;
}

ListTable debtsByPersonList(const std::vector<PersonDebts>& people) {
    ListTable list;
    list.columns = makeColumns({{"对象", 100, Align::Center},
                                {"借出", 90, Align::Right},
                                {"已收回", 90, Align::Right},
                                {"待收回", 90, Align::Right},
                                {"借入", 90, Align::Right},
                                {"已归还", 90, Align::Right},
                                {"待归还", 90, Align::Right}});
    const auto row = [&](const PersonDebts& p) {
        list.rows.push_back({p.person, money(p.lent), money(p.lentWrittenOff), money(p.openLent()), money(p.borrowed),
                             money(p.borrowedWrittenOff), money(p.openBorrowed())});
    };
    PersonDebts total{.person = gbkText("合计")};
    for (const PersonDebts& person : people) {
        row(person);
        // A row takes the kind of whichever side stays larger; a person whose open sides are
        // equal, zeros included, shows as lent.
        list.rowKinds.push_back(person.openLent() >= person.openBorrowed() ? RecordKind::Lent : RecordKind::Borrowed);
        total.lent += person.lent;
        total.lentWrittenOff += person.lentWrittenOff;
        total.borrowed += person.borrowed;
        total.borrowedWrittenOff += person.borrowedWrittenOff;
    }
    // The 合计 row appears only with at least one person; the two fields are set anyway, and then
    // show totals of zero.
    if (!people.empty()) {
        row(total);
        list.rowKinds.push_back(NO_KIND);
    }
    list.fields = {{gbkText("待收回合计："), money(total.openLent())},
                   {gbkText("待归还合计："), money(total.openBorrowed())}};
    return list;
}

ListTable personDebtList(const std::vector<LedgerRecord>& records, const std::string& person) {
    ListTable list;
    list.hidden = HiddenNumber::Id;
    list.columns = pageColumns(PageView::Debt);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < records.size(); ++i)
        if ((records[i].kind == RecordKind::Lent || records[i].kind == RecordKind::Borrowed) &&
            records[i].item == person)
            order.push_back(i);
    // Latest date first; the sort is stable, so records of one day keep their ledger order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const LedgerRecord &x = records[a], &y = records[b];
        return std::tie(x.year, x.month, x.day) > std::tie(y.year, y.month, y.day);
    });
    for (const std::size_t i : order) {
        const LedgerRecord& r = records[i];
        list.rows.push_back({std::to_string(r.id), formatDate(r.year, r.month, r.day), kindName(r.kind), r.item,
                             money(recordTotal(r)), normalizeDecimal(r.writtenOff), r.note});
        list.rowKinds.push_back(r.kind);
    }
    return list;
}
