// streamclient play URL: opens and plays a stream, prints the session
// messages, shows live counters, optionally writes the blocks to a file and
// grabs a picture at the end, and stops on Ctrl-C or after N seconds with a
// summary line.
#ifndef SC_CLI_PLAY_COMMAND_H
#define SC_CLI_PLAY_COMMAND_H

#include <memory>
#include <string>

#include "Command.h"
#include "StreamProtocol.h"
#include "PlayerEvents.h"

class PlayerHandle;
class StreamCounters;
class StreamFile;

class PlayCommand : public Command, private PlayerEvents {
public:
    PlayCommand();
    ~PlayCommand() override;
    void Register(CLI::App& app) override;
    ExitCode Run(CommandContext& context) override;

private:
    void OnHeader(const char* data, int length) override;
    void OnBlock(const char* data, int length) override;
    // Plays until the time is up, a stop is asked for or the session is lost.
    void PlayFor(CommandContext& context, PlayerHandle& player);
    // Without a display there is no window; says so and plays on without one.
    void ExplainWindow(CommandContext& context) const;

    std::string m_url;
    bool m_tcp = false;
    bool m_udp = false;
    StreamProtocol m_protocol;
    unsigned short m_clientPort = 0;
    double m_seconds = 0;
    std::string m_out;
    bool m_window = false;
    std::string m_grab;
    std::unique_ptr<StreamCounters> m_counters;
    std::unique_ptr<StreamFile> m_file;
    int m_headerBytes = 0;  // written on the thread that opens, read after the open
    bool m_standard = false;  // the header was a session description (likewise)
};

#endif
