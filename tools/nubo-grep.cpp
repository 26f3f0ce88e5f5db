// nubo-grep: searches files for nubo patterns, in the manner of grep.
//
//   nubo-grep -n '\d+(.\d+)?' notes.txt     # lines holding a number, with line numbers
//   nubo-grep -ri --include='*.h' 'max_\w+' /usr/include
//   nubo-grep --captures '(<key>\w+)=(<value>\w+)' settings.ini
//
// The patterns are compiled once (GrepPattern.h); the files are read in chunks of whole lines
// that a pool of threads searches (GrepSearch.h) and that are printed in reading order
// (GrepPipeline.h). Lines are printed as the bytes they were read from, so what the tool prints
// is exactly what the file holds.
//
// Exit status: 0 when a line was selected, 1 when none was, 2 on any error (a bad pattern, a
// file that cannot be read, bytes that do not decode, a line too costly for the backtracking
// matcher); the other files are still searched. Running out of memory and failing to write
// end the tool at once with status 2.
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "GrepOptions.h"
#include "GrepOutput.h"
#include "GrepPattern.h"
#include "GrepPipeline.h"
#include "ToolText.h"
#include "nubo/Basic/Version.h"

using namespace nubo_tools;
namespace fs = std::filesystem;

namespace {

// Whether --include and --exclude let a file of this base name be searched.
bool Wanted(const GrepOptions& options, const std::string& path) {
    std::string base = fs::path(path).filename().string();
    for (const std::string& glob : options.excludes) {
        if (fnmatch(glob.c_str(), base.c_str(), 0) == 0)
            return false;
    }
    if (options.includes.empty())
        return true;
    for (const std::string& glob : options.includes) {
        if (fnmatch(glob.c_str(), base.c_str(), 0) == 0)
            return true;
    }
    return false;
}

// Whether --exclude-dir skips a directory: one met in the walk by its base name, one given on
// the command line by its whole name or a final part of it after a '/'.
bool ExcludedDirectory(const GrepOptions& options, const std::string& name) {
    for (const std::string& glob : options.excludeDirs) {
        if (fnmatch(glob.c_str(), name.c_str(), 0) == 0)
            return true;
        for (std::size_t slash = name.find('/'); slash != std::string::npos;
             slash = name.find('/', slash + 1)) {
            if (fnmatch(glob.c_str(), name.c_str() + slash + 1, 0) == 0)
                return true;
        }
    }
    return false;
}

std::string Join(const std::string& directory, const std::string& name) {
    if (directory.empty())
        return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// Walks a directory depth first, its entries in name order. Under -r symbolic links met in
// the walk are skipped; under -R they are followed, and a directory met again on its own path
// is a loop, reported and not entered.
class TreeWalk {
public:
    TreeWalk(const GrepOptions& options, GrepPipeline& pipeline)
        : options(options), pipeline(pipeline) {}

    void Directory(const std::string& path, const std::string& name) {
        struct stat info;
        if (stat(path.c_str(), &info) != 0)
            return pipeline.ReportFileError(name, std::strerror(errno));
        std::pair<dev_t, ino_t> id(info.st_dev, info.st_ino);
        if (!onPath.insert(id).second) {
            if (!options.noMessages)
                ReportError("warning: " + name + ": recursive directory loop");
            return;
        }
        std::error_code error;
        std::vector<std::string> entries;
        for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
            entries.push_back(it->path().filename().string());
        if (error) {
            pipeline.ReportFileError(name, error.message());
        } else {
            std::sort(entries.begin(), entries.end());
            for (const std::string& entry : entries)
                Entry(Join(path, entry), Join(name, entry));
        }
        onPath.erase(id);
    }

private:
    const GrepOptions& options;
    GrepPipeline& pipeline;
    std::set<std::pair<dev_t, ino_t>> onPath;  // the directories being walked

    void Entry(const std::string& path, const std::string& name) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            return pipeline.ReportFileError(name, std::strerror(errno));
        if (S_ISLNK(info.st_mode)) {
            if (options.recursive < 2 || stat(path.c_str(), &info) != 0)
                return;
        }
        if (S_ISDIR(info.st_mode)) {
            if (!ExcludedDirectory(options, fs::path(path).filename().string()))
                Directory(path, name);
        } else if (S_ISREG(info.st_mode) && Wanted(options, path)) {
            pipeline.SearchFile(path, name);
        }
    }
};

void SearchOperand(const GrepOptions& options, GrepPipeline& pipeline, TreeWalk& walk,
                   const std::string& operand, bool implicit) {
    struct stat info;
    if (options.recursive && operand != "-" && stat(operand.c_str(), &info) == 0 &&
        S_ISDIR(info.st_mode)) {
        if (!implicit && ExcludedDirectory(options, operand))
            return;
        walk.Directory(operand, implicit ? "" : operand);
        return;
    }
    if (operand != "-" && !Wanted(options, operand))
        return;
    pipeline.SearchFile(operand, DisplayName(operand));
}

int Run(int argc, char** argv) {
    GrepOptions options;
    if (!ParseGrepArguments(argc, argv, options)) {
        std::fputs(kGrepUsage, stderr);
        return kExitError;
    }
    if (options.help) {
        std::fputs(kGrepUsage, stdout);
        return kExitFound;
    }
    if (options.version) {
        std::printf("nubo-grep %s\n", nubo::Version());
        return kExitFound;
    }
    GrepPattern pattern;
    if (!CompileGrepPattern(options, pattern))
        return kExitError;
    if (options.maxCount == 0)
        return kExitNotFound;
    GrepPipeline pipeline(options, pattern);
    TreeWalk walk(options, pipeline);
    bool implicit = options.recursive && argc > 0 && options.files.size() == 1 &&
                    options.files[0] == "." && std::string(argv[argc - 1]) != ".";
    for (const std::string& operand : options.files)
        SearchOperand(options, pipeline, walk, operand, implicit);
    return pipeline.Finish();
}

}  // namespace

int main(int argc, char** argv) {
    SetToolName("nubo-grep");
    SetUpLocale();
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        GrepOutput none;
        ExitOutOfMemory(none);
    }
}
