#pragma once
// Result files that appear whole or not at all: each is written under a
// temporary name beside its final one ("NAME.XXXXXX.part") and renamed when
// complete. A new file gets the mode the umask leaves of 0666 (0644 under
// 022); a file that replaces another keeps the mode of the one it replaces.
// The set remembers every temporary file it made, so Abandon()
// (from any thread) can delete them and refuse new ones when the process is
// about to end.

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

class CResultFiles {
public:
    // Makes the folders above `finalPath` and opens a new temporary file
    // beside it. nullptr with the reason when it cannot (or after Abandon).
    std::FILE* Create(const std::string& finalPath, std::string& tempPath, std::string& reason);
    // Closes `file` and renames it to `finalPath`. False with the reason;
    // the temporary file is gone either way.
    bool Commit(std::FILE* file, const std::string& tempPath, const std::string& finalPath, std::string& reason);
    // Writes `text` as the whole of `finalPath`, through a temporary file.
    bool WriteWhole(const std::string& finalPath, const std::string& text, std::string& reason);

    void Abandon();

private:
    std::mutex m_mutex;
    std::set<std::string> m_temporary;
    bool m_abandoned = false;
};

// Creates `folder` and every folder above it that is missing.
bool MakeFolders(const std::string& folder, std::string& reason);
