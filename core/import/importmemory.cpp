#include "core/import/importmemory.h"

#include "core/ledger/contenthash.h"
#include "core/ledger/filestore.h"
#include "core/ledger/gbk.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

constexpr int MEMORY_VERSION = 1;

json columnName(const std::vector<std::string>& header, const std::optional<std::size_t>& column) {
    return column && *column < header.size() ? json(header[*column]) : json(nullptr);
}

std::optional<std::size_t> columnNamed(const std::vector<std::string>& header, const json& name) {
    if (!name.is_string())
        return std::nullopt;
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name.get<std::string>())
            return i;
    return std::nullopt;
}

const json& field(const json& object, const char* name) {
    static const json none;
    const auto found = object.find(name);
    return found == object.end() ? none : *found;
}

std::string text(const json& value) {
    if (!value.is_string())
        throw json::type_error::create(302, "a text was expected", nullptr);
    return value.get<std::string>();
}

} // namespace

bool ImportMemory::wasImported(const std::string& key) const { return imported.contains(hashText(key)); }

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

void ImportMemory::rememberMapping(const std::vector<std::string>& header, const CsvMapping& mapping) {
    for (RememberedMapping& remembered : mappings)
        if (remembered.header == header) {
            remembered.mapping = mapping;
            return;
        }
    mappings.push_back({header, mapping});
}

std::string importMemoryPath(const std::string& recordFile) { return besideLedger(recordFile, ".import"); }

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
    json payments = json::object();
    for (const auto& [name, item] : memory.payments)
        payments[name] = gbkToUtf8(item);
    return json{{"version", MEMORY_VERSION},
                {"rules", rules},
                {"mappings", mappings},
                {"imported", memory.imported},
                {"payments", payments}}
        .dump(1);
}

std::optional<ImportMemory> parseImportMemory(std::string_view bytes) {
    try {
        const json document = json::parse(bytes);
        if (!document.is_object() || field(document, "version") != MEMORY_VERSION)
            return std::nullopt;
        ImportMemory memory;
        memory.rules.clear();
        for (const json& rule : field(document, "rules")) {
            ItemRule made;
            made.match =
                text(field(rule, "match")) == "category" ? ItemRule::Match::Category : ItemRule::Match::Contains;
            made.text = gbkText(text(field(rule, "text")));
            made.item = gbkText(text(field(rule, "item")));
            if (const json& kind = field(rule, "kind"); kind.is_number_integer() && kind >= 1 && kind <= 4)
                made.kind = static_cast<RecordKind>(kind.get<int>());
            made.byMealTime = field(rule, "byMealTime") == true;
            memory.rules.push_back(std::move(made));
        }
        for (const json& remembered : field(document, "mappings")) {
            RememberedMapping made;
            for (const json& name : field(remembered, "header"))
                made.header.push_back(text(name));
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
        for (const json& key : field(document, "imported"))
            memory.imported.insert(text(key));
        if (const json& payments = field(document, "payments"); payments.is_object())
            for (const auto& [name, item] : payments.items())
                memory.payments[name] = gbkText(text(item));
        return memory;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

MemoryRead loadImportMemory(const std::string& path, ImportMemory& memory) {
    const FileRead file = readFile(path);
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

bool saveImportMemory(const std::string& path, const ImportMemory& memory) {
    return writeFileAtomically(path, serializeImportMemory(memory));
}
