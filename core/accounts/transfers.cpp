/*
 * Keeps a transfer and its one fee record in step, the two linked by the record's feeOf tag.
 * transferProblem checks a transfer before it is put, and putTransfer stores it, then adds,
 * rewrites or removes its fee record. removeTransfer drops both. The RecordChange each returns
 * describes only what happened to the records, with kind Transfer.
 */
#include "core/accounts/transfers.h"

#include "core/ledger/decimal.h"
#include "core/ledger/gbk.h"

#include <algorithm>

std::string transferProblem(const AccountBook& book, const Transfer& transfer) {
    const Account* from = findAccount(book, transfer.from);
    const Account* to = findAccount(book, transfer.to);
    // Checks run in order and the first failing one gives the message, so missing accounts are
    // reported before any amount problem.
    if (!from || !to)
        return gbkText("请选择转出和转入的账户。");
    if (from == to)
        return gbkText("转出和转入的账户不能相同。");
    const std::optional<double> amount = parseDecimalExactly(transfer.amount);
    // The amount must parse exactly and be above zero, while the fee may be zero.
    if (!amount || *amount <= 0)
        return gbkText("请输入大于0的转账金额。");
    const std::optional<double> fee = parseDecimalExactly(transfer.fee);
    if (!fee || *fee < 0)
        return gbkText("手续费不能为负数。");
    if (transfer.note.size() > LONGEST_STORED_TEXT)
        return gbkText("备注太长。");
    return "";
}

LedgerRecord feeRecord(const AccountBook& book, const Transfer& transfer, std::int32_t id) {
    LedgerRecord fee;
    fee.id = id;
    fee.kind = RecordKind::Expense;
    fee.year = transfer.date.year;
    fee.month = transfer.date.month;
    fee.day = transfer.date.day;
    fee.item = feeItem();
    fee.amount = normalizeDecimal(transfer.fee);
    fee.note = transfer.note;
    // On the default account the fee names no account, matching records on the default.
    fee.tags.account = transfer.from == book.defaultAccount ? 0 : transfer.from;
    fee.tags.feeOf = transfer.id;
    return fee;
}

RecordChange putTransfer(std::vector<LedgerRecord>& records, AccountBook& book, Transfer transfer, std::int32_t feeId) {
    // Texts are normalized before storing, so later comparisons with normalized bill amounts can
    // match.
    transfer.amount = normalizeDecimal(transfer.amount);
    transfer.fee = normalizeDecimal(transfer.fee);
    const auto existing = std::find_if(book.transfers.begin(), book.transfers.end(),
                                       [&](const Transfer& t) { return transfer.id != 0 && t.id == transfer.id; });
    if (existing != book.transfers.end()) {
        *existing = transfer;
    } else {
        transfer.id = freshTransferId(book);
        book.transfers.push_back(transfer);
    }
    const bool hasFee = parseDecimal(transfer.fee) > 0;
    const auto fee = std::find_if(records.begin(), records.end(),
                                  [&](const LedgerRecord& r) { return r.tags.feeOf == transfer.id; });
    // With no fee before and none after, the change carries no records.
    RecordChange change{ChangeKind::Transfer, {}, {}};
    if (fee == records.end()) {
        if (hasFee) {
            records.push_back(feeRecord(book, transfer, feeId));
            change = appendedRecords(ChangeKind::Transfer, records, records.size() - 1);
        }
    } else if (hasFee) {
        // A fee record that stays keeps its own id and reconciled flag; only its other fields
        // follow the transfer.
        const LedgerRecord before = *fee;
        *fee = feeRecord(book, transfer, fee->id);
        fee->tags.reconciled = before.tags.reconciled;
        change = replacedRecord(ChangeKind::Transfer, static_cast<std::size_t>(fee - records.begin()), before, *fee);
    } else {
        change = removedRecords(records, {static_cast<std::size_t>(fee - records.begin())});
        change.kind = ChangeKind::Transfer;
    }
    return change;
}

RecordChange removeTransfer(std::vector<LedgerRecord>& records, AccountBook& book, std::uint32_t id) {
    std::erase_if(book.transfers, [id](const Transfer& t) { return t.id == id; });
    std::vector<std::size_t> fees;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].tags.feeOf == id)
            fees.push_back(i);
    RecordChange change = removedRecords(records, fees);
    change.kind = ChangeKind::Transfer;
    return change;
}
