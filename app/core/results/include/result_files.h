#pragma once
// Output files that appear whole or not at all, written only where writing
// is ours to do. Every writer of the program goes through here (-o results
// and their records, exports, thresholds, plots).
//
// Where `finalPath` is
//   missing, or a regular file we may write: the text goes to a new
//       temporary name beside it ("NAME.XXXXXX.part", unique per call; the
//       name shortened when NAME is too long for one) and is renamed over it
//       when complete;
//   a character device or a FIFO (/dev/null, /dev/stdout, a named pipe):
//       written directly, never replaced;
//   a symbolic link: followed, and its target is written as above; the link
//       stays. A link to nothing is refused;
//   a folder, a block device, a socket, a read-only file: refused.
// A new file gets the mode the umask leaves of 0666 (0644 under 022); a file
// that replaces another keeps the mode of the one it replaces.
// The set remembers every temporary file it made, so Abandon() (from any
// thread) can delete them and refuse new ones when the process is about to
// end.

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

class CResultFiles {
public:
    // `makeFolders`: Create makes the missing folders above a new name;
    // otherwise it is refused when its folder is missing.
    explicit CResultFiles(bool makeFolders = true) : m_makeFolders(makeFolders) {}

    // Makes the folders above `finalPath` and opens where its text goes
    // (see above); `tempPath` is empty when written directly. nullptr with
    // "cannot write PATH: reason" when it cannot (or after Abandon).
    std::FILE* Create(const std::string& finalPath, std::string& tempPath, std::string& reason);
    // Closes `file` and renames it to `finalPath`. False with the reason;
    // the temporary file is gone either way.
    bool Commit(std::FILE* file, const std::string& tempPath, const std::string& finalPath, std::string& reason);
    // Closes `file` and deletes its temporary name: nothing was written.
    void Discard(std::FILE* file, const std::string& tempPath);
    // Writes `text` as the whole of `finalPath`, through a temporary file.
    bool WriteWhole(const std::string& finalPath, const std::string& text, std::string& reason);

    void Abandon();

private:
    std::mutex m_mutex;
    std::set<std::string> m_temporary;
    bool m_abandoned = false;
    const bool m_makeFolders;
};

// Creates `folder` and every folder above it that is missing.
bool MakeFolders(const std::string& folder, std::string& reason);

// Whether Create would take `path`, checked before the work that would end
// in writing it: no part of the name longer than the file system allows
// (with room for `suffix`, ".done", after the last part), the whole shorter
// than PATH_MAX, a target that is ours to write (see above), and for a new
// name a folder we may write in (or, with `makeFolders`, make it in).
// Nothing is made. False with "cannot write PATH: why".
bool CheckOutputPath(const std::string& path, const std::string& suffix, bool makeFolders, std::string& reason);
