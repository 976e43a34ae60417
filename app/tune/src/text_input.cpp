/*
 * Reads a text file, or standard input when allowed and the path is "-", either whole or line by
 * line. Folders, devices, sockets, inputs holding a NUL byte and inputs over a size limit are
 * rejected with messages naming the path. ReadChunks does the reading for ReadTextInput and
 * ReadTextLines, which both strip a leading UTF-8 byte-order mark. LineExcerpt shortens a line for
 * messages, and ParseInputList splits text into non-empty lines.
 */
#include "text_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "result_writers.h"

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return nullptr;  // regular files and pipes are read
}

// Rounds down, so a limit under 1 MiB prints as 0 MiB.
std::string MiB(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

namespace {

// Reads `path` a chunk at a time with the checks above; `chunk` returns
// false to stop reading (not an error).
bool ReadChunks(const std::string& path, bool allowStdin, std::size_t most,
                const std::function<bool(const char*, std::size_t)>& chunk, std::string& error) {
    const bool fromStdin = allowStdin && path == "-";
    const int fd = fromStdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = path + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // If fstat fails the kind stays unknown and reading still goes ahead.
    const char* kind = ::fstat(fd, &info) == 0 ? KindOf(info.st_mode) : nullptr;
    bool ok = kind == nullptr;
    if (!ok) error = path + ": not a text file: " + kind;
    // Regular files are refused by size before any read; pipes and standard input are checked
    // below as bytes arrive.
    if (ok && S_ISREG(info.st_mode) && std::size_t(info.st_size) > most) {
        error = path + ": longer than " + MiB(most) + ", too long for a text file of this kind";
        ok = false;
    }
    char buffer[65536];
    std::size_t total = 0;
    while (ok) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = path + ": cannot be read: " + std::strerror(errno);
            ok = false;
            break;
        }
        if (got == 0) break;
        // The reported offset counts bytes from the start of the input, not of the chunk.
        if (const void* nul = std::memchr(buffer, '\0', std::size_t(got))) {
            const std::size_t at = total + std::size_t(static_cast<const char*>(nul) - buffer);
            error = path + ": not a text file: binary data at byte " + std::to_string(at);
            ok = false;
            break;
        }
        if (total + std::size_t(got) > most) {
            error = path + ": longer than " + MiB(most) + ", too long for a text file of this kind";
            ok = false;
            break;
        }
        total += std::size_t(got);
        // A callback returning false stops reading but leaves ok true; a chunk that hit a limit is
        // never passed on.
        if (!chunk(buffer, std::size_t(got))) break;
    }
    // Standard input is left open for the caller.
    if (!fromStdin) ::close(fd);
    return ok;
}

}  // namespace

// On failure the partial text is dropped and its memory freed.
bool ReadTextInput(const std::string& path, bool allowStdin, std::string& text, std::string& error, std::size_t most) {
    text.clear();
    const bool ok = ReadChunks(
        path, allowStdin, most,
        [&text](const char* data, std::size_t n) {
            text.append(data, n);
            return true;
        },
        error);
    if (!ok) {
        text.clear();
        text.shrink_to_fit();
        return false;
    }
    // "CSV UTF-8" from spreadsheets starts with a byte-order mark.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return true;
}

bool ReadTextLines(const std::string& path, bool allowStdin, const std::function<bool(std::string_view)>& line,
                   std::string& error, std::size_t most) {
    std::string carried;  // a line begun in an earlier chunk
    bool first = true, going = true;
    // Only the first line loses a byte-order mark; going records whether the callback asked to
    // stop, so a trailing unterminated line is not emitted after a stop.
    const auto emit = [&](std::string_view text) {
        if (first && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        first = false;
        going = line(text);
        return going;
    };
    const bool ok = ReadChunks(
        path, allowStdin, most,
        [&](const char* data, std::size_t n) {
            std::string_view rest(data, n);
            // Lines wholly inside a chunk are passed as views into the buffer without copying; a
            // line split across chunks is assembled in carried. Carriage returns are not removed,
            // and empty lines are passed on.
            for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
                if (carried.empty()) {
                    if (!emit(rest.substr(0, end))) return false;
                } else {
                    carried.append(rest.data(), end);
                    if (!emit(carried)) return false;
                    carried.clear();
                }
            }
            carried.append(rest.data(), rest.size());
            return true;
        },
        error);
    // A final line without a newline is still emitted.
    if (ok && going && !carried.empty()) emit(carried);
    return ok;
}

// Lines over 60 bytes are cut back to the start of a UTF-8 character: line[cut] is the first byte
// left out, so while it is a continuation byte (10xxxxxx) the cut moves back.
std::string LineExcerpt(const std::string& line) {
    constexpr std::size_t kMost = 60;
    if (line.size() <= kMost) return ShownText(line);
    std::size_t cut = kMost;
    while (cut > 0 && (std::uint8_t(line[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return ShownText(line.substr(0, cut)) + "...";
}

// Splits on newlines, drops one trailing carriage return per line and skips empty lines; lines of
// only spaces are kept.
std::vector<std::string> ParseInputList(const std::string& text) {
    std::vector<std::string> inputs;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::size_t last = end;
        if (last > begin && text[last - 1] == '\r') --last;
        if (last > begin) inputs.emplace_back(text, begin, last - begin);
        begin = end + 1;
    }
    return inputs;
}
