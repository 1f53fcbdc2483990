#pragma once

#include "core/ledger/ledger.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

// The base of a merge with a sync tool's conflict copy: a version of the ledger's history that both
// this ledger and the copy went on from.
//
// A sync tool leaves a copy only where the two computers wrote without seeing each other's file,
// so the copy descends from neither this ledger's present state nor the copy's own, nor from
// anything saved after the copy was written (`copyWritten`, its modification time), nor from a
// state the other computer never saw (a merge's result or its "before", this computer's unwritten
// records, another writer's file, a conflict copy kept earlier). The present state is taken only
// where nothing older is left (it is the base when this computer only saved it again unchanged).
// Among the versions left, the one
// that differs least from both sides (records added or deleted to reach each) wins, the oldest of
// equals: going back, the sum falls until the version the copy went on from and stays level
// after it. An older base than the right one costs nothing (both sides then made the same changes,
// taken once); a newer one would make this side's later records look deleted on the other, so
// every doubt goes to the older. The search stops once `patience` versions in a row were no better.
// nullopt when no version qualifies: the merge then keeps every record of both.
std::optional<std::vector<LedgerRecord>> closestBase(const std::string& recordFile,
                                                     const std::vector<LedgerRecord>& mine,
                                                     const std::vector<LedgerRecord>& theirs, std::time_t copyWritten,
                                                     std::size_t patience = 4);
