#include "batch_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "harkling_version.h"

namespace {

// "SIZE MTIME_NS", or "missing" for a file that cannot be looked at.
std::string FileStamp(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "missing";
    return std::to_string(info.st_size) + ' ' + std::to_string(info.st_mtim.tv_sec) + '.' +
           std::to_string(info.st_mtim.tv_nsec);
}

// FNV-1a, 64 bits: enough to tell a changed file from the one recorded.
std::uint64_t Fnv(const char* data, std::size_t size, std::uint64_t hash = 14695981039346656037ull) {
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ std::uint8_t(data[i])) * 1099511628211ull;
    return hash;
}

std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// What the system resolves the input to and what it holds: device and
// inode, size and time, and a hash of its first and last 64 KiB, so a file
// rewritten with its old size and time, or another file reached through a
// link, is not taken for the one recorded.
std::string InputIdentity(const std::string& input) {
    struct stat info {};
    if (::stat(input.c_str(), &info) != 0) return "input-file missing\n";
    std::string lines = "input-file " + FileStamp(input) + '\n';
    lines += "input-inode " + std::to_string(info.st_dev) + ' ' + std::to_string(info.st_ino) + '\n';
    std::ifstream in(input, std::ios::binary);
    constexpr std::streamoff kEdge = 65536;
    std::vector<char> block(std::size_t(kEdge), '\0');
    in.read(block.data(), kEdge);
    std::uint64_t hash = Fnv(block.data(), std::size_t(in.gcount()));
    if (info.st_size > kEdge) {
        in.clear();
        in.seekg(std::max<std::streamoff>(kEdge, std::streamoff(info.st_size) - kEdge));
        in.read(block.data(), kEdge);
        hash = Fnv(block.data(), std::size_t(in.gcount()), hash);
    }
    return lines + "input-content " + (in.bad() ? std::string("unreadable") : Hex(hash)) + '\n';
}

std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

// Record values are one line each: a path with a line break is escaped.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    return line;
}

std::string WorkingFolder() {
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

}  // namespace

std::string AbsoluteByName(const std::string& path) {
    const std::string full = !path.empty() && path[0] == '/' ? path : WorkingFolder() + '/' + path;
    std::vector<std::string> parts;
    std::stringstream in(full);
    for (std::string part; std::getline(in, part, '/');) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string absolute;
    for (const std::string& part : parts) absolute += '/' + part;
    return absolute.empty() ? "/" : absolute;
}

std::string ResolvedInput(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : AbsoluteByName(path);
}

std::string BatchResultPath(const std::string& folder, const std::string& input, OutputFormat format) {
    const std::string base = folder.empty() ? "." : folder;
    return (base.back() == '/' ? base.substr(0, base.size() - 1) : base) + ResolvedInput(input) + '.' +
           OutputExtension(format);
}

std::string BatchRecord(const BatchRequest& request, const std::string& input) {
    const std::string absolute = ResolvedInput(input);
    std::string record = "harkling batch record 1\n";
    // The version is for people reading the record; whether its result is
    // current is the generation's to say (ResultIsCurrent skips the version).
    record += std::string("version ") + kHarklingVersion + '\n';
    record += "results " + std::to_string(kResultsGeneration) + '\n';
    record += "input " + OneLine(absolute) + '\n';
    record += InputIdentity(input);
    const bool sound = request.kind == BatchRequest::Kind::Sound;
    record += std::string("command ") + (sound ? "search" : "tones") + '\n';
    record += "format " + std::string(OutputFormatName(request.format)) + '\n';
    // csv and json rows gained a last `rate` field: results written before
    // it have other records and are searched again.
    if (request.format == OutputFormat::Csv || request.format == OutputFormat::Json) record += "fields rate\n";
    record += "threshold " + Number(request.threshold) + '\n';
    // Only when not the default, so earlier records stay current.
    if (request.channel.mix || request.channel.index != 0)
        record += "channel " + ChannelChoiceText(request.channel) + '\n';
    if (sound) {
        record += "coarse " + Number(request.coarseThreshold) + '\n';
        // Only when not the default, so earlier records stay current.
        if (request.matcher != MatcherKinds().front())
            record += "matcher " + std::string(MatcherName(request.matcher)) + '\n';
        // Results from before the arbitration across samples are searched again.
        if (request.matcher == SoundMatcherKind::Spectral && !request.keepOverlaps) record += "overlaps arbitrated\n";
        // Results from before samples were brought to one level for PCEN are searched again.
        if (request.matcher == SoundMatcherKind::Spectral) record += "spectral samples levelled\n";
        // Results from before templates were scored on their strongest bands are searched again.
        if (request.matcher == SoundMatcherKind::Spectral) record += "spectral strong bands\n";
        // Results from before each band was also scored about its own mean are searched again.
        if (request.matcher == SoundMatcherKind::Spectral) record += "spectral bands centred\n";
        // Results from before values were smoothed in time and templates framed several ways are searched again.
        if (request.matcher == SoundMatcherKind::Spectral) record += "spectral smoothed phases\n";
        for (std::size_t i = 0; i < request.samples.size(); ++i) {
            const std::string& sample = request.samples[i];
            record += "sample " + FileStamp(sample) + ' ' + OneLine(sample) + '\n';
            if (i < request.sampleThresholds.size() && request.sampleThresholds[i])
                record += "sample-threshold " + Number(*request.sampleThresholds[i]) + '\n';
        }
    } else {
        record += std::string("digits ") + (request.digits ? "yes" : "no") + '\n';
        // Only when not the default, so earlier records stay current.
        if (request.profile != ToneProfile::Exact)
            record += std::string("profile ") + ToneProfileName(request.profile) + '\n';
        for (const std::string& code : request.codes) record += "code " + code + '\n';
    }
    return record;
}

std::string RecordPath(const std::string& resultPath) { return resultPath + ".done"; }

namespace {
const std::string kIncomplete = "incomplete ";
const std::string kResult = "result ";
const std::string kRefused = "refused ";
const std::string kVersion = "version ";

// `record` without its "version" line: results of another version are as
// current as its record's other lines, the generation among them, say.
std::string WithoutVersion(const std::string& record) {
    std::size_t start = 0;
    while (start < record.size()) {
        const std::size_t end = record.find('\n', start);
        const std::size_t next = end == std::string::npos ? record.size() : end + 1;
        if (record.compare(start, kVersion.size(), kVersion) == 0) return record.substr(0, start) + record.substr(next);
        start = next;
    }
    return record;
}
}  // namespace

std::string IncompleteRecord(const std::string& record, const std::string& reason) {
    return record + kIncomplete + OneLine(reason) + '\n';
}

std::string ResultStamp(const std::string& result) {
    return kResult + std::to_string(result.size()) + ' ' + Hex(Fnv(result.data(), result.size())) + '\n';
}

std::string RefusedRecord(const std::string& record, const std::string& reason) {
    return record + kRefused + OneLine(reason) + '\n';
}

bool ResultIsCurrent(const std::string& resultPath, const std::string& record, std::string& incomplete) {
    incomplete.clear();
    if (::access(resultPath.c_str(), F_OK) != 0) return false;
    std::ifstream in(RecordPath(resultPath), std::ios::binary);
    if (!in) return false;
    std::stringstream read;
    read << in.rdbuf();
    const std::string text = WithoutVersion(read.str());
    const std::string expected = WithoutVersion(record);
    // The same record, then the stamp of the result it saw, then perhaps
    // one line saying where reading stopped.
    if (text.compare(0, expected.size(), expected) != 0) return false;
    std::string rest = text.substr(expected.size());
    const std::size_t stampEnd = rest.find('\n');
    if (rest.compare(0, kResult.size(), kResult) != 0 || stampEnd == std::string::npos) return false;
    // The result as it is now: cut or edited by hand, it is no longer the one seen.
    std::ifstream resultIn(resultPath, std::ios::binary);
    std::stringstream result;
    result << resultIn.rdbuf();
    if (!resultIn || rest.substr(0, stampEnd + 1) != ResultStamp(result.str())) return false;
    rest.erase(0, stampEnd + 1);
    if (rest.empty()) return true;
    if (rest.compare(0, kIncomplete.size(), kIncomplete) != 0 || rest.back() != '\n' ||
        rest.find('\n') != rest.size() - 1)
        return false;
    incomplete = rest.substr(kIncomplete.size(), rest.size() - kIncomplete.size() - 1);
    return !incomplete.empty();
}
