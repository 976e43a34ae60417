#include "batch_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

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
        if (request.matcher == SoundMatcherKind::Spectral) record += "matcher spectral\n";
        for (std::size_t i = 0; i < request.samples.size(); ++i) {
            const std::string& sample = request.samples[i];
            record += "sample " + FileStamp(sample) + ' ' + OneLine(sample) + '\n';
            if (i < request.sampleThresholds.size() && request.sampleThresholds[i])
                record += "sample-threshold " + Number(*request.sampleThresholds[i]) + '\n';
        }
    } else {
        record += std::string("digits ") + (request.digits ? "yes" : "no") + '\n';
        for (const std::string& code : request.codes) record += "code " + code + '\n';
    }
    return record;
}

std::string RecordPath(const std::string& resultPath) { return resultPath + ".done"; }

namespace {
const std::string kIncomplete = "incomplete ";
}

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
    const std::string text = read.str();
    if (text == record) return true;
    // The same record with one last line saying where reading stopped.
    if (text.compare(0, record.size(), record) != 0) return false;
    const std::string rest = text.substr(record.size());
    if (rest.compare(0, kIncomplete.size(), kIncomplete) != 0 || rest.back() != '\n' ||
        rest.find('\n') != rest.size() - 1)
        return false;
    incomplete = rest.substr(kIncomplete.size(), rest.size() - kIncomplete.size() - 1);
    return !incomplete.empty();
}
