// harkling-docs OUTDIR: writes the man pages and shell completions made from
// harkling-cli's option table (the build runs it; they are installed).
#include <cstdio>
#include <fstream>
#include <string>

#include "cli_docs.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: harkling-docs OUTDIR\n");
        return 2;
    }
    const std::string folder = argv[1];
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"harkling-cli.1", CliManPage()},
        {"harkling.1", DialogManPage()},
        {"harkling-cli.bash", BashCompletion()},
        {"_harkling-cli", ZshCompletion()},
    };
    for (const auto& file : files) {
        const std::string path = folder + "/" + file.name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << file.text;
        out.close();
        if (!out) {
            std::fprintf(stderr, "harkling-docs: %s: cannot be written\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
