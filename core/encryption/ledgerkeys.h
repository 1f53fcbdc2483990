#pragma once

#include "core/encryption/envelope.h"
#include "core/ledger/filestore.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// The keys of the encrypted ledgers this program has unlocked, by record file (links followed).
// While a ledger's key is held, every file the program keeps for it is written sealed with it:
// the record file, the versions of its history, the files beside it and its quick-input lists.
void holdLedgerKey(const std::string& recordFile, std::shared_ptr<const LedgerKey> key);
void forgetLedgerKey(const std::string& recordFile);
std::shared_ptr<const LedgerKey> heldLedgerKey(const std::string& recordFile);

// The bytes to store for a ledger's file: sealed while its key is held.
std::string storedForLedger(const std::string& recordFile, std::string_view bytes);
// What a stored file of a ledger holds: the bytes themselves when they are not sealed, else opened
// with the ledger's key (Locked when it is not held).
Opened openedForLedger(const std::string& recordFile, std::string_view stored);

// readFile and writeFileAtomically for a file kept for a ledger. A sealed file that cannot be
// opened reads as Failed, with why in `problem`.
FileRead readKeptFile(const std::string& path, const std::string& recordFile, SealProblem* problem = nullptr,
                      FileSource::Open rule = FileSource::Open::Any);
bool writeKeptFile(const std::string& path, const std::string& recordFile, std::string_view bytes);
// readBesideLedger for a file kept beside `recordFile`, opened when sealed: a sealed file that
// cannot be opened is Failed, with "<what>: <why>" in `error`.
FileRead readKeptBesideLedger(const std::string& path, const std::string& recordFile, std::size_t largest,
                              const std::string& what, std::string& error);

// A sink that seals what it is given for the ledger while its key is held, else passes it on.
// The sealing and `out` run on a thread of their own, so the bytes are sealed and written while
// the next ones are made; `out` is called from that thread only, and never after finish().
class KeptSink {
public:
    KeptSink(const std::string& recordFile, ByteSink out);
    ~KeptSink();
    KeptSink(const KeptSink&) = delete;
    KeptSink& operator=(const KeptSink&) = delete;
    bool write(std::string_view bytes);
    bool finish();
    ByteSink sink() {
        return [this](std::string_view bytes) { return write(bytes); };
    }

private:
    void hand(std::string batch, bool last);
    void work();
    void stop();

    std::shared_ptr<const LedgerKey> m_key;
    ByteSink m_out;
    std::unique_ptr<Sealer> m_sealer;
    std::string m_batch;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_batches;
    bool m_last = false, m_finished = false;
    std::atomic<bool> m_ok{true};
    std::thread m_worker;
};

// A file of a ledger as a source of its bytes: read as it is, or opened with the ledger's key
// (or with `key` where one is given) while the file is sealed.
class KeptSource {
public:
    KeptSource(const std::string& path, const std::string& recordFile, FileSource::Open rule = FileSource::Open::Any,
               std::shared_ptr<const LedgerKey> key = nullptr);
    FileRead::Status status() const { return m_file.status(); }
    bool sealed() const { return m_sealed; }
    // The bytes, once status() is Ok.
    ByteSource& bytes();
    // Why a sealed file could not be opened (after reading it, or at once: Locked).
    SealProblem problem() const;

private:
    FileSource m_file;
    std::shared_ptr<const LedgerKey> m_key;
    std::optional<OpeningSource> m_opening;
    BufferSource m_nothing{{}};
    bool m_sealed = false;
};
