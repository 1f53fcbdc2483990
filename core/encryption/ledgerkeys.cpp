/*
 * Keeps a process-wide map from a ledger's record file, resolved through linkTarget, to its
 * unlocked key, and routes each kept file through it. Writes are sealed with the held key. Reads
 * are opened with it when the stored bytes are sealed and passed through when they are not.
 * KeptSink seals a stream on a worker thread fed by a bounded queue of batches. KeptSource decides
 * once, from a file's first eight bytes, whether to hand out the file itself, an opening source or
 * an empty one.
 */
#include "core/encryption/ledgerkeys.h"

#include <map>
#include <mutex>

namespace {

struct HeldKeys {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const LedgerKey>> keys;
};

// A function-local static, so the map and its mutex are built on first use and shared by every
// thread.
HeldKeys& heldKeys() {
    static HeldKeys held;
    return held;
}

} // namespace

void holdLedgerKey(const std::string& recordFile, std::shared_ptr<const LedgerKey> key) {
    // A null key means no key: holding it does the same as forgetting the ledger's key.
    if (!key)
        return forgetLedgerKey(recordFile);
    HeldKeys& held = heldKeys();
    const std::lock_guard lock(held.mutex);
    held.keys[linkTarget(recordFile)] = std::move(key);
}

void forgetLedgerKey(const std::string& recordFile) {
    HeldKeys& held = heldKeys();
    const std::lock_guard lock(held.mutex);
    held.keys.erase(linkTarget(recordFile));
}

std::shared_ptr<const LedgerKey> heldLedgerKey(const std::string& recordFile) {
    HeldKeys& held = heldKeys();
    // The link is resolved before locking, so the mutex guards only the map lookup; two paths that
    // link to one record file find the same key.
    const std::string target = linkTarget(recordFile);
    const std::lock_guard lock(held.mutex);
    const auto found = held.keys.find(target);
    return found == held.keys.end() ? nullptr : found->second;
}

std::string storedForLedger(const std::string& recordFile, std::string_view bytes) {
    const std::shared_ptr<const LedgerKey> key = heldLedgerKey(recordFile);
    return key ? sealBytes(bytes, *key) : std::string(bytes);
}

Opened openedForLedger(const std::string& recordFile, std::string_view stored) {
    // Unsealed bytes come back as they are whether or not a key is held, so plain files stay
    // readable while a ledger's key is held.
    if (!isSealed(stored))
        return {SealProblem::None, std::string(stored)};
    const std::shared_ptr<const LedgerKey> key = heldLedgerKey(recordFile);
    if (!key)
        return {SealProblem::Locked, {}};
    return openSealed(stored, *key);
}

FileRead readKeptFile(const std::string& path, const std::string& recordFile, SealProblem* problem,
                      FileSource::Open rule) {
    FileRead file = readFile(path, rule);
    if (file.status != FileRead::Status::Ok)
        return file;
    Opened opened = openedForLedger(recordFile, file.bytes);
    // `problem` is set on every successful file read, to None when nothing was wrong; when the
    // file itself cannot be read it is left untouched.
    if (problem)
        *problem = opened.problem;
    if (!opened.ok())
        return {FileRead::Status::Failed, {}};
    return {FileRead::Status::Ok, std::move(opened.bytes)};
}

bool writeKeptFile(const std::string& path, const std::string& recordFile, std::string_view bytes) {
    return writeFileAtomically(path, storedForLedger(recordFile, bytes));
}

FileRead readKeptBesideLedger(const std::string& path, const std::string& recordFile, std::size_t largest,
                              const std::string& what, std::string& error) {
    FileRead file = readBesideLedger(path, largest, what, error);
    if (file.status != FileRead::Status::Ok)
        return file;
    Opened opened = openedForLedger(recordFile, file.bytes);
    if (!opened.ok()) {
        error = what + ": " + sealProblemEnglish(opened.problem);
        return {FileRead::Status::Failed, {}};
    }
    return {FileRead::Status::Ok, std::move(opened.bytes)};
}

namespace {
// What the sealing thread is handed at a time, and how many of those may wait: a few megabytes.
constexpr std::size_t BATCH = 1 << 20;
constexpr std::size_t WAITING_BATCHES = 4;
} // namespace

// Without a held key no sealer or thread is made, and write passes bytes straight to `out` on the
// caller's thread.
KeptSink::KeptSink(const std::string& recordFile, ByteSink out)
    : m_key(heldLedgerKey(recordFile)), m_out(std::move(out)) {
    if (!m_key)
        return;
    m_sealer = std::make_unique<Sealer>(*m_key, m_out);
    m_worker = std::thread([this] { work(); });
}

KeptSink::~KeptSink() { stop(); }

void KeptSink::stop() {
    if (!m_worker.joinable())
        return;
    // Clearing m_ok also lets hand skip waiting for room in a full queue, so the empty last batch
    // is queued at once and the join can return.
    m_ok = false; // abandoned: the worker stops at the next batch
    hand({}, true);
    m_worker.join();
}

void KeptSink::hand(std::string batch, bool last) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_batches.size() < WAITING_BATCHES || !m_ok; });
    m_batches.push_back(std::move(batch));
    m_last = m_last || last;
    m_changed.notify_all();
}

void KeptSink::work() {
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_batches.empty(); });
        std::string batch = std::move(m_batches.front());
        m_batches.pop_front();
        // Only the batch handed last counts as last: a batch taken while others still wait is not,
        // even after the last flag is set.
        const bool last = m_last && m_batches.empty();
        m_changed.notify_all();
        lock.unlock();
        // Once m_ok is false, later batches are dropped unsealed, but the loop keeps draining
        // until the last one so stop and finish can join.
        if (m_ok && !m_sealer->write(batch))
            m_ok = false;
        if (last) {
            if (m_ok && !m_sealer->finish())
                m_ok = false;
            return;
        }
    }
}

bool KeptSink::write(std::string_view bytes) {
    if (!m_sealer)
        return m_out(bytes);
    // Bytes gather until BATCH (1,048,576) is reached; e.g. writes of 300,000 bytes hand a batch
    // on the fourth write, at 1,200,000 bytes.
    m_batch.append(bytes);
    if (m_batch.size() >= BATCH) {
        hand(std::move(m_batch), false);
        // A moved-from string has unspecified contents, so it is cleared before the next batch
        // gathers.
        m_batch.clear();
    }
    if (!m_ok)
        stop(); // the writer's failure is read once it is done writing
    return m_ok;
}

bool KeptSink::finish() {
    // Done already, or stopped by a failed write: nothing more is sealed.
    if (!m_sealer || m_finished || !m_worker.joinable())
        return !m_sealer || m_ok;
    m_finished = true;
    // The partial batch, possibly empty, goes out as the last one; the join waits for the sealer's
    // finish, whose result m_ok then carries.
    hand(std::move(m_batch), true);
    m_worker.join();
    return m_ok;
}

KeptSource::KeptSource(const std::string& path, const std::string& recordFile, FileSource::Open rule,
                       std::shared_ptr<const LedgerKey> key)
    : m_file(path, rule), m_key(key ? std::move(key) : heldLedgerKey(recordFile)) {
    if (m_file.status() != FileRead::Status::Ok)
        return;
    char first[8] = {};
    // A file shorter than eight bytes counts as plain.
    m_sealed = m_file.readAt(0, first, sizeof first) == static_cast<std::int64_t>(sizeof first) &&
               isSealed(std::string_view(first, sizeof first));
    if (m_sealed && m_key)
        m_opening.emplace(m_file, *m_key);
}

ByteSource& KeptSource::bytes() {
    if (m_opening)
        return *m_opening;
    // A sealed file without a key yields the empty m_nothing source, and problem() then reports
    // Locked.
    return m_sealed ? static_cast<ByteSource&>(m_nothing) : m_file;
}

SealProblem KeptSource::problem() const {
    if (m_sealed && !m_opening)
        return SealProblem::Locked;
    return m_opening ? m_opening->problem() : SealProblem::None;
}
