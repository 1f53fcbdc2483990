#include "core/encryption/ledgerkeys.h"

#include <map>
#include <mutex>

namespace {

struct HeldKeys {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const LedgerKey>> keys;
};

HeldKeys& heldKeys() {
    static HeldKeys held;
    return held;
}

} // namespace

void holdLedgerKey(const std::string& recordFile, std::shared_ptr<const LedgerKey> key) {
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

KeptSink::KeptSink(const std::string& recordFile, ByteSink out)
    : m_key(heldLedgerKey(recordFile)), m_out(std::move(out)) {
    if (m_key)
        m_sealer = std::make_unique<Sealer>(*m_key, m_out);
}

bool KeptSink::write(std::string_view bytes) { return m_sealer ? m_sealer->write(bytes) : m_out(bytes); }

bool KeptSink::finish() { return m_sealer ? m_sealer->finish() : true; }

KeptSource::KeptSource(const std::string& path, const std::string& recordFile, FileSource::Open rule,
                       std::shared_ptr<const LedgerKey> key)
    : m_file(path, rule), m_key(key ? std::move(key) : heldLedgerKey(recordFile)) {
    if (m_file.status() != FileRead::Status::Ok)
        return;
    char first[8] = {};
    m_sealed = m_file.readAt(0, first, sizeof first) == static_cast<std::int64_t>(sizeof first) &&
               isSealed(std::string_view(first, sizeof first));
    if (m_sealed && m_key)
        m_opening.emplace(m_file, *m_key);
}

ByteSource& KeptSource::bytes() {
    if (m_opening)
        return *m_opening;
    return m_sealed ? static_cast<ByteSource&>(m_nothing) : m_file;
}

SealProblem KeptSource::problem() const {
    if (m_sealed && !m_opening)
        return SealProblem::Locked;
    return m_opening ? m_opening->problem() : SealProblem::None;
}
