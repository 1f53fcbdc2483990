/*
 * Keeps the import memory as a JSON document beside the ledger and merges it with whatever another
 * program wrote there in the meantime. serializeImportMemory turns GBK texts into UTF-8 and each
 * mapped column into its header's name; parseImportMemory turns them back, giving nullopt on a
 * wrong version or any JSON error. loadImportMemory and storeImportMemory run these over the kept
 * file, and storeImportMemory writes the three-way merge from mergeImportMemories whenever the
 * file on disk is no longer the `base` its caller read.
 */
#include "core/import/importmemory.h"

#include "core/encryption/ledgerkeys.h"

#include "core/ledger/contenthash.h"
#include "core/ledger/filestore.h"
#include "core/ledger/gbk.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using nlohmann::json;

namespace {

// Any other value under "version", or none at all, makes parseImportMemory reject the whole
// document.
constexpr int MEMORY_VERSION = 1;

// A column is written by its header's name and found again by that name in the stored header; an
// absent column or an index past the header's end is written as null, which reads back as nullopt.
json columnName(const std::vector<std::string>& header, const std::optional<std::size_t>& column) {
    return column && *column < header.size() ? json(header[*column]) : json(nullptr);
}

// Of two equally named cells the first is found; a value that is not a string finds nothing.
std::optional<std::size_t> columnNamed(const std::vector<std::string>& header, const json& name) {
    if (!name.is_string())
        return std::nullopt;
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name.get<std::string>())
            return i;
    return std::nullopt;
}

// An absent key, or a value that is not an object, gives a null that iterates as empty, so
// optional parts of the document need no checks.
const json& field(const json& object, const char* name) {
    static const json none;
    const auto found = object.find(name);
    return found == object.end() ? none : *found;
}

// A text of the file in GBK: what GBK cannot hold (no file of ours has it) as "□", so reading what
// was written gives it back.
std::string gbkOf(const std::string& utf8) {
    std::vector<std::string> replaced;
    return gbkReplacing(utf8, replaced);
}

// A non-string where a text is required raises a json::exception, which parseImportMemory catches,
// so the memory is reported damaged rather than read in part.
std::string text(const json& value) {
    if (!value.is_string())
        throw json::type_error::create(302, "a text was expected", nullptr);
    return value.get<std::string>();
}

} // namespace

// `imported` holds only hashes, so the key is hashed the same way before it is looked up.
bool ImportMemory::wasImported(const std::string& key) const { return imported.contains(hashText(key)); }

// Tries the whole name, then, only with `prefix`, ever shorter starts of it, longest first, down
// to three bytes. For "o|12345" that is "o|12345", "o|1234" and so on to "o|1", never the bare
// "o|"; a name of two bytes or fewer finds nothing.
std::optional<std::string> ImportMemory::paymentItem(const std::string& name, bool prefix) const {
    for (std::size_t length = name.size(); length > 2; --length) {
        if (const auto found = payments.find(hashText(name.substr(0, length))); found != payments.end())
            return found->second;
        if (!prefix)
            break;
    }
    return std::nullopt;
}

std::optional<CsvMapping> ImportMemory::mappingFor(const std::vector<std::string>& header) const {
    for (const RememberedMapping& remembered : mappings)
        if (remembered.header == header)
            return remembered.mapping;
    return std::nullopt;
}

// An equal header has its mapping replaced in place, so this keeps one mapping per header.
void ImportMemory::rememberMapping(const std::vector<std::string>& header, const CsvMapping& mapping) {
    for (RememberedMapping& remembered : mappings)
        if (remembered.header == header) {
            remembered.mapping = mapping;
            return;
        }
    mappings.push_back({header, mapping});
}

std::string importMemoryPath(const std::string& recordFile) { return besideLedger(recordFile, ".import"); }

// The same memory must always give the same text, since storeImportMemory compares memories by it;
// the sets, maps and JSON objects keep their keys sorted. Payment names are already hashes and go
// out unchanged; only their items are converted.
std::string serializeImportMemory(const ImportMemory& memory) {
    json rules = json::array();
    for (const ItemRule& rule : memory.rules)
        rules.push_back({{"match", rule.match == ItemRule::Match::Category ? "category" : "contains"},
                         {"text", gbkToUtf8(rule.text)},
                         {"item", gbkToUtf8(rule.item)},
                         {"kind", rule.kind ? json(static_cast<int>(*rule.kind)) : json(nullptr)},
                         {"byMealTime", rule.byMealTime}});
    json mappings = json::array();
    for (const RememberedMapping& remembered : memory.mappings) {
        const std::vector<std::string>& header = remembered.header;
        const CsvMapping& m = remembered.mapping;
        json notes = json::array();
        for (const std::size_t column : m.note)
            notes.push_back(columnName(header, column));
        mappings.push_back({{"header", header},
                            {"headerRow", m.headerRow},
                            {"date", columnName(header, m.date)},
                            {"amount", columnName(header, m.amount)},
                            {"income", columnName(header, m.income)},
                            {"expense", columnName(header, m.expense)},
                            {"item", columnName(header, m.item)},
                            {"note", notes}});
    }
    const auto paymentsJson = [](const std::map<std::string, std::string>& payments) {
        json object = json::object();
        for (const auto& [name, item] : payments)
            object[name] = gbkToUtf8(item);
        return object;
    };
    json document{{"version", MEMORY_VERSION},
                  {"rules", rules},
                  {"mappings", mappings},
                  {"imported", memory.imported},
                  {"payments", paymentsJson(memory.payments)}};
    if (!memory.pending.empty()) {
        json pending = json::array();
        for (const PendingImport& import : memory.pending)
            pending.push_back(
                {{"imported", import.keys}, {"payments", paymentsJson(import.payments)}, {"records", import.records}});
        document["pending"] = pending;
    }
    return document.dump(1);
}

std::optional<ImportMemory> parseImportMemory(std::string_view bytes) {
    try {
        const json document = json::parse(bytes);
        if (!document.is_object() || field(document, "version") != MEMORY_VERSION)
            return std::nullopt;
        ImportMemory memory;
        // A new ImportMemory starts with the default rules; clearing them makes the file's list
        // the whole list, so a document without "rules" gives no rules.
        memory.rules.clear();
        for (const json& rule : field(document, "rules")) {
            ItemRule made;
            made.match =
                text(field(rule, "match")) == "category" ? ItemRule::Match::Category : ItemRule::Match::Contains;
            made.text = gbkOf(text(field(rule, "text")));
            made.item = gbkOf(text(field(rule, "item")));
            // Only an integer from 1 to 4 becomes a kind; any other value leaves the rule for
            // every kind.
            if (const json& kind = field(rule, "kind"); kind.is_number_integer() && kind >= 1 && kind <= 4)
                made.kind = static_cast<RecordKind>(kind.get<int>());
            made.byMealTime = field(rule, "byMealTime") == true;
            memory.rules.push_back(std::move(made));
        }
        for (const json& remembered : field(document, "mappings")) {
            RememberedMapping made;
            for (const json& name : field(remembered, "header"))
                made.header.push_back(text(name));
            // Names resolve against the header just read, giving back the indices they were
            // written from.
            const auto column = [&](const char* key) { return columnNamed(made.header, field(remembered, key)); };
            const json& headerRow = field(remembered, "headerRow");
            made.mapping.headerRow = headerRow.is_number_unsigned() ? headerRow.get<std::size_t>() : 0;
            made.mapping.date = column("date");
            made.mapping.amount = column("amount");
            made.mapping.income = column("income");
            made.mapping.expense = column("expense");
            made.mapping.item = column("item");
            for (const json& name : field(remembered, "note"))
                if (const auto at = columnNamed(made.header, name))
                    made.mapping.note.push_back(*at);
            memory.mappings.push_back(std::move(made));
        }
        // A payments value that is not an object is passed over, but one non-string item fails the
        // whole parse.
        const auto readPayments = [](const json& payments, std::map<std::string, std::string>& into) {
            if (payments.is_object())
                for (const auto& [name, item] : payments.items())
                    into[name] = gbkOf(text(item));
        };
        for (const json& key : field(document, "imported"))
            memory.imported.insert(text(key));
        readPayments(field(document, "payments"), memory.payments);
        for (const json& import : field(document, "pending")) {
            PendingImport made;
            for (const json& key : field(import, "imported"))
                made.keys.insert(text(key));
            readPayments(field(import, "payments"), made.payments);
            for (const json& record : field(import, "records"))
                made.records.push_back(text(record));
            memory.pending.push_back(std::move(made));
        }
        return memory;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// Only a missing file resets `memory` to the default rules; a damaged or unreadable one leaves
// `memory` as the caller had it.
MemoryRead loadImportMemory(const std::string& recordFile, ImportMemory& memory) {
    const FileRead file = readKeptFile(importMemoryPath(recordFile), recordFile);
    if (file.status == FileRead::Status::Missing) {
        memory = ImportMemory();
        return MemoryRead::Missing;
    }
    if (file.status != FileRead::Status::Ok)
        return MemoryRead::Damaged;
    std::optional<ImportMemory> read = parseImportMemory(file.bytes);
    if (!read)
        return MemoryRead::Damaged;
    memory = std::move(*read);
    return MemoryRead::Ok;
}

// The file is read again just before writing, so a change made after `base` was read is merged in
// rather than overwritten; an unparseable file is simply replaced by `memory`. The replaced bytes
// go to the history before the write, so they are kept even when the write fails.
bool storeImportMemory(const std::string& recordFile, const ImportMemory& base, const ImportMemory& memory,
                       std::time_t now, HistoryProblem& problem) {
    const std::string path = importMemoryPath(recordFile);
    const FileRead before = readKeptFile(path, recordFile);
    std::string bytes = serializeImportMemory(memory);
    if (before.status == FileRead::Status::Ok) {
        // Compared as serialized text, so a change of order alone counts as another program's
        // write.
        if (const std::optional<ImportMemory> onDisk = parseImportMemory(before.bytes);
            onDisk && serializeImportMemory(*onDisk) != serializeImportMemory(base))
            bytes = serializeImportMemory(mergeImportMemories(base, memory, *onDisk));
        keepSidecarVersion(recordFile, Sidecar::ImportMemory, before.bytes, now, problem);
    }
    if (!writeKeptFile(path, recordFile, bytes))
        return false;
    keepSidecarVersion(recordFile, Sidecar::ImportMemory, bytes, now, problem);
    return true;
}

namespace {

// What a set holds after both sides changed it from `base`: whatever either added, without what
// either took out.
template <typename Set> Set mergedSet(const Set& base, const Set& mine, const Set& theirs) {
    // Example: base {a, b}, mine {a, c}, theirs {b, d} gives {c, d}: c and d are new, while a and
    // b were each dropped by one side.
    Set merged;
    for (const Set* side : {&mine, &theirs})
        for (const auto& entry : *side)
            if (!base.contains(entry) || (mine.contains(entry) && theirs.contains(entry)))
                merged.insert(entry);
    return merged;
}

std::set<std::string> keysOf(const std::map<std::string, std::string>& map) {
    std::set<std::string> keys;
    for (const auto& [key, value] : map)
        keys.insert(key);
    return keys;
}

} // namespace

// Starts from `mine`, so its rules, mappings and pending imports keep their order and win for an
// equal header.
ImportMemory mergeImportMemories(const ImportMemory& base, const ImportMemory& mine, const ImportMemory& theirs) {
    ImportMemory merged = mine;
    // A rule of theirs is added only when mine lacks it and base lacked it too, so a base rule
    // that mine removed stays removed; pending imports below follow the same rule.
    for (const ItemRule& rule : theirs.rules)
        if (std::find(merged.rules.begin(), merged.rules.end(), rule) == merged.rules.end() &&
            std::find(base.rules.begin(), base.rules.end(), rule) == base.rules.end())
            merged.rules.push_back(rule);
    for (const RememberedMapping& remembered : theirs.mappings)
        if (!merged.mappingFor(remembered.header))
            merged.mappings.push_back(remembered);
    merged.imported = mergedSet(base.imported, mine.imported, theirs.imported);
    merged.payments.clear();
    // The item is mine's where mine has the name, else theirs', which then has it, since every
    // merged name came from one of the two.
    for (const std::string& name : mergedSet(keysOf(base.payments), keysOf(mine.payments), keysOf(theirs.payments)))
        merged.payments[name] = mine.payments.contains(name) ? mine.payments.at(name) : theirs.payments.at(name);
    for (const PendingImport& import : theirs.pending)
        if (std::find(merged.pending.begin(), merged.pending.end(), import) == merged.pending.end() &&
            std::find(base.pending.begin(), base.pending.end(), import) == base.pending.end())
            merged.pending.push_back(import);
    return merged;
}
