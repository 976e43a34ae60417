#include "batch_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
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

std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

// Record values are one line each: a path with a line break is escaped.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\\') line += "\\\\";
        else if (c == '\n') line += "\\n";
        else line += c;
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

std::string BatchResultPath(const std::string& folder, const std::string& input, OutputFormat format) {
    const std::string base = folder.empty() ? "." : folder;
    return (base.back() == '/' ? base.substr(0, base.size() - 1) : base) + AbsoluteByName(input) + '.' +
           OutputExtension(format);
}

std::string BatchRecord(const BatchRequest& request, const std::string& input) {
    const std::string absolute = AbsoluteByName(input);
    std::string record = "harkling batch record 1\n";
    // The version is for people reading the record; whether its result is
    // current is the generation's to say (ResultIsCurrent skips the version).
    record += std::string("version ") + kHarklingVersion + '\n';
    record += "results " + std::to_string(kResultsGeneration) + '\n';
    record += "input " + OneLine(absolute) + '\n';
    record += "input-file " + FileStamp(absolute) + '\n';
    const bool sound = request.kind == BatchRequest::Kind::Sound;
    record += std::string("command ") + (sound ? "search" : "tones") + '\n';
    record += "format " + std::string(OutputFormatName(request.format)) + '\n';
    // csv and json rows gained a last `rate` field: results written before
    // it have other records and are searched again.
    if (request.format == OutputFormat::Csv || request.format == OutputFormat::Json) record += "fields rate\n";
    record += "threshold " + Number(request.threshold) + '\n';
    // Only when not the default, so earlier records stay current.
    if (request.channel.mix || request.channel.index != 0) record += "channel " + ChannelChoiceText(request.channel) + '\n';
    if (sound) {
        record += "coarse " + Number(request.coarseThreshold) + '\n';
        // Only when not the default, so earlier records stay current.
        if (request.matcher != MatcherKinds().front())
            record += "matcher " + std::string(MatcherName(request.matcher)) + '\n';
        // Results from before the arbitration across samples are searched again.
        if (request.matcher == SoundMatcherKind::Spectral && !request.keepOverlaps) record += "overlaps arbitrated\n";
        for (std::size_t i = 0; i < request.samples.size(); ++i) {
            const std::string& sample = request.samples[i];
            record += "sample " + FileStamp(sample) + ' ' + OneLine(sample) + '\n';
            if (i < request.sampleThresholds.size() && request.sampleThresholds[i])
                record += "sample-threshold " + Number(*request.sampleThresholds[i]) + '\n';
        }
    } else {
        record += std::string("digits ") + (request.digits ? "yes" : "no") + '\n';
        // Only when not the default, so earlier records stay current.
        if (request.profile != ToneProfile::Exact) record += std::string("profile ") + ToneProfileName(request.profile) + '\n';
        for (const std::string& code : request.codes) record += "code " + code + '\n';
    }
    return record;
}

std::string RecordPath(const std::string& resultPath) { return resultPath + ".done"; }

namespace {
const std::string kIncomplete = "incomplete ";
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

bool ResultIsCurrent(const std::string& resultPath, const std::string& record, std::string& incomplete) {
    incomplete.clear();
    if (::access(resultPath.c_str(), F_OK) != 0) return false;
    std::ifstream in(RecordPath(resultPath), std::ios::binary);
    if (!in) return false;
    std::stringstream read;
    read << in.rdbuf();
    const std::string text = WithoutVersion(read.str());
    const std::string expected = WithoutVersion(record);
    if (text == expected) return true;
    // The same record with one last line saying where reading stopped.
    if (text.compare(0, expected.size(), expected) != 0) return false;
    const std::string rest = text.substr(expected.size());
    if (rest.compare(0, kIncomplete.size(), kIncomplete) != 0 || rest.back() != '\n' ||
        rest.find('\n') != rest.size() - 1)
        return false;
    incomplete = rest.substr(kIncomplete.size(), rest.size() - kIncomplete.size() - 1);
    return !incomplete.empty();
}
