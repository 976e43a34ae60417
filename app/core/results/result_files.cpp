#include "result_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string Why(const std::string& path, int error) { return "cannot write " + path + ": " + std::strerror(error); }

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside `finalPath`, "NAME.XXXXXX.part", opened for writing.
// Created with mode 0666 so the umask decides, as for any file a program
// makes; when it replaces an existing file, it takes that file's mode.
int OpenTemporary(const std::string& finalPath, std::string& name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned> serial{0};
    std::minstd_rand pick(unsigned(::getpid()) * 2654435761u ^ unsigned(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          serial.fetch_add(1) * 40503u);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, 'x');
        for (char& c : suffix) c = kLetters[pick() % (sizeof kLetters - 1)];
        name = finalPath + "." + suffix + ".part";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        struct stat existing {};
        if (::stat(finalPath.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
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
    for (std::size_t end = 1; end <= folder.size(); ++end) {
        if (end < folder.size() && folder[end] != '/') continue;
        const std::string prefix = folder.substr(0, end);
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

std::FILE* CResultFiles::Create(const std::string& finalPath, std::string& tempPath, std::string& reason) {
    if (!MakeFolders(FolderOf(finalPath), reason)) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_abandoned) {
        reason = "the run was ended";
        return nullptr;
    }
    std::string name;
    const int fd = OpenTemporary(finalPath, name);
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
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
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
    if (::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
        reason = Why(finalPath, errno);
        ::unlink(tempPath.c_str());
        return false;
    }
    return true;
}

bool CResultFiles::WriteWhole(const std::string& finalPath, const std::string& text, std::string& reason) {
    std::string tempPath;
    std::FILE* file = Create(finalPath, tempPath, reason);
    if (!file) return false;
    std::fwrite(text.data(), 1, text.size(), file);
    return Commit(file, tempPath, finalPath, reason);
}

void CResultFiles::Abandon() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_abandoned = true;
    for (const std::string& path : m_temporary) ::unlink(path.c_str());
    m_temporary.clear();
}
