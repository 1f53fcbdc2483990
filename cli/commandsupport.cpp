/*
 * Helpers shared by the mzledger commands: they turn the user's password input into a GBK
 * password, unlock and read a ledger, write output files and shape JSON output. A ledger is read
 * in a fixed order: unlockLedgerFile, then tidyHistory, then readStoredLedger over a KeptSource.
 * That order means an encrypted ledger's key is held before any of its kept files is touched.
 * Failures are thrown as InputError or WrongPassword, which carry the exit status. Keys that have
 * been unlocked stay in a function-level static for the life of the process. printWithRows streams
 * a large document row by row in the layout dump(2) would give.
 */
#include "cli/commandsupport.h"

#include "core/encryption/ledgerkeys.h"

#include "core/app/datapaths.h"
#include "core/export/exporttarget.h"
#include "core/ledger/filestore.h"
#include "core/ledger/gbk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <termios.h>
#include <unistd.h>
#include <utility>

using nlohmann::ordered_json;

// utf8ToGbk yields nothing when a character has no GBK form; that becomes an InputError naming
// `what` and quoting the whole input.
std::string toGbk(const std::string& utf8, const std::string& what) {
    std::optional<std::string> gbk = utf8ToGbk(utf8);
    if (!gbk)
        throw InputError(what + " holds a character GBK cannot represent: " + utf8);
    return *gbk;
}

// Only NotAFile gets its own wording; every other status passed in, such as Failed, reads as
// "cannot be read".
std::string unreadable(const std::string& file, FileRead::Status status) {
    return file + (status == FileRead::Status::NotAFile ? ": not a regular file" : ": cannot be read");
}

// A `needed` above zero marks a save that failed for space, and only then are the needed and free
// byte counts appended after the strerror text.
std::string saveFailure(const std::string& file, const SaveResult& result) {
    std::string text = file + ": cannot be written: " + std::strerror(result.error);
    if (result.needed > 0)
        text += " (the ledger needs " + std::to_string(result.needed) + " bytes and " + std::to_string(result.free) +
                " are free; the file on disk is as it was, and no version of the history was given up)";
    return text;
}

void reportHistoryProblem(const HistoryProblem& problem, std::ostream& err) {
    err << "mzledger: the version history could not be saved: " << problem.folder << ": "
        << std::strerror(problem.error) << '\n';
}

// Leftovers are removed before pending versions are completed, and those versions are stamped with
// the current time. A failure is only printed on `err`, never thrown, so the command goes on.
void tidyHistory(const std::string& file, std::ostream& err) {
    removeLeftoversOfLedger(file);
    HistoryProblem problem;
    if (!completePendingVersions(file, std::time(nullptr), problem))
        reportHistoryProblem(problem, err);
}

namespace {

// Unreadable is said plainly; any other failed status is reported as damage at `offset`, the byte
// where the reader gave up.
std::string describe(const ReadResult& result, const std::string& file) {
    if (result.status == ReadResult::Status::Unreadable)
        return file + ": cannot be read";
    return file + ": damaged record file (it stops making sense at byte " + std::to_string(result.offset) + ")";
}

// Reads a line from standard input with the terminal's echo off.
std::string typedWithoutEcho(CommandIo& io, const std::string& file) {
    io.err << "mzledger: password for " << file << ": " << std::flush;
    termios saved{};
    // tcgetattr fails when standard input is not a terminal; echo is then left alone and the line
    // is read as typed.
    const bool quiet = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        // Only ECHO is cleared, and TCSAFLUSH also drops any input typed before the prompt.
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string line;
    std::getline(io.in, line);
    // The saved settings come back even when getline hits end of input, so the terminal does not
    // stay silent.
    if (quiet)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so a newline keeps the next message on its own line.
    io.err << '\n';
    return line;
}

// Keeps text up to the first newline, or all of it when there is none (find gives npos and min
// picks the size), then drops one trailing carriage return: "key\r\nrest" gives "key".
std::string firstLine(std::string text) {
    text.resize(std::min(text.size(), text.find('\n')));
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

} // namespace

void addPasswordOptions(CLI::App* command, PasswordInput& input, const std::string& whose) {
    command->add_option("--password", input.text,
                        whose + ". Every user of the machine can read it in ps and /proc/*/cmdline while the command "
                                "runs: --password-file, MZLEDGER_PASSWORD or the prompt keep it to you.");
    command->add_option("--password-file", input.file,
                        "a file whose first line is the password (keep it readable by you alone)");
    command->add_option("--recovery-key-file", input.recoveryKeyFile,
                        "for an encrypted ledger: a file whose first line is its recovery key, which stands for a "
                        "forgotten password");
}

std::optional<std::string> passwordOf(const PasswordInput& input, CommandIo& io, const std::string& file) {
    std::string utf8;
    // A recovery key file wins over every password source and is returned as the normalized key,
    // with no GBK conversion.
    if (input.recoveryKeyFile) {
        const FileRead read = readFile(*input.recoveryKeyFile);
        if (read.status != FileRead::Status::Ok)
            throw InputError(unreadable(*input.recoveryKeyFile, read.status));
        // Only a key in its written form counts: never taken for a password.
        const std::optional<std::string> key = normalRecoveryKey(firstLine(read.bytes));
        if (!key)
            throw WrongPassword(file, ": no recovery key in " + *input.recoveryKeyFile);
        return key;
    }
    if (input.text) {
        utf8 = *input.text;
    } else if (input.file) {
        const FileRead read = readFile(*input.file);
        if (read.status != FileRead::Status::Ok)
            throw InputError(unreadable(*input.file, read.status));
        utf8 = firstLine(read.bytes);
    } else if (const char* variable = std::getenv("MZLEDGER_PASSWORD")) {
        utf8 = variable;
    } else if (io.terminal) {
        utf8 = typedWithoutEcho(io, file);
    } else {
        throw InputError("no password given: use --password-file FILE, the variable MZLEDGER_PASSWORD or --password");
    }
    // nullopt here means the password has a character GBK lacks; callers decide how to report
    // that.
    return utf8ToGbk(utf8);
}

void readLedgerFile(const std::string& file, const std::optional<std::string>& password, StoredHeader& header,
                    std::vector<LedgerRecord>& records, CommandIo& io) {
    // Unlocking comes first so the key of an encrypted ledger is held before tidyHistory and
    // KeptSource read its files.
    const LedgerUnlock unlock = unlockLedgerFile(file, password);
    tidyHistory(file, io.err);
    KeptSource source(file, file);
    if (source.status() != FileRead::Status::Ok)
        throw InputError(unreadable(file, source.status()));
    // The recovery key stands for the stored password.
    const ReadResult result = readStoredLedger(source.bytes(), unlock.header.password, header, records);
    // The seal problem is checked before the credentials, so damage to the encryption layer is not
    // reported as a wrong password.
    if (source.problem() != SealProblem::None)
        throw InputError(file + ": " + sealProblemEnglish(source.problem()));
    if (result.status == ReadResult::Status::WrongCredentials)
        throw WrongPassword(file);
    if (!result.ok())
        throw InputError(describe(result, file));
}

LedgerUnlock unlockLedgerFile(const std::string& file, const std::optional<std::string>& password) {
    // A nullopt password, one GBK cannot hold, opens no file and is reported as a wrong password.
    if (!password)
        throw WrongPassword(file);
    // A command that reads several files of one ledger derives its key once.
    static std::vector<std::shared_ptr<const LedgerKey>> unlocked;
    LedgerUnlock unlock = unlockRecordFile(file, *password, std::nullopt, unlocked);
    if (unlock.status == ReadResult::Status::WrongCredentials)
        throw WrongPassword(file);
    // Damaged is thrown here only with a seal problem; damage without one is returned, and
    // readLedgerFile later reports it with its offset.
    if (unlock.status == ReadResult::Status::Damaged && unlock.problem != SealProblem::None)
        throw InputError(file + ": " + sealProblemEnglish(unlock.problem));
    if (unlock.status == ReadResult::Status::Unreadable) {
        // The file is opened again only to tell a path that is not a regular file from one that
        // failed; if it now reads fine, the message uses Failed.
        const FileSource source(file);
        throw InputError(
            unreadable(file, source.status() == FileRead::Status::Ok ? FileRead::Status::Failed : source.status()));
    }
    // Only an encrypted ledger yields a key. It is held for the file and added to the static list
    // once, compared by pointer, so repeated unlocks do not grow the list.
    if (unlock.key) {
        holdLedgerKey(file, unlock.key);
        if (std::find(unlocked.begin(), unlocked.end(), unlock.key) == unlocked.end())
            unlocked.push_back(unlock.key);
    }
    return unlock;
}

void writeOrThrow(const std::string& file, std::string_view bytes) {
    // The bytes become a single-chunk writer for the overload below.
    writeOrThrow(file, [bytes](const ByteSink& sink) { return sink(bytes); });
}

void writeOrThrow(const std::string& file, const std::function<bool(const ByteSink& sink)>& write) {
    AtomicFile out(file);
    // The steps short-circuit: a failed open skips writing, and a failed chunk skips the commit.
    // The message falls back to EIO when AtomicFile records no errno.
    if (!out.open() || !write([&out](std::string_view chunk) { return out.write(chunk); }) || !out.commit())
        throw InputError(file + ": cannot be written: " + std::strerror(out.error() != 0 ? out.error() : EIO));
}

void refuseOverRecordFile(const std::string& out, const std::string& ledgerFile, const std::string& what) {
    // Record files are looked for in the ledger's directory, or in "." when the path has no slash:
    // "books/home.rec" searches "books". The ledger path itself is always added.
    const std::size_t slash = ledgerFile.rfind('/');
    std::vector<std::string> recordFiles =
        recordFilesIn(slash == std::string::npos ? "." : ledgerFile.substr(0, slash));
    recordFiles.push_back(ledgerFile);
    // The program's data directory is refused as a whole; the kind of refusal picks the message.
    if (const std::optional<ExportRefusal> refusal =
            refuseExportTarget(out, {dataDirectory(programDirectory())}, recordFiles))
        throw InputError(out + (*refusal == ExportRefusal::RecordFile
                                    ? ": is a record file; " + what + " is never written over one"
                                    : ": lies in a data directory; " + what + " is written elsewhere"));
}

// `option` comes without dashes and "--" is put in front of it: dateFrom(text, "from") reports
// "--from".
CalendarDate dateFrom(const std::string& text, const std::string& option) {
    const std::optional<CalendarDate> date = parseDate(text);
    if (!date)
        throw InputError("--" + option + " must be a date written YYYY-MM-DD: " + text);
    return *date;
}

// Every header, cell, caption and value is converted from GBK to UTF-8; ordered_json keeps
// columns, rows and fields in that order.
ordered_json listView(const ListTable& list) {
    ordered_json headers = ordered_json::array();
    for (const ListColumn& column : list.columns)
        headers.push_back(gbkToUtf8(column.header));
    ordered_json cells = ordered_json::array();
    for (const std::vector<std::string>& row : list.rows) {
        ordered_json line = ordered_json::array();
        for (const std::string& cell : row)
            line.push_back(gbkToUtf8(cell));
        cells.push_back(std::move(line));
    }
    ordered_json captioned = ordered_json::object();
    for (const auto& [caption, value] : list.fields)
        captioned[gbkToUtf8(caption)] = gbkToUtf8(value);
    return {{"columns", headers}, {"rows", cells}, {"fields", captioned}};
}

// Only a Damaged load throws, naming the accounts file's path; any other status hands back the
// loaded data.
AccountsData accountsOf(const std::string& recordFile) {
    AccountsLoad load = loadAccounts(recordFile);
    if (load.status == AccountsLoad::Status::Damaged)
        throw InputError(accountsPath(recordFile) + ": damaged accounts file: " + load.error);
    return std::move(load.data);
}

namespace {

// A value printed by dump(2) at a depth of `spaces`: every line after the first moved in.
std::string indented(const nlohmann::ordered_json& value, std::size_t spaces) {
    std::string text = value.dump(2);
    const std::string margin = "\n" + std::string(spaces, ' ');
    // Each search resumes past the margin just inserted, so the new newline is not found again:
    // with spaces 2, "[\n  1\n]" becomes "[\n    1\n  ]".
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + margin.size()))
        text.replace(at, 1, margin);
    return text;
}

} // namespace

void printWithRows(std::ostream& out, const nlohmann::ordered_json& head, const std::string& key, std::size_t count,
                   const std::function<nlohmann::ordered_json(std::size_t)>& row, const nlohmann::ordered_json& tail) {
    // Writes "{" before the first member and a comma before each later one, each name at an indent
    // of two.
    const auto member = [&out](const std::string& name, bool first) {
        out << (first ? "{\n  " : ",\n  ") << nlohmann::ordered_json(name).dump() << ": ";
    };
    bool first = true;
    for (const auto& [name, value] : head.items()) {
        // std::exchange passes the current `first` and clears it, so only the earliest member
        // opens the brace; with an empty head, `key` opens it.
        member(name, std::exchange(first, false));
        out << indented(value, 2);
    }
    member(key, std::exchange(first, false));
    // An empty list prints "[]" on the key's line, as dump(2) does.
    if (count == 0)
        out << "[]";
    // Each row is built only as it is printed, at an indent of four: count 2 gives "[\n    r0,\n
    // r1\n  ]".
    for (std::size_t i = 0; i < count; ++i)
        out << (i == 0 ? "[\n    " : ",\n    ") << indented(row(i), 4);
    if (count > 0)
        out << "\n  ]";
    // The array always comes before the tail, so tail members never open the object.
    for (const auto& [name, value] : tail.items()) {
        member(name, false);
        out << indented(value, 2);
    }
    // The closing brace ends without a newline.
    out << "\n}";
}
