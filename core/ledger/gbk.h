#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Conversion between the GBK texts the program stores and UTF-8, for windows, JSON and file names.

// Strict: nullopt when the text holds a character GBK cannot represent or is not valid UTF-8.
std::optional<std::string> utf8ToGbk(std::string_view utf8);

// Lossy: a byte sequence that is not valid GBK becomes U+FFFD. A character in GB18030's four-byte
// form, which no GBK text holds, is read as GB18030 (see shownGbk).
std::string gbkToUtf8(std::string_view gbk);

// A typed text that is only shown, never stored (a query's keyword in its result rows): GBK, with
// every character GBK cannot hold in GB18030's four-byte form, so gbkToUtf8 gives it back as typed.
// Text that is not valid UTF-8 becomes U+FFFD.
std::string shownGbk(std::string_view utf8);

// A user name as it appears in a file name on disk (UTF-8). Bytes that are not valid GBK are kept
// as they are, so two different names never map to the same file.
std::string gbkToFileName(std::string_view gbk);

// One of the program's own texts, written in UTF-8 in the source, as the GBK bytes it keeps.
std::string gbkText(std::string_view utf8);

// The longest start of a GBK text of at most `most` bytes that ends on a character's end.
std::string_view gbkPrefix(std::string_view gbk, std::size_t most);

// Whether the bytes are valid UTF-8.
bool isUtf8(std::string_view text);

// Text in GB18030 (which holds GBK) as UTF-8; nullopt when it is not valid GB18030.
std::optional<std::string> gb18030ToUtf8(std::string_view text);

// GBK of a text from outside the program: every character GBK cannot hold becomes "□", and is
// added (in UTF-8) to `replaced`. Text that is not valid UTF-8 gives "□" for each bad byte.
std::string gbkReplacing(std::string_view utf8, std::vector<std::string>& replaced);
