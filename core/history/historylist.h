#pragma once

#include "core/history/history.h"
#include "core/pages/listtable.h"

#include <vector>

// The list of the "历史版本" dialog: one row per version, newest first, with when it was saved,
// its number of records, its size, why it was written where that was more than a save, and
// whether it can be restored (or why not).
ListTable historyList(const std::vector<HistoryVersion>& versions);

// "12.3 KB", "4.5 MB": a size as the list shows it.
std::string sizeText(std::uint64_t bytes);
