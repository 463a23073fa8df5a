// A scriptable management server on 127.0.0.1 for tests and manual runs. It
// answers state queries, configurations and log queries (log response, log
// frames, session end) and can be told, per request, exactly which bytes to
// send back and how to cut them into sends.
#ifndef MGMT_TEST_SERVER_H
#define MGMT_TEST_SERVER_H

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CMgmtTestServer {
public:
    // One answer: each chunk goes out in one send, `gapMs` after the previous.
    // No chunks: the server stays silent. `close`: hang up afterwards.
    struct Reply {
        std::vector<std::string> chunks;
        int gapMs = 0;
        bool close = false;
    };
    // Shape of the default answers (used when no script is queued).
    struct Behaviour {
        int result = 200;        // result of every response
        bool silent = false;     // answer nothing
        int splitAt = -1;        // >= 0: cut every frame into two sends at this byte
        bool joined = false;     // all frames of an answer in one send
        int gapMs = 20;          // pause between sends
        int client = 1, channel = 2, portPoolLow = 100, portPoolHigh = 200, listenport = 554;
        int logRecords = 3;      // log frames after a log response, one record each
        bool endlessLog = false; // instead: one log frame of `logRecords` records, sent
                                 // `gapMs` apart for ever (until the client hangs up)
    };
    using Fields = std::vector<std::pair<std::string, std::string>>;

    CMgmtTestServer();
    ~CMgmtTestServer();
    CMgmtTestServer(const CMgmtTestServer&) = delete;
    CMgmtTestServer& operator=(const CMgmtTestServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port) and starts serving.
    bool Start(unsigned short port = 0);
    // Wakes the server thread, closes every socket and joins it.
    void Stop();
    unsigned short Port() const { return m_port; }

    void SetBehaviour(const Behaviour& b);
    // Queues the answer to the next request whose method (xmlns) is `method`.
    void Script(const std::string& method, const Reply& reply);
    // XML payloads of the requests received so far.
    std::vector<std::string> Requests() const;
    bool WaitRequests(size_t count, int timeoutMs) const;

    // Wire builders.
    static std::string Frame(const std::string& payload, int type = 1, char magic = '$');
    static std::string Xml(const std::string& event, const std::string& method, const Fields& fields);
    static std::string StateResponse(int result, int client, int channel, int low, int high, int listen);
    static std::string ConfResponse(int result, int listenPort, int eventPort, int high, int low);
    static std::string LogResponse(int result, int number);
    static std::string SessionEnd(int result);
    static std::string LogRecord(unsigned short type, const std::string& date, const std::string& time, const std::string& text);
    static std::string LogFrame(const std::vector<std::string>& records);
    // Value of element `name` in an XML text ("" when absent).
    static std::string FieldOf(const std::string& xml, const std::string& name);
    static std::string MethodOf(const std::string& xml);

    // Frames of the default answer to `method` under `b`.
    static std::vector<std::string> DefaultFrames(const std::string& method, const Behaviour& b);
    static Reply Shape(const std::vector<std::string>& frames, const Behaviour& b);

private:
    void Run();
    void Serve(int fd);
    // Returns false when the connection is to be closed.
    bool Answer(int fd, const std::string& xml);
    bool SendReply(int fd, const Reply& reply);
    // Sends `frame` again and again, `gapMs` apart; returns when that fails.
    bool SendEndlessly(int fd, const std::string& frame, int gapMs);
    // Waits `ms` on the wake pipe; false when Stop was called.
    bool Pause(int ms);
    bool Stopping() const;

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    unsigned short m_port = 0;
    std::thread m_thread;

    // m_lock guards everything below; taken briefly by both threads, never
    // held across socket calls.
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    bool m_stop = false;
    Behaviour m_behaviour;
    std::map<std::string, std::deque<Reply>> m_scripts;
    std::vector<std::string> m_requests;
};

#endif
