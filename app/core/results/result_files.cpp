#include "result_files.h"

#include <sys/stat.h>
#include <unistd.h>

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
    std::string name = finalPath + ".XXXXXX.part";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_abandoned) {
        reason = "the run was ended";
        return nullptr;
    }
    const int fd = ::mkstemps(buffer.data(), 5);
    if (fd < 0) {
        reason = Why(finalPath, errno);
        return nullptr;
    }
    tempPath = buffer.data();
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
