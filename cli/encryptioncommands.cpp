// Encrypting a ledger and everything kept for it, and decrypting it again: encrypt, decrypt.
#include "cli/commandsupport.h"

#include "core/encryption/conversion.h"
#include "core/encryption/ledgerkeys.h"

#include <cstring>
#include <memory>
#include <ostream>

namespace {

struct Options {
    std::string file;
    PasswordInput password;
};

// A failed conversion names the path it stopped at, and a seal problem is preferred over the errno
// text.
void throwIfFailed(const ConversionResult& result) {
    if (result.ok)
        return;
    throw InputError(result.path + ": cannot be converted: " +
                     (result.problem != SealProblem::None ? sealProblemEnglish(result.problem)
                                                          : std::string(std::strerror(result.error))));
}

void encrypt(const Options& o, CommandIo& io) {
    // The password is checked first; an unencrypted ledger unlocks without a key, which is what
    // encrypt requires.
    const LedgerUnlock unlock = unlockLedgerFile(o.file, passwordOf(o.password, io, o.file));
    if (unlock.key)
        throw InputError(o.file + ": is encrypted already");
    // History is tidied only after the password is accepted and before the conversion rewrites the
    // files.
    tidyHistory(o.file, io.err);
    // The key is made from the password the file stores, so the ledger opens with that same
    // password afterwards.
    const std::optional<NewLedgerKey> made = makeLedgerKey(unlock.header.password);
    if (!made)
        throw InputError("no key could be made: libsodium failed");
    // There is no old key (nullptr), only the new one, and the current time goes with the
    // conversion.
    throwIfFailed(convertLedger(o.file, nullptr, made->key, std::time(nullptr)));
    // The recovery key is printed once, as a single JSON line on standard output.
    io.out << nlohmann::ordered_json{{"recoveryKey", made->recoveryKey}}.dump() << '\n';
}

void decrypt(const Options& o, CommandIo& io) {
    const LedgerUnlock unlock = unlockLedgerFile(o.file, passwordOf(o.password, io, o.file));
    if (!unlock.key)
        throw InputError(o.file + ": is not encrypted");
    tidyHistory(o.file, io.err);
    // The reverse of encrypt: the held key is the old one and no new key is given.
    throwIfFailed(convertLedger(o.file, unlock.key, nullptr, std::time(nullptr)));
}

} // namespace

void addEncryptionCommands(CLI::App& app, CommandIo& io) {
    // One Options object backs both subcommands; both callbacks capture the shared_ptr, so it
    // outlives this function.
    const auto options = std::make_shared<Options>();
    Options& o = *options;
    CLI::App* sub = app.add_subcommand(
        "encrypt", "Encrypt a ledger in place: the record file, the files beside it, its quick-input lists and "
                   "every version of its history. Prints {\"recoveryKey\": \"...\"}: write it down, it opens the "
                   "ledger when the password is forgotten (--recovery-key-file in every command).");
    sub->add_option("FILE", o.file, "the record file")->required();
    addPasswordOptions(sub, o.password, "the file's password");
    sub->callback([&io, options] { encrypt(*options, io); });

    sub = app.add_subcommand("decrypt", "Decrypt an encrypted ledger and everything kept for it in place.");
    sub->add_option("FILE", o.file, "the record file")->required();
    addPasswordOptions(sub, o.password, "the file's password");
    sub->callback([&io, options] { decrypt(*options, io); });
}
