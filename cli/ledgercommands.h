#pragma once

#include <iosfwd>
#include <streambuf>
#include <string>
#include <vector>

// The command-line companion: record and list files to and from JSON, for scripting and recovery.
// Returns the process exit status: 0 done, 1 bad input, a damaged file or output that could not
// be written, 2 wrong password. `terminal`: standard input is a terminal, where a password may be
// asked for.
int runLedgerCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                     bool terminal = false);

// Standard output as the commands write it: each write goes to the descriptor and is checked, and
// the first failure is kept, so a full disk, a file-size limit or a closed pipe ends the command
// with a message instead of a cut output and success.
class CheckedOutput final : public std::streambuf {
public:
    explicit CheckedOutput(int fd) : m_fd(fd) { setp(m_buffer, m_buffer + sizeof m_buffer); }
    // The errno value of the first failed write, 0 while none failed.
    int error() const { return m_error; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool drain();
    int m_fd;
    int m_error = 0;
    char m_buffer[64 * 1024];
};
