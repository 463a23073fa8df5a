// Checks, before anything is opened, that a file can be written where the
// user asked: its folder exists, is a folder and is writable.
#ifndef SC_CLI_OUTPUT_PATH_H
#define SC_CLI_OUTPUT_PATH_H

#include <string>

class OutputPath {
public:
    // Throws CliError (kFile) naming `what` ("output file", "picture") and the cause.
    static void Check(const std::string& path, const std::string& what);
    // Throws CliError (kFile) unless `folder` exists, is a folder and is
    // writable; `what` names it ("frames folder").
    static void CheckFolder(const std::string& folder, const std::string& what);
    // The folder part of `path` ("." when it has none).
    static std::string Folder(const std::string& path);
};

#endif
