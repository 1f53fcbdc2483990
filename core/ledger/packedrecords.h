#pragma once

#include "core/ledger/ledger.h"

#include <cstddef>
#include <string>
#include <vector>

// Records packed one after another into a single buffer, every field kept (ids and tags too): how
// a program holds a ledger it needs again only now and then, such as the records as it last loaded
// or saved them, which a merge starts from. A record takes its texts and about thirty bytes, where
// in a vector it takes two hundred and a block of its own for each longer text.
class PackedRecords {
public:
    PackedRecords() = default;
    explicit PackedRecords(const std::vector<LedgerRecord>& records) { assign(records); }
    // Packs `records` in place of what was packed, in the same buffer where they fit.
    void assign(const std::vector<LedgerRecord>& records);

    std::vector<LedgerRecord> unpack() const;
    // Whether `records` are exactly the records packed, in the same order; nothing is unpacked.
    bool holds(const std::vector<LedgerRecord>& records) const;
    std::size_t count() const { return m_count; }
    std::size_t bytes() const { return m_bytes.size(); }

private:
    std::string m_bytes;
    std::size_t m_count = 0;
};
