/*
 * Reads the first worksheet of an .xlsx archive held in memory into a TextTable. readWorkbookTable
 * opens the bytes with libzip, finds the first sheet's part through xl/workbook.xml and its
 * relationships (else xl/worksheets/sheet1.xml), loads the shared strings, then streams the sheet
 * through expat into a Sheet handler. Each handler struct gives parseXml start, end and text
 * callbacks and a failed flag. Sheet is built over the shared strings before the sheet is parsed,
 * and lay runs once after a successful parse. Caps on part size, rows, columns and cells turn
 * oversized input into a TableProblem.
 */
#include "core/import/xlsxreader.h"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace {

// What one part of a workbook may unpack to: far beyond any bill, far below what would hurt.
constexpr zip_uint64_t LARGEST_PART = 256ULL << 20;
// Columns are zero-based, so the last allowed one, XFD, is 16383 (24×676 + 6×26 + 4 − 1); "XFE"
// gives 16384 and fails the sheet.
constexpr std::size_t MOST_COLUMNS = 16384; // as many as a sheet can have
constexpr std::size_t MOST_ROWS = 1'048'576;
// A bill is a few dozen columns by some ten thousand rows; a sheet whose cells would take more is
// refused with a message rather than laid out.
constexpr std::size_t MOST_CELLS = 4'000'000;

struct ArchiveCloser {
    // zip_discard closes the archive without writing anything back, which suits an archive opened
    // read-only.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

// A part of the archive, whole; nullopt when it is missing or too large.
std::optional<std::string> readPart(zip_t* archive, const std::string& name, std::string& why) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, name.c_str(), 0, &stat) != 0) {
        why = "缺少" + name;
        return std::nullopt;
    }
    // A size the archive does not record is refused like an oversized one, since the buffer is
    // sized from it before reading. The cap also keeps every part below INT_MAX, which parseXml
    // needs when it passes the length to XML_Parse as an int.
    if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > LARGEST_PART) {
        why = name + "太大";
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
    if (!file) {
        why = name + "无法读取";
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    std::size_t done = 0;
    // zip_fread may return less than asked; the loop reads until the recorded size is filled, and
    // stopping short of it reports the part as damaged.
    while (done < bytes.size()) {
        const zip_int64_t n = zip_fread(file, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    zip_fclose(file);
    if (done != bytes.size()) {
        why = name + "已损坏";
        return std::nullopt;
    }
    return bytes;
}

// Strips any namespace prefix, so "x:sheet" and "sheet" match alike; the parser is created without
// namespace processing, so prefixes arrive in the names.
std::string_view localName(const XML_Char* name) {
    std::string_view text(name);
    const std::size_t colon = text.rfind(':');
    return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

// attributes is expat's null-terminated list of name, value pairs. With prefixed set only a name
// holding a colon matches, so a plain id attribute is not taken for r:id.
const XML_Char* attribute(const XML_Char** attributes, std::string_view wanted, bool prefixed = false) {
    for (const XML_Char** a = attributes; a && *a; a += 2) {
        const std::string_view name(a[0]);
        if (localName(a[0]) == wanted && (!prefixed || name.find(':') != std::string_view::npos))
            return a[1];
    }
    return nullptr;
}

// Runs expat over an XML part with the handler object given; false when the XML is malformed.
template <typename Handler> bool parseXml(const std::string& xml, Handler& handler) {
    // The handlers are captureless lambdas converted to the plain function pointers expat takes;
    // the handler object travels as user data.
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser)
        return false;
    XML_SetUserData(parser, &handler);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            static_cast<Handler*>(data)->start(localName(name), attributes);
        },
        [](void* data, const XML_Char* name) { static_cast<Handler*>(data)->end(localName(name)); });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
        static_cast<Handler*>(data)->text(std::string_view(text, static_cast<std::size_t>(length)));
    });
    // The whole part is parsed in one final call. A handler's failed flag does not stop expat: it
    // is read only afterwards, so the parse runs to the end and still returns false.
    const bool ok =
        XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK && !handler.failed;
    XML_ParserFree(parser);
    return ok;
}

// Keeps the r:id of the first sheet element only; once id is set, later sheets are passed over.
struct FirstSheet { // xl/workbook.xml: the relation id of the first sheet
    std::string id;
    bool failed = false;
    void start(std::string_view name, const XML_Char** attributes) {
        if (name == "sheet" && id.empty())
            if (const XML_Char* rid = attribute(attributes, "id", true))
                id = rid;
    }
    void end(std::string_view) {}
    void text(std::string_view) {}
};

// Maps each Relationship Id to its Target; a duplicate Id keeps the last target.
struct Relations { // xl/_rels/workbook.xml.rels
    std::map<std::string, std::string> targets;
    bool failed = false;
    void start(std::string_view name, const XML_Char** attributes) {
        const XML_Char* id = attribute(attributes, "Id");
        const XML_Char* target = attribute(attributes, "Target");
        if (name == "Relationship" && id && target)
            targets[id] = target;
    }
    void end(std::string_view) {}
    void text(std::string_view) {}
};

// One string per si, in order, so a cell's index finds it. A t inside rPh leaves inText false, so
// phonetic text is skipped; runs append to the same string, e.g. r t "28" and r t ".16" give
// "28.16".
struct SharedStrings { // xl/sharedStrings.xml: <si> with <t>, or runs <r><t>, phonetic <rPh> left out
    std::vector<std::string> strings;
    bool inItem = false, inText = false, inPhonetic = false, failed = false;
    void start(std::string_view name, const XML_Char**) {
        if (name == "si") {
            strings.emplace_back();
            inItem = true;
        } else if (name == "rPh") {
            inPhonetic = true;
        } else if (name == "t") {
            inText = inItem && !inPhonetic;
        }
    }
    void end(std::string_view name) {
        if (name == "si")
            inItem = false;
        else if (name == "rPh")
            inPhonetic = false;
        else if (name == "t")
            inText = false;
    }
    void text(std::string_view text) {
        if (inText)
            strings.back().append(text);
    }
};

// "B17" -> 1; SIZE_MAX when it is no cell reference.
std::size_t columnOf(std::string_view reference) {
    // Only capital letters are read, and more than three give SIZE_MAX. Example "AB3": A gives 1,
    // B gives 1×26+2=28, the result is 27.
    std::size_t column = 0, letters = 0;
    for (const char c : reference) {
        if (c < 'A' || c > 'Z')
            break;
        column = column * 26 + static_cast<std::size_t>(c - 'A' + 1);
        if (++letters > 3)
            return SIZE_MAX;
    }
    return letters == 0 ? SIZE_MAX : column - 1;
}

// shared refers to the SharedStrings handler's vector, which must outlive the Sheet. Each row is
// stored as (column, text) pairs; used gathers the columns for lay.
struct Sheet { // the worksheet: rows of cells, kept sparse as read
    const std::vector<std::string>& shared;
    std::vector<std::vector<std::pair<std::size_t, std::string>>> rows;
    std::vector<std::size_t> lines;
    std::set<std::size_t> used; // the columns that hold a cell somewhere
    std::vector<std::pair<std::size_t, std::string>> row;
    std::size_t rowNumber = 0, column = 0, cells = 0;
    std::string type, value;
    bool inRow = false, inValue = false, failed = false, tooMany = false;

    explicit Sheet(const std::vector<std::string>& strings) : shared(strings) {}

    void start(std::string_view name, const XML_Char** attributes) {
        if (name == "row") {
            inRow = true;
            row.clear();
            column = 0;
            const XML_Char* number = attribute(attributes, "r");
            // A row without r counts on from the previous one; the number becomes the row's line,
            // so gaps in the sheet show as gaps in lines.
            rowNumber = number ? std::strtoul(number, nullptr, 10) : rowNumber + 1;
            // Checked as a new row opens, so a row arriving after MOST_ROWS rows fails the sheet.
            failed = failed || rows.size() >= MOST_ROWS;
        } else if (name == "c" && inRow) {
            // A cell without r takes the column after the previous cell, since end advances column
            // for every cell.
            const XML_Char* reference = attribute(attributes, "r");
            if (reference)
                column = columnOf(reference);
            const XML_Char* cellType = attribute(attributes, "t");
            type = cellType ? cellType : "";
            value.clear();
            failed = failed || column >= MOST_COLUMNS;
        } else if (name == "v" || name == "t") {
            inValue = true;
        }
    }
    void end(std::string_view name) {
        if (name == "v" || name == "t") {
            inValue = false;
        } else if (name == "c" && inRow && !failed) {
            std::string text = value;
            // A shared index outside the table gives empty text. Booleans become TRUE or FALSE;
            // any other type keeps its text as written, numbers and inline strings alike.
            if (type == "s") {
                const std::size_t index = std::strtoul(value.c_str(), nullptr, 10);
                text = index < shared.size() ? shared[index] : std::string();
            } else if (type == "b") {
                text = value == "1" ? "TRUE" : "FALSE";
            }
            // Empty cells are neither stored nor counted, yet column still advances below.
            if (!text.empty()) {
                // tooMany stays set once passed, so readWorkbookTable can name the cell count even
                // though failed also makes the parse return false.
                tooMany = tooMany || ++cells > MOST_CELLS;
                failed = failed || tooMany;
                used.insert(column);
                row.emplace_back(column, std::move(text));
            }
            ++column;
        } else if (name == "row") {
            inRow = false;
            // Pushed even when empty, so every row element keeps its line.
            rows.push_back(std::move(row));
            lines.push_back(rowNumber);
            row.clear();
        }
    }
    void text(std::string_view text) {
        if (inValue)
            value.append(text);
    }

    // The rows laid out with the columns that hold cells side by side, in their order: a cell far
    // out at XFD takes one column, not sixteen thousand. False when that would take too many cells.
    bool lay(TextTable& table) {
        // Bounds the dense layout: 50 used columns by 100,000 rows is 5,000,000 slots, above
        // MOST_CELLS, and is refused.
        if (used.size() * rows.size() > MOST_CELLS)
            return false;
        const std::vector<std::size_t> columns(used.begin(), used.end());
        for (auto& sparse : rows) {
            std::vector<std::string> dense;
            for (auto& [at, text] : sparse) {
                // The cell's slot is its column's position among the sorted used columns: with
                // used {1, 16383} a cell at XFD lands in slot 1. A row ends at its last cell, so
                // rows may differ in length.
                const auto place =
                    static_cast<std::size_t>(std::lower_bound(columns.begin(), columns.end(), at) - columns.begin());
                if (dense.size() <= place)
                    dense.resize(place + 1);
                dense[place] = std::move(text);
            }
            table.rows.push_back(std::move(dense));
        }
        // lines is moved out, so lay gives the line numbers once.
        table.lines = std::move(lines);
        return true;
    }
};

} // namespace

// Every zip archive begins with a local file header, whose signature these four bytes are.
bool looksLikeZip(std::string_view bytes) { return bytes.starts_with("PK\x03\x04"); }

std::optional<TextTable> readWorkbookTable(std::string_view bytes, TableProblem& problem) {
    zip_error_t error;
    zip_error_init(&error);
    // With freep 0 the source reads the caller's bytes in place without taking them, so they must
    // stay alive while the archive is used.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        problem = {0, "无法打开工作簿"};
        return std::nullopt;
    }
    Archive archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!archive) {
        // When the open fails libzip leaves the source with the caller, so it is freed here; on
        // success the archive owns it.
        zip_source_free(source);
        problem = {0, "不是工作簿（.xlsx）文件"};
        return std::nullopt;
    }
    // Holds readPart's last message; only the sheet's reaches the problem, those of the other
    // parts are overwritten or dropped.
    std::string why;
    // The first sheet, wherever the workbook keeps it; else the usual name.
    std::string sheetPath = "xl/worksheets/sheet1.xml";
    FirstSheet first;
    Relations relations;
    // If workbook.xml or its relationships are missing or malformed, or the first sheet's id has
    // no target, the fallback path stays.
    if (const auto workbook = readPart(archive.get(), "xl/workbook.xml", why); workbook && parseXml(*workbook, first))
        if (const auto rels = readPart(archive.get(), "xl/_rels/workbook.xml.rels", why);
            rels && parseXml(*rels, relations) && relations.targets.contains(first.id)) {
            const std::string& target = relations.targets[first.id];
            // Targets are relative to xl/ unless they start with '/', meaning the archive root:
            // "worksheets/sheet2.xml" gives "xl/worksheets/sheet2.xml", "/xl/worksheets/a.xml"
            // gives "xl/worksheets/a.xml".
            sheetPath = target.starts_with('/') ? target.substr(1) : "xl/" + target;
        }
    SharedStrings strings;
    // A workbook without shared strings reads with an empty table; only malformed ones fail.
    if (const auto shared = readPart(archive.get(), "xl/sharedStrings.xml", why);
        shared && !parseXml(*shared, strings)) {
        problem = {0, "工作簿的共享文字已损坏"};
        return std::nullopt;
    }
    const std::optional<std::string> xml = readPart(archive.get(), sheetPath, why);
    if (!xml) {
        problem = {0, "工作簿中" + why};
        return std::nullopt;
    }
    Sheet sheet(strings.strings);
    const bool parsed = parseXml(*xml, sheet);
    TextTable table;
    // The cell-count message comes first, since tooMany also makes the parse fail.
    if (sheet.tooMany || (parsed && !sheet.lay(table))) {
        problem = {0, "工作表的单元格太多（超过" + std::to_string(MOST_CELLS) + "个），不像是一份账单"};
        return std::nullopt;
    }
    if (!parsed) {
        problem = {0, "工作表已损坏或太大"};
        return std::nullopt;
    }
    return table;
}
