// streamclient play URL: opens and plays a stream, prints the session
// messages, shows live counters, optionally writes the blocks to a file,
// shows the video in a window, writes a picture every few seconds and grabs
// one at the end, and stops on Ctrl-C, after N seconds or when the window is
// closed, with a summary line.
#ifndef SC_CLI_PLAY_COMMAND_H
#define SC_CLI_PLAY_COMMAND_H

#include <memory>
#include <string>

#include "Command.h"
#include "FrameMailbox.h"
#include "StreamProtocol.h"
#include "PlayerEvents.h"

class FrameSeries;
class PlayerHandle;
class StreamCounters;
class StreamFile;
class VideoWindow;

class PlayCommand : public Command, private PlayerEvents {
public:
    PlayCommand();
    ~PlayCommand() override;
    void Register(CLI::App& app) override;
    ExitCode Run(CommandContext& context) override;

private:
    void OnHeader(const char* data, int length) override;
    void OnBlock(const char* data, int length) override;
    // Checks the output files and folders before anything is opened.
    void CheckOutputs() const;
    // Plays until the time is up, a stop is asked for, the session is lost
    // or the window is closed; shows the pictures in the window meanwhile.
    void PlayFor(CommandContext& context, PlayerHandle& player);
    // Opens the window, or says why there is none and plays on without one.
    void OpenWindow(CommandContext& context);
    // Shows the newest picture, if one came; false once the window was closed.
    bool UpdateWindow();
    // Closes the window, saying how many pictures it showed.
    void CloseWindow(CommandContext& context);
    // Ends the picture series (null: none) and says what it wrote; kFailed
    // when a picture could not be written.
    ExitCode FinishFrames(CommandContext& context, FrameSeries* series) const;
    // Whether the player needs a decoder (a window handle for the library).
    bool Decodes() const { return m_window || !m_grab.empty() || !m_frames.empty(); }

    std::string m_url;
    bool m_tcp = false;
    bool m_udp = false;
    StreamProtocol m_protocol;
    unsigned short m_clientPort = 0;
    double m_seconds = 0;
    std::string m_out;
    bool m_window = false;
    std::string m_grab;
    std::string m_frames;
    double m_every = 1;
    std::string m_frameType = "jpg";
    std::unique_ptr<VideoWindow> m_view;
    FrameMailbox m_mailbox;          // pictures from the decoder's thread to the window
    FrameMailbox::Frame m_picture;   // the one the window shows
    bool m_windowClosed = false;
    std::unique_ptr<StreamCounters> m_counters;
    std::unique_ptr<StreamFile> m_file;
    int m_headerBytes = 0;  // written on the thread that opens, read after the open
    bool m_standard = false;  // the header was a session description (likewise)
};

#endif
