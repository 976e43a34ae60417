/*
 * Writes each output either directly or through a temporary file that is renamed into place.
 * Classify decides whether a name is new, to be replaced or to be written directly. Create opens
 * the target itself or a unique temporary file beside it, and Commit flushes, closes and renames
 * that file onto the classified name; Create must come before Commit or Discard on the same
 * tempPath. CheckOutputPath runs the same checks ahead of the work, without making anything. The
 * mutex guards the set of live temporary names and the abandoned flag, which Create, Commit,
 * Discard and Abandon all consult.
 */
#include "result_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::string Why(const std::string& path, int error) { return "cannot write " + path + ": " + std::strerror(error); }
std::string Why(const std::string& path, const char* what) { return "cannot write " + path + ": " + what; }

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// pathconf gives -1 for no limit or on error, and then the compile-time NAME_MAX stands.
long NameMax(const std::string& folder) {
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

// The nearest folder above `path` that exists (the one its new folders go in).
std::string ExistingFolderOf(const std::string& path) {
    std::string folder = FolderOf(path);
    struct stat info {};
    while (::stat(folder.c_str(), &info) != 0 && folder != "." && folder != "/") folder = FolderOf(folder);
    return folder;
}

// The descriptors behind /dev/stdout, /dev/fd/N and /proc/.../fd/N are
// someone else's open files: written where they stand, never replaced.
bool IsDescriptorName(const std::string& path) {
    return path.rfind("/dev/std", 0) == 0 || path.rfind("/dev/fd/", 0) == 0 || path.rfind("/proc/", 0) == 0;
}

enum class Target { New, Replace, Direct };

// Where the text of `path` goes; `where` is the name to rename onto (a
// link's target). False with the reason for what is not ours to write.
bool Classify(const std::string& path, Target& target, std::string& where, std::string& reason) {
    where = path;
    struct stat info {};
    // Any lstat failure, not only a missing name, counts as new; the folder making and open that
    // follow report the real error.
    if (::lstat(path.c_str(), &info) != 0) {
        target = Target::New;  // missing (or its folders are): they are made, or say why not
        return true;
    }
    if (S_ISLNK(info.st_mode)) {
        // From here `info` describes the link's target, so the tests below judge what is written,
        // not the link.
        if (::stat(path.c_str(), &info) != 0) {
            reason = Why(path, "a symbolic link to nothing; not replaced");
            return false;
        }
        if (S_ISREG(info.st_mode) && !IsDescriptorName(path)) {
            // Only a regular target is resolved: the rename onto `where` must replace the target
            // file and leave the link in place.
            const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
            if (!resolved) {
                reason = Why(path, errno);
                return false;
            }
            where = resolved.get();
        }
    }
    if (S_ISDIR(info.st_mode)) {
        reason = Why(path, "it is a folder");
        return false;
    }
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || (S_ISREG(info.st_mode) && IsDescriptorName(path))) {
        target = Target::Direct;
        return true;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = Why(path, "not a regular file, character device or FIFO");
        return false;
    }
    // Replacing needs write permission on the file itself, even though rename needs it only on the
    // folder, so read-only files are refused.
    if (::access(where.c_str(), W_OK) != 0) {
        reason = Why(path, errno);
        return false;
    }
    target = Target::Replace;
    return true;
}

// "NAME" of "NAME.XXXXXX.part" beside `where`, cut so that the name fits.
std::string TemporaryBase(const std::string& where) {
    const std::string folder = FolderOf(where);
    // Twelve characters: the dot, six random letters and ".part". With a limit of 255, a
    // 250-character base is cut to 243, and never below one character.
    const long suffix = long(std::string(".XXXXXX.part").size());
    std::string base = BaseOf(where);
    const long room = NameMax(folder) - suffix;
    if (long(base.size()) > room) base.resize(std::size_t(std::max(1L, room)));
    return (folder == "/" ? "" : folder) + '/' + base;
}

// A new file "BASE.XXXXXX.part", opened for writing. Created with mode 0666
// so the umask decides, as for any file a program makes; when it replaces
// the regular file `replaced`, it takes that file's mode.
int OpenTemporary(const std::string& base, const std::string& replaced, std::string& name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned> serial{0};
    // The seed mixes the pid, the clock ticks and a per-process counter, so calls in the same tick
    // or from parallel processes draw different names.
    std::minstd_rand pick(unsigned(::getpid()) * 2654435761u ^
                          unsigned(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          serial.fetch_add(1) * 40503u);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, 'x');
        for (char& c : suffix) c = kLetters[pick() % (sizeof kLetters - 1)];
        name = base + "." + suffix + ".part";
        // O_EXCL never opens an existing file. A clash just draws a new suffix; any other error
        // ends the search with errno set.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        struct stat existing {};
        // When `replaced` is missing, the umask mode stays. The mask keeps the permission, setuid,
        // setgid and sticky bits and drops the file type.
        if (::stat(replaced.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
            ::fchmod(fd, existing.st_mode & 07777) != 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(name.c_str());
            errno = error;
            return -1;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool MakeFolders(const std::string& folder, std::string& reason) {
    // `end` marks where each prefix stops: before every slash and at the end. Starting at 1 skips
    // the empty prefix of an absolute path, so "/a/b" makes "/a", then "/a/b".
    for (std::size_t end = 1; end <= folder.size(); ++end) {
        if (end < folder.size() && folder[end] != '/') continue;
        const std::string prefix = folder.substr(0, end);
        // A file in the way also gives EEXIST. For the last part the final stat catches it; for a
        // middle part the next mkdir fails with ENOTDIR.
        if (::mkdir(prefix.c_str(), 0777) == 0 || errno == EEXIST) continue;
        reason = Why(prefix, errno);
        return false;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        reason = "cannot write " + folder + ": not a folder";
        return false;
    }
    return true;
}

bool CheckOutputPath(const std::string& path, const std::string& suffix, bool makeFolders, std::string& reason) {
    if (path.empty()) {
        reason = "cannot write an empty file name";
        return false;
    }
    if (path.size() + suffix.size() >= PATH_MAX) {
        reason = Why(path, ENAMETOOLONG);
        return false;
    }
    const long nameMax = NameMax(ExistingFolderOf(path));
    std::size_t begin = 0;
    for (;;) {
        const std::size_t slash = path.find('/', begin);
        const bool last = slash == std::string::npos;
        // Each part between slashes is measured, the last with `suffix` added: with a limit of 255
        // and ".done", a 251-byte last part gives 256 and is refused. Empty parts from doubled
        // slashes count 0.
        const std::size_t length = (last ? path.size() : slash) - begin + (last ? suffix.size() : 0);
        if (long(length) > nameMax) {
            reason = Why(path, ENAMETOOLONG);
            return false;
        }
        if (last) break;
        begin = slash + 1;
    }
    Target target = Target::New;
    std::string where;
    if (!Classify(path, target, where, reason)) return false;
    if (target != Target::New) return true;
    // A new name: its folders are made in the nearest one that exists.
    const std::string folder = makeFolders ? ExistingFolderOf(path) : FolderOf(path);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        reason = Why(path, ENOTDIR);
        return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        reason = Why(path, errno);
        return false;
    }
    return true;
}

std::FILE* CResultFiles::Create(const std::string& finalPath, std::string& tempPath, std::string& reason) {
    tempPath.clear();
    Target target = Target::New;
    std::string where;
    if (!Classify(finalPath, target, where, reason)) return nullptr;
    if (target == Target::Direct) {
        // No O_CREAT is needed, since Classify has just seen the name exist. O_APPEND keeps a
        // redirected stdout file from being overwritten from its start. Direct files are not
        // tracked, so Abandon leaves them alone.
        const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (IsDescriptorName(finalPath) ? O_APPEND : 0);
        const int fd = ::open(finalPath.c_str(), flags);
        std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
        if (!file) {
            reason = Why(finalPath, errno);
            if (fd >= 0) ::close(fd);
        }
        return file;
    }
    // Folders are made outside the lock. Only opening and recording the temporary file happen
    // under it, so Abandon cannot slip between the two.
    if (target == Target::New && m_makeFolders && !MakeFolders(FolderOf(finalPath), reason)) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_abandoned) {
        reason = "the run was ended";
        return nullptr;
    }
    std::string name;
    // The temporary name and mode come from `where`, the link's resolved target, so the later
    // rename stays within the target's folder.
    const int fd = OpenTemporary(TemporaryBase(where), where, name);
    if (fd < 0) {
        reason = Why(finalPath, errno);
        return nullptr;
    }
    tempPath = name;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        reason = Why(finalPath, errno);
        ::close(fd);
        ::unlink(tempPath.c_str());
        return nullptr;
    }
    m_temporary.insert(tempPath);
    return file;
}

bool CResultFiles::Commit(std::FILE* file, const std::string& tempPath, const std::string& finalPath,
                          std::string& reason) {
    const bool written = std::fflush(file) == 0 && !std::ferror(file);
    // errno is taken before fclose can change it, so a failed write reports its own cause.
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (tempPath.empty()) {  // written directly
        if (!written || !closed) reason = Why(finalPath, written ? errno : writeError);
        return written && closed;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_temporary.erase(tempPath);
    if (!written || !closed) {
        reason = Why(finalPath, written ? errno : writeError);
        ::unlink(tempPath.c_str());
        return false;
    }
    if (m_abandoned) {
        reason = "the run was ended";
        ::unlink(tempPath.c_str());
        return false;
    }
    // Onto the name Create classified: a link's target, not the link.
    Target target = Target::New;
    std::string where;
    // The target is classified again, since it may have changed since Create. A name that has gone
    // missing becomes New, and the rename recreates it.
    if (!Classify(finalPath, target, where, reason) || target == Target::Direct) {
        if (target == Target::Direct) reason = Why(finalPath, "it became a device or FIFO while written");
        ::unlink(tempPath.c_str());
        return false;
    }
    if (::rename(tempPath.c_str(), where.c_str()) != 0) {
        reason = Why(finalPath, errno);
        ::unlink(tempPath.c_str());
        return false;
    }
    return true;
}

void CResultFiles::Discard(std::FILE* file, const std::string& tempPath) {
    std::fclose(file);
    if (tempPath.empty()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_temporary.erase(tempPath);
    ::unlink(tempPath.c_str());
}

bool CResultFiles::WriteWhole(const std::string& finalPath, const std::string& text, std::string& reason) {
    std::string tempPath;
    std::FILE* file = Create(finalPath, tempPath, reason);
    if (!file) return false;
    // A short fwrite sets the stream's error flag, which Commit reports through ferror.
    std::fwrite(text.data(), 1, text.size(), file);
    return Commit(file, tempPath, finalPath, reason);
}

void CResultFiles::Abandon() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_abandoned = true;
    // Streams still open on these names stay writable, but their Commit finds m_abandoned set,
    // unlinks again and fails.
    for (const std::string& path : m_temporary) ::unlink(path.c_str());
    m_temporary.clear();
}
