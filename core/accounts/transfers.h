#pragma once

#include "core/accounts/accountbook.h"
#include "core/ledger/recordchange.h"

#include <cstdint>
#include <string>
#include <vector>

// A transfer and its fee record change together: the fee is an expense ("手续费") on the
// from-account, dated and noted as the transfer, tagged with the transfer's id.

// Why the transfer cannot be made as it stands (GBK), or empty.
std::string transferProblem(const AccountBook& book, const Transfer& transfer);

// The fee record of `transfer`, with `id`.
LedgerRecord feeRecord(const AccountBook& book, const Transfer& transfer, std::int32_t id);

// Puts `transfer` into the book (a new one gets a fresh id, an existing one is replaced) and makes
// its fee record match it: added, changed in place or removed. `feeId` is the id for a new fee
// record. Returns what happened to the records (ChangeKind::Transfer), for the undo.
RecordChange putTransfer(std::vector<LedgerRecord>& records, AccountBook& book, Transfer transfer, std::int32_t feeId);
// Takes the transfer and its fee record out.
RecordChange removeTransfer(std::vector<LedgerRecord>& records, AccountBook& book, std::uint32_t id);
