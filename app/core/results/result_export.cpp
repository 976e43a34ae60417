#include "result_export.h"

#include "result_files.h"

namespace {

enum class Kinds { Both, Sounds, Tones };

bool WriteFile(CResultFiles& files, const std::string& path, OutputFormat format,
               const std::vector<ExportGroup>& groups, Kinds kinds, std::string& reason) {
    std::string temporary;
    std::FILE* out = files.Create(path, temporary, reason);
    if (!out) return false;
    CResultWriter writer(out, format, groups.size() > 1);
    for (const ExportGroup& group : groups) {
        // An empty export still gets its header (a sound table's).
        const bool noRows = group.sounds.empty() && group.tones.empty();
        if (kinds != Kinds::Tones && (!group.sounds.empty() || noRows)) writer.WriteSound(group.input, group.sounds);
        if (kinds != Kinds::Sounds && !group.tones.empty()) writer.WriteTones(group.input, group.tones);
    }
    return files.Commit(out, temporary, path, reason);
}

}  // namespace

std::string ToneTablePath(const std::string& path) {
    const std::string ext = ".csv";
    const bool hasExt = path.size() > ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0;
    return (hasExt ? path.substr(0, path.size() - ext.size()) : path) + "-tones.csv";
}

bool ExportResults(const std::string& path, OutputFormat format, const std::vector<ExportGroup>& groups,
                   std::string& reason, std::vector<std::string>* written) {
    bool sounds = false;
    bool tones = false;
    for (const ExportGroup& group : groups) {
        sounds = sounds || !group.sounds.empty();
        tones = tones || !group.tones.empty();
    }
    CResultFiles files;
    // CSV has one header per table: sound and tone rows go to two files.
    const bool split = format == OutputFormat::Csv && sounds && tones;
    if (!WriteFile(files, path, format, groups, split ? Kinds::Sounds : Kinds::Both, reason)) return false;
    if (written) written->push_back(path);
    if (!split) return true;
    const std::string tonePath = ToneTablePath(path);
    if (!WriteFile(files, tonePath, format, groups, Kinds::Tones, reason)) return false;
    if (written) written->push_back(tonePath);
    return true;
}
