#pragma once

#include "core/history/history.h"
#include "core/import/billrows.h"
#include "core/import/itemrules.h"

#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What the imports of a user remember, in a private file of its own beside the ledger
// ("<name>.import", 0600, written whole and atomically, removed with the user): the item rules,
// the column mappings of other CSV files by their header, and every transaction imported, so none
// is imported twice, with the item each payment got, so its refunds get it too. Transactions and
// payments are kept as hashes of their identities, never as order numbers.

struct RememberedMapping {
    std::vector<std::string> header; // the header row's names (UTF-8), which pick the mapping
    CsvMapping mapping;
};

// An import written into the memory before its records were saved: what it will remember, and the
// records it adds (hashes of their contents). A program killed before the ledger was saved leaves it
// here; the next import counts it as imported only if the ledger holds those records.
struct PendingImport {
    std::set<std::string> keys;
    std::map<std::string, std::string> payments;
    std::vector<std::string> records;

    bool operator==(const PendingImport&) const = default;
};

struct ImportMemory {
    std::vector<ItemRule> rules = defaultItemRules();
    std::vector<RememberedMapping> mappings;
    std::set<std::string> imported;              // hashes of transaction keys
    std::map<std::string, std::string> payments; // hash of a payment's name -> its item (GBK)
    std::vector<PendingImport> pending;

    bool wasImported(const std::string& key) const;
    // The item of the payment a refund belongs to: by the name itself, or (for a refund whose order
    // number begins with its payment's) by the longest start of it that names a payment.
    std::optional<std::string> paymentItem(const std::string& name, bool prefix) const;
    // The mapping last used for a CSV with this header.
    std::optional<CsvMapping> mappingFor(const std::vector<std::string>& header) const;
    void rememberMapping(const std::vector<std::string>& header, const CsvMapping& mapping);
};

// What two computers' imports remember together, from the memory both read (`base`): every
// transaction either imported (one that either forgot, by undoing its import, stays forgotten),
// every payment's item, this memory's rules and mappings, and the other's new ones after them.
ImportMemory mergeImportMemories(const ImportMemory& base, const ImportMemory& mine, const ImportMemory& theirs);

// "<dir of the ledger, links followed>/<name>.import".
std::string importMemoryPath(const std::string& recordFile);

enum class MemoryRead { Ok, Missing, Damaged };
// Reads the memory of the ledger's imports; a missing file gives a fresh one (the default rules);
// a damaged one is reported and left as it is.
MemoryRead loadImportMemory(const std::string& recordFile, ImportMemory& memory);
// Writes `memory` as the memory of the ledger's imports, with what another program wrote there
// since `base` was read merged in; the file it replaces and the new one are kept in the ledger's
// history. False when it could not be written; `problem` tells when the history failed.
bool storeImportMemory(const std::string& recordFile, const ImportMemory& base, const ImportMemory& memory,
                       std::time_t now, HistoryProblem& problem);

// The memory as text and back (for the file, and for tests).
std::string serializeImportMemory(const ImportMemory& memory);
std::optional<ImportMemory> parseImportMemory(std::string_view text);
