#pragma once

#include <map>
#include <string>
#include <vector>

// A fresh directory below the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; } // ends with '/'
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Whether a temporary file of a save of `name` ("<name>.saving…") is left in its folder.
    bool hasTemporaryOf(const std::string& name) const;
    // The names in a folder of the directory that start with `prefix`.
    std::vector<std::string> namesIn(const std::string& folder, const std::string& prefix = "") const;

private:
    std::string m_path;
};

// Every regular file under a folder (links not followed), by path, with its bytes.
std::map<std::string, std::string> filesUnder(const std::string& folder);

// Sets an environment variable for the life of the object, restoring the old value after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_hadOld;
};
