// streamclient download URL FILE: fetches a recording into FILE through the
// library's download mode, shows its progress (a bar on a terminal, plain
// percentage lines otherwise) and ends with the final size and whether it
// finished.
#ifndef SC_CLI_DOWNLOAD_COMMAND_H
#define SC_CLI_DOWNLOAD_COMMAND_H

#include <chrono>
#include <cstdint>
#include <string>

#include "Command.h"

class DownloadCommand : public Command {
public:
    void Register(CLI::App& app) override;
    ExitCode Run(CommandContext& context) override;

private:
    enum class End { kRunning, kFinished, kStopped, kFailed, kSessionLost, kStalled };

    // Shows progress until the download ends one way or another.
    End Follow(CommandContext& context);
    // How the download ended so far (kRunning: it goes on).
    static End Ended(std::chrono::steady_clock::time_point lastGrowth);
    std::uint64_t FileBytes() const;

    static int OnProgress(int handle, int percent, bool finished);
    static int OnMessage(int handle, int message, int param, int reserved);

    std::string m_url;
    std::string m_file;
    int m_delay = 0;
};

#endif
