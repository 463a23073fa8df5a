/*
 * Checks output locations with stat and access before anything is written, and throws a kFile
 * CliError naming the thing and the cause.
 */
#include "OutputPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include "CliError.h"

std::string OutputPath::Folder(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "a/b/c.mp4" gives "a/b", "/x" gives "/", and "x" gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

void OutputPath::CheckFolder(const std::string& folder, const std::string& what)
{
    struct stat st;
    // An empty name is rejected before stat is called.
    if (folder.empty() || stat(folder.c_str(), &st) != 0)
        throw CliError(ExitCode::kFile, what + " '" + folder + "' does not exist");
    if (!S_ISDIR(st.st_mode))
        throw CliError(ExitCode::kFile, what + " '" + folder + "' is not a folder");
    if (access(folder.c_str(), W_OK) != 0)
        throw CliError(ExitCode::kFile, what + " '" + folder + "' is not writable");
}

void OutputPath::Check(const std::string& path, const std::string& what)
{
    // A trailing slash names a folder, not a file, so "out/" is rejected without any filesystem
    // check.
    if (path.empty() || path.back() == '/')
        throw CliError(ExitCode::kFile, what + " '" + path + "': no file name given");
    std::string folder = Folder(path);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        throw CliError(ExitCode::kFile, what + " '" + path + "': the folder '" + folder + "' does not exist");
    if (!S_ISDIR(st.st_mode))
        throw CliError(ExitCode::kFile, what + " '" + path + "': '" + folder + "' is not a folder");
    if (access(folder.c_str(), W_OK) != 0)
        throw CliError(ExitCode::kFile, what + " '" + path + "': the folder '" + folder + "' is not writable");
    // The file itself does not need to exist; only an existing folder at that path is rejected.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw CliError(ExitCode::kFile, what + " '" + path + "' is a folder");
}
