// One RTSP control connection of the test server: its own thread reads the
// requests, records them, answers them (or misbehaves as scripted) and drives
// the media streams its SETUPs made.
#ifndef TESTSRV_CONTROL_CONNECTION_H
#define TESTSRV_CONTROL_CONNECTION_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Answer.h"
#include "MediaContent.h"
#include "MediaStream.h"
#include "RequestReader.h"
#include "ServerRecord.h"
#include "UniqueFd.h"

namespace testsrv {

class ControlConnection {
public:
    // Called on the connection's thread for every stream a SETUP makes.
    using StreamHook = std::function<void(const std::shared_ptr<MediaStream>&)>;

    ControlConnection(int number, UniqueFd fd, const Config& config, const MediaContent& content,
                      ServerRecord& record, StreamHook onStream);
    ~ControlConnection();  // Stop()
    ControlConnection(const ControlConnection&) = delete;
    ControlConnection& operator=(const ControlConnection&) = delete;

    bool Start();
    // Ends the thread, stops its streams and closes the socket; idempotent.
    void Stop();
    bool Finished() const { return m_finished.load(); }
    // Writes bytes of the server's own between answers; false once closed.
    bool Send(const std::string& bytes);

private:
    void Run();
    bool ReadRequests();
    bool Handle(Request& request);
    Answer Compose(const Request& request);
    Answer Setup(const Request& request);
    // The stream a SETUP asks for; null when its recording does not exist.
    std::shared_ptr<MediaStream> MakeStream(const Request& request, MediaStream::Kind kind, unsigned short clientPort,
                                            std::size_t& recordingSize);
    Answer Options(const Request& request);
    void AddSession(Answer& answer) const;
    void After(const Request& request);
    bool Transmit(const std::string& text, const Reply& reply);
    bool SendLocked(const char* data, std::size_t len);
    void Close();

    const int m_number;
    const Config& m_config;
    const MediaContent& m_content;
    ServerRecord& m_record;
    StreamHook m_onStream;
    UniqueFd m_stopFd;
    RequestReader m_reader;
    std::vector<std::shared_ptr<MediaStream>> m_streams;  // used by the thread only
    // Guards the socket for writing: answers (connection thread) and Send()
    // (any thread) take it per segment; Close() takes it to close the socket.
    std::mutex m_sendMu;
    bool m_reset = false;  // Close aborts the connection (RST); guarded by m_sendMu
    UniqueFd m_fd;
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

}  // namespace testsrv

#endif
