/*
 * Turns listed versions into the rows of the history dialog's table, in the order given. sizeText
 * picks a unit by magnitude, and historyList fills one row per version, leaving the record count
 * empty when the version does not state one.
 */
#include "core/history/historylist.h"

#include "core/ledger/gbk.h"

#include <array>
#include <cstdio>

std::string sizeText(std::uint64_t bytes) {
    std::array<char, 32> text{};
    // Below 1024 bytes the exact count is shown; otherwise one decimal of KB or MB, for example
    // 1536 gives "1.5 KB" and 5,000,000 gives "4.8 MB".
    if (bytes < 1024)
        std::snprintf(text.data(), text.size(), "%llu B", static_cast<unsigned long long>(bytes));
    else if (bytes < 1024 * 1024)
        std::snprintf(text.data(), text.size(), "%.1f KB", static_cast<double>(bytes) / 1024);
    else
        std::snprintf(text.data(), text.size(), "%.1f MB", static_cast<double>(bytes) / (1024 * 1024));
    return text.data();
}

ListTable historyList(const std::vector<HistoryVersion>& versions) {
    ListTable list;
    list.columns = makeColumns({{"保存时间", 140, Align::Center},
                                {"记录数", 70, Align::Right},
                                {"大小", 80, Align::Right},
                                {"说明", 130, Align::Left},
                                {"状态", 160, Align::Center}});
    for (const HistoryVersion& version : versions) {
        // The version's problem is already GBK, so it is appended after the converted prefix and
        // is not converted again.
        const std::string state = version.problem.empty() ? gbkText("可以恢复") : gbkText("已损坏：") + version.problem;
        list.rows.push_back({savedText(version.info.saved),
                             version.info.records ? std::to_string(*version.info.records) : std::string(),
                             sizeText(version.size), reasonText(version.info.reason), state});
        // Every row gets NO_KIND, so rowKinds stays as long as rows.
        list.rowKinds.push_back(NO_KIND);
    }
    return list;
}
