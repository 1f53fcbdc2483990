/*
 * Implements the test helpers: TempDir makes a unique directory with mkdtemp and removes its whole
 * tree when destroyed, and its file methods take names relative to that directory. ScopedEnv sets
 * an environment variable and, when it goes out of scope, restores the earlier value or unsets it.
 * filesUnder snapshots every regular file of a tree with its bytes, read through readFile.
 */
#include "tests/support/tempdir.h"

#include "core/ledger/filestore.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mztest-XXXXXX").string();
    // mkdtemp replaces the trailing "XXXXXX" in place, so the string's own buffer is passed;
    // failure throws rather than leaving an unusable path.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    // The trailing slash lets names be appended directly.
    m_path = pattern + "/";
}

TempDir::~TempDir() {
    // The error_code form keeps the destructor from throwing; removal errors are ignored.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are flushed before
    // write returns; trunc replaces earlier contents.
    std::ofstream(m_path + name, std::ios::binary | std::ios::trunc) << bytes;
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(m_path + name, std::ios::binary);
    // A missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool TempDir::exists(const std::string& name) const { return std::filesystem::exists(m_path + name); }

std::vector<std::string> TempDir::namesIn(const std::string& folder, const std::string& prefix) const {
    std::vector<std::string> names;
    std::error_code error;
    // With an error_code, a missing folder gives an empty list instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(m_path + folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix))
            names.push_back(name);
    }
    return names;
}

bool TempDir::hasTemporaryOf(const std::string& name) const {
    const std::filesystem::path path(name);
    // For "DataRec/bob.dat" it looks in "DataRec" for names starting "bob.dat.saving"; a name
    // without a folder searches the directory itself.
    return !namesIn(path.parent_path().string(), path.filename().string() + ".saving").empty();
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    const char* old = std::getenv(name);
    m_hadOld = old != nullptr;
    // m_hadOld tells an unset variable from one set to an empty string, so the destructor can
    // unset rather than set it empty.
    m_old = old ? old : "";
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_hadOld)
        ::setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

std::map<std::string, std::string> filesUnder(const std::string& folder) {
    std::map<std::string, std::string> files;
    // This iterator has no error_code, so a missing folder throws. is_regular_file follows links,
    // so the is_symlink test is what leaves linked files out.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && !entry.is_symlink())
            files[entry.path().string()] = readFile(entry.path().string()).bytes;
    return files;
}
