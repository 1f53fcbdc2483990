#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A file of rows and cells as the readers of bills hand it on: every cell's text in UTF-8, as it
// stands (blanks and tabs around it kept), and the line of the file each row starts on.

struct TextTable {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::size_t> lines; // 1-based, one per row
};

// Why a file could not be read as a table, and where (0: the file as a whole).
struct TableProblem {
    std::size_t line = 0;
    std::string message; // UTF-8
};

enum class TextEncoding { Utf8, Utf8WithBom, Gb18030 };

struct DecodedText {
    TextEncoding encoding = TextEncoding::Utf8;
    std::string text; // UTF-8, without the byte-order mark
};

// The text of a file: UTF-8 with or without a byte-order mark, else GB18030 (which GBK files
// are); nullopt when it is neither.
std::optional<DecodedText> decodeText(std::string_view bytes);

// The separator of a CSV text: the one of ',', ';' and tab that splits most of its lines alike.
char guessSeparator(std::string_view text);

// Splits a CSV text into rows as RFC 4180 reads it: fields in double quotes may hold the
// separator and line breaks, and a doubled quote stands for one. Lines end in LF or CR LF; empty
// lines are no rows. A quote left open at the end is a problem.
std::optional<TextTable> parseCsv(std::string_view text, char separator, TableProblem& problem);

// A cell without the blanks, tabs and no-break spaces around it.
std::string_view trimmedView(std::string_view cell);
std::string trimmed(std::string_view cell);
