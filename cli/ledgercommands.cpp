/*
 * Builds the mzledger command-line app, parses the arguments and turns every outcome into an exit
 * status and a message on err. Each family of subcommands registers against one shared CommandIo.
 * The commands run from their callbacks inside app.parse, so anything a command throws reaches the
 * catch chain here. CheckedOutput buffers the output, writes it to a descriptor and keeps the
 * first errno. outputProblem reads that errno back through the stream's buffer when the final
 * flush fails.
 */
#include "cli/ledgercommands.h"

#include "cli/commandsupport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <ostream>
#include <unistd.h>

namespace {

// Why the output could not be written, from the stream's buffer where it is ours.
std::string outputProblem(std::ostream& out) {
    // The cast gives null when out writes through some other streambuf. In that case, and also
    // when no errno was kept, the generic text is used.
    const auto* checked = dynamic_cast<const CheckedOutput*>(out.rdbuf());
    return checked && checked->error() != 0 ? std::strerror(checked->error()) : "the output stream failed";
}

} // namespace

// Writes everything from pbase to pptr in as many write calls as it takes. For example, with 100
// bytes buffered and a write that takes 60, the next pass writes the other 40. Once an error is
// kept, later drains write nothing but still empty the buffer, so output after a failure is
// dropped and the first failure stays.
bool CheckedOutput::drain() {
    const char* from = pbase();
    while (from < pptr() && m_error == 0) {
        const ssize_t n = ::write(m_fd, from, static_cast<std::size_t>(pptr() - from));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes zero bytes sets no errno. It is kept as EIO so that error() becomes
        // nonzero and the loop ends instead of repeating.
        if (n <= 0)
            m_error = n < 0 ? errno : EIO;
        else
            from += n;
    }
    // The buffer is reset whether or not the drain succeeded, so overflow always has room for the
    // character it stores.
    setp(m_buffer, m_buffer + sizeof m_buffer);
    return m_error == 0;
}

// Called when the buffer is full, or with eof when flushing. Returning eof on a failed drain makes
// the ostream set badbit.
CheckedOutput::int_type CheckedOutput::overflow(int_type c) {
    if (!drain())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

// ostream::flush calls this. A result of -1 sets badbit, which the final flush check in
// runLedgerCommand reads.
int CheckedOutput::sync() { return drain() ? 0 : -1; }

int runLedgerCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                     bool terminal) {
    // The callbacks capture io by reference, so it must stay alive until parse returns; it lives
    // in this frame.
    CommandIo io{in, out, err, terminal};
    CLI::App app("The command-line companion of 明账小匣: record and list files to and from JSON, every page and "
                 "statistics list, text reports, workbooks and the version history. Texts are UTF-8 here and GBK in "
                 "the files. A password is taken from --password-file, the variable MZLEDGER_PASSWORD, a prompt "
                 "at the terminal or --password (which every user of the machine can see in ps). Exit status: 0 "
                 "done, 1 bad input, a damaged file or output that could not be written, 2 wrong password, 3 a "
                 "merge with conflicts to settle.",
                 "mzledger");
    app.set_version_flag("--version", "mzledger " MZ_VERSION);
    addFileCommands(app, io);
    addViewCommands(app, io);
    addExportCommands(app, io);
    addImportCommands(app, io);
    addMergeCommands(app, io);
    addPlanCommands(app, io);
    addSearchCommands(app, io);
    addEncryptionCommands(app, io);
    int status = EXIT_OK;
    try {
        // An empty filter returns every registered subcommand. The list is used to reject an
        // unknown first word before parsing.
        const std::vector<CLI::App*> commands = app.get_subcommands({});
        if (args.empty() || args.front().starts_with('-')) {
            app.require_subcommand(1);
        } else if (std::none_of(commands.begin(), commands.end(),
                                [&](const CLI::App* command) { return command->get_name() == args.front(); })) {
            // The message names the word the user gave, instead of the parser's complaint about
            // extra arguments.
            throw InputError("unknown command " + args.front() + "; mzledger --help lists them");
        }
        std::vector<std::string> reversed(args.rbegin(), args.rend()); // as the parser takes them
        app.parse(reversed);
    } catch (const CLI::Success& done) { // --help, --version
        app.exit(done, out, err);
    } catch (const CLI::RequiredError& error) {
        // get_subcommands() lists the subcommands actually parsed. When it is empty no command was
        // given, and that text replaces the library's. Otherwise a command's own required option
        // is missing, and the library's message names it.
        err << "mzledger: "
            << (app.get_subcommands().empty() ? std::string("a command is required; mzledger --help "
                                                            "lists them")
                                              : std::string(error.what()))
            << '\n';
        status = EXIT_FAILED;
    } catch (const CLI::ParseError& error) {
        err << "mzledger: " << error.what() << '\n';
        status = EXIT_FAILED;
    } catch (const CommandFailure& failure) {
        err << "mzledger: " << failure.what() << '\n';
        status = failure.status;
    } catch (const std::bad_alloc&) {
        err << "mzledger: out of memory\n";
        status = EXIT_FAILED;
    }
    // The flush runs after every outcome. A write failure then overrides the command's status, so
    // even a successful command ends with 1.
    if (!out.flush()) {
        err << "mzledger: cannot write the output: " << outputProblem(out) << '\n';
        return EXIT_FAILED;
    }
    return status;
}
