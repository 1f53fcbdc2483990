/*
 * Converts column specs into list columns with GBK headers, splits a list's width among its shown
 * columns, and finds each column's longest cell. fitColumns picks one of three cases by comparing
 * the summed wanted and least widths with the room. In every case the rounding remainder goes to
 * the last column, so for a room of zero or more the widths sum to it exactly.
 */
#include "core/pages/listtable.h"

#include "core/ledger/gbk.h"

#include <algorithm>

std::vector<ListColumn> makeColumns(std::initializer_list<ColumnSpec> table) {
    std::vector<ListColumn> result;
    for (const ColumnSpec& column : table)
        result.push_back({gbkText(column.header), column.width, column.align});
    return result;
}

std::vector<int> fitColumns(const std::vector<ColumnRoom>& columns, int available, bool lastIsText) {
    std::vector<int> widths;
    if (columns.empty())
        return widths;
    // A least above wanted is capped at wanted, here and below, so no column is asked to give up
    // negative room.
    long long wanted = 0, least = 0;
    for (const ColumnRoom& column : columns) {
        wanted += column.wanted;
        least += std::min(column.least, column.wanted);
    }
    if (wanted <= available) {
        const long long spare = available - wanted;
        long long spread = 0;
        for (const ColumnRoom& column : columns) {
            // The floor of a share in proportion to wanted: wanted 100 and 200 with 330 available
            // leave spare 30, giving 10 and 20. The wanted == 0 test keeps the division defined.
            const long long more = lastIsText || wanted == 0 ? 0 : spare * column.wanted / wanted;
            spread += more;
            widths.push_back(static_cast<int>(column.wanted + more));
        }
        widths.back() += static_cast<int>(spare - spread);
        return widths;
    }
    if (least <= available) {
        // What each gives up is its share of the room missing, by what it can give.
        const long long missing = wanted - available, slack = wanted - least;
        long long given = 0;
        for (const ColumnRoom& column : columns) {
            const long long canGive = column.wanted - std::min(column.least, column.wanted);
            // Rounded up; slack is positive here since least <= available < wanted. With wanted
            // 100 and 200, least 50 and 100 and 250 available: missing 50, slack 150, gives 17 and
            // 34, widths 83 and 166, and the last gets the extra 1 back to make 250.
            const long long gives = (missing * canGive + slack - 1) / slack;
            given += gives;
            widths.push_back(static_cast<int>(column.wanted - gives));
        }
        widths.back() += static_cast<int>(given - missing); // the rounding, to the last
        return widths;
    }
    long long used = 0;
    for (const ColumnRoom& column : columns) {
        // Each least is scaled by available/least and floored: least 50 and 100 in 120 pixels give
        // 40 and 80.
        widths.push_back(static_cast<int>(std::min(column.least, column.wanted) * std::max(0, available) / least));
        used += widths.back();
    }
    widths.back() += static_cast<int>(std::max(0LL, available - used));
    return widths;
}

std::vector<std::size_t> longestCells(const ListTable& list) {
    std::vector<std::size_t> longest(list.columns.size(), 0);
    std::vector<std::size_t> bytes(list.columns.size(), 0);
    // A row shorter than the column list is read only as far as it goes. A strict greater-than
    // keeps the earliest row on ties, and a column with no non-empty cell reports row 0.
    for (std::size_t row = 0; row < list.rows.size(); ++row)
        for (std::size_t column = 0; column < list.columns.size() && column < list.rows[row].size(); ++column)
            if (list.rows[row][column].size() > bytes[column]) {
                bytes[column] = list.rows[row][column].size();
                longest[column] = row;
            }
    return longest;
}
