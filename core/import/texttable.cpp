/*
 * Turns a bill file's bytes into a table of text cells. decodeText yields UTF-8 from UTF-8, with
 * or without a byte order mark, or from GB18030; guessSeparator picks comma, semicolon or tab by
 * how the first 60 non-empty lines split; parseCsv then cuts the text into rows and cells under
 * that separator, honouring quotes and noting the line each row starts on. trimmedView strips
 * blanks, the no-break and ideographic spaces included, from both ends of a cell.
 */
#include "core/import/texttable.h"

#include "core/ledger/gbk.h"

#include <algorithm>
#include <map>

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr std::size_t LINES_TO_GUESS_FROM = 60;

// How many fields each of the first lines has with this separator (quotes respected).
std::vector<std::size_t> fieldCounts(std::string_view text, char separator) {
    std::vector<std::size_t> counts;
    std::size_t fields = 1;
    bool quoted = false, empty = true;
    for (std::size_t i = 0; i < text.size() && counts.size() < LINES_TO_GUESS_FROM; ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == separator) {
            ++fields;
        } else if (!quoted && c == '\n') {
            if (!empty)
                counts.push_back(fields);
            fields = 1;
            empty = true;
            continue;
        }
        if (c != '\r')
            empty = false;
    }
    if (!empty && counts.size() < LINES_TO_GUESS_FROM)
        counts.push_back(fields);
    return counts;
}

} // namespace

std::optional<DecodedText> decodeText(std::string_view bytes) {
    // After a byte order mark the text must be UTF-8; there is no fall-back to GB18030. Pure ASCII
    // passes isUtf8 and is reported as UTF-8.
    if (bytes.starts_with(BOM)) {
        bytes.remove_prefix(BOM.size());
        if (!isUtf8(bytes))
            return std::nullopt;
        return DecodedText{TextEncoding::Utf8WithBom, std::string(bytes)};
    }
    if (isUtf8(bytes))
        return DecodedText{TextEncoding::Utf8, std::string(bytes)};
    std::optional<std::string> text = gb18030ToUtf8(bytes);
    if (!text)
        return std::nullopt;
    return DecodedText{TextEncoding::Gb18030, std::move(*text)};
}

// Lines of one field are ignored; ties on lines go to more fields, then to the earlier separator.
// With 50 lines of 6 fields by comma and 50 of 3 by semicolon, comma wins. Comma is also the
// answer when no separator splits any line.
char guessSeparator(std::string_view text) {
    // The separator whose most frequent count of fields (more than one) most lines share.
    char best = ',';
    std::size_t bestLines = 0, bestFields = 0;
    for (const char separator : {',', ';', '\t'}) {
        std::map<std::size_t, std::size_t> lines;
        for (const std::size_t count : fieldCounts(text, separator))
            if (count > 1)
                ++lines[count];
        for (const auto& [fields, count] : lines)
            if (count > bestLines || (count == bestLines && fields > bestFields)) {
                best = separator;
                bestLines = count;
                bestFields = fields;
            }
    }
    return best;
}

std::optional<TextTable> parseCsv(std::string_view text, char separator, TableProblem& problem) {
    TextTable table;
    std::vector<std::string> row;
    std::string field;
    std::size_t line = 1, rowLine = 1, quoteLine = 0;
    bool quoted = false, rowHasContent = false;
    const auto endField = [&] {
        row.push_back(std::move(field));
        field.clear();
    };
    const auto endRow = [&] {
        endField();
        if (rowHasContent) {
            table.rows.push_back(std::move(row));
            table.lines.push_back(rowLine);
        }
        row.clear();
        rowHasContent = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote is one quote character; line breaks inside quotes belong to the
            // field but still advance the count, so later rows keep their true line numbers.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                if (c == '\n')
                    ++line;
                field += c;
            }
            continue;
        }
        // Blanks before the opening quote are dropped, and text after the closing quote joins the
        // same field: "a"b gives ab.
        if (c == '"' && field.find_first_not_of(" \t") == std::string::npos) {
            // A quote opens a quoted field only at the field's start; elsewhere (12" pizza) it is text.
            quoted = true;
            quoteLine = line;
            rowHasContent = true;
            field.clear();
        } else if (c == separator) {
            endField();
            rowHasContent = true;
        } else if (c == '\n') {
            // Removes the carriage return of a CRLF break; one inside quotes stays in the field.
            if (!field.empty() && field.back() == '\r')
                field.pop_back();
            endRow();
            rowLine = ++line;
        } else {
            field += c;
            if (c != '\r')
                rowHasContent = true;
        }
    }
    // The problem names the line the open quote began on, and no partial table is returned.
    if (quoted) {
        problem = {quoteLine, "第" + std::to_string(quoteLine) + "行的引号没有结束"};
        return std::nullopt;
    }
    if (!field.empty() && field.back() == '\r')
        field.pop_back();
    // Ends a last row that has no line break after it; after a final break it adds nothing, since
    // that row is empty.
    endRow();
    return table;
}

std::string trimmed(std::string_view cell) { return std::string(trimmedView(cell)); }

// The view points into the caller's text. An end byte A0 or 80 counts as blank only when the whole
// sequence is there, so a character merely ending in that byte is kept.
std::string_view trimmedView(std::string_view cell) {
    // Blanks: space, tab, line breaks, the no-break space (C2 A0) and the ideographic space (E3 80 80).
    const auto blankAtStart = [](std::string_view rest) -> std::size_t {
        if (rest.empty())
            return 0;
        switch (static_cast<unsigned char>(rest[0])) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
            return 1;
        case 0xC2:
            return rest.starts_with("\xC2\xA0") ? 2 : 0;
        case 0xE3:
            return rest.starts_with("\xE3\x80\x80") ? 3 : 0;
        default:
            return 0;
        }
    };
    const auto blankAtEnd = [](std::string_view rest) -> std::size_t {
        if (rest.empty())
            return 0;
        switch (static_cast<unsigned char>(rest.back())) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
            return 1;
        case 0xA0:
            return rest.ends_with("\xC2\xA0") ? 2 : 0;
        case 0x80:
            return rest.ends_with("\xE3\x80\x80") ? 3 : 0;
        default:
            return 0;
        }
    };
    while (const std::size_t n = blankAtStart(cell))
        cell.remove_prefix(n);
    while (const std::size_t n = blankAtEnd(cell))
        cell.remove_suffix(n);
    return cell;
}
