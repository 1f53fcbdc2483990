#pragma once

#include "core/ledger/ledger.h"

#include <optional>
#include <string>
#include <vector>

// The base of a merge with a sync tool's conflict copy: the version of the ledger's history that
// differs least from both sides (records added or deleted to reach each), the oldest of equals.
//
// Going back through the versions of one computer, the sum falls until the version the other side
// went on from and stays level after it, so the oldest of the level ones is that version. A newer
// one would make this side's later records look deleted on the other. The search stops once
// `patience` versions in a row were no better: the sum only grows before the parting.
// nullopt when the history has none that reads: the merge then keeps every record of both.
std::optional<std::vector<LedgerRecord>> closestBase(const std::string& recordFile,
                                                     const std::vector<LedgerRecord>& mine,
                                                     const std::vector<LedgerRecord>& theirs, std::size_t patience = 4);
