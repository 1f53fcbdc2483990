#pragma once

#include "core/ledger/ledger.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// A list as a window shows it: every cell's text (GBK), hidden columns included, one record kind
// per row for the row colours, and the captioned values shown beside the list.

enum class Align { Left, Center, Right };

struct ListColumn {
    std::string header;
    int width = 0; // pixels; 0 hides the column
    Align align = Align::Center;
};

// What the number in a list's hidden first column stands for.
enum class HiddenNumber {
    None,     // the list has no hidden column
    Position, // the record's position in the ledger (ledgerIndex)
    Id,       // the record's id
};

struct ListTable {
    std::vector<ListColumn> columns;
    std::vector<std::vector<std::string>> rows;
    std::vector<RecordKind> rowKinds; // one per row; rows without a record (totals) have none
    std::vector<std::pair<std::string, std::string>> fields;
    HiddenNumber hidden = HiddenNumber::None;
};

// One row per record: the row's kind for colouring, or no colour for rows that show no record.
inline constexpr RecordKind NO_KIND = static_cast<RecordKind>(0);

// A column as the source writes it: its header in UTF-8.
struct ColumnSpec {
    const char* header;
    int width;
    Align align;
};
std::vector<ListColumn> makeColumns(std::initializer_list<ColumnSpec> table);

// What a shown column asks of the list's width: the width its size makes of it, and the least that
// shows its texts (for the last column, its header only: a note may be cut).
struct ColumnRoom {
    int wanted = 0;
    int least = 0;
};
// The widths of the shown columns in a list `available` pixels wide, so that it never scrolls
// sideways: each as wanted where they fit, what is left over going to the last one (a note) or,
// where the last is a number (`lastIsText` false), to all in proportion, so no gap opens before
// it; where they do not fit, each shrinks toward its least in proportion to what it can give; only
// where even the least do not fit are all cut alike.
std::vector<int> fitColumns(const std::vector<ColumnRoom>& columns, int available, bool lastIsText = true);

// The cell of each column with the most bytes: the one that needs the most room, near enough.
std::vector<std::size_t> longestCells(const ListTable& list);
