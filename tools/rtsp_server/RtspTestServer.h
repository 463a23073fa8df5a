// A small RTSP server of the media server's dialect, for tests and demos.
//
// It listens on 127.0.0.1 only, serves any number of control connections
// (one thread each), answers SETUP / PLAY / PAUSE / TEARDOWN / ANNOUNCE
// (heartbeat) / OPTIONS (PTZ and video parameters) / SET_PARAMETER, sends RTP
// media over UDP or over a TCP connection it accepts on its server_port,
// serves downloads, records every request byte for byte, and can be scripted
// to misbehave. It has its own request reader and shares no code with the
// client library.
//
// Typical use in a test:
//   testsrv::RtspTestServer srv;             // default config: 40-byte header
//   srv.AddRule({"PLAY", 0, 1, 1, testsrv::Reply::Status(454)});
//   ASSERT_TRUE(srv.Start());
//   ... connect a client to "rtsp://127.0.0.1:" + std::to_string(srv.Port()) + "/av_stream"
//   auto setup = srv.WaitForMethod("SETUP");  // the first SETUP, verbatim
//   srv.Stop();                               // joins every thread
//
// What it answers (status 200 unless a rule says otherwise; every answer
// echoes the request's CSeq value as "CSeq: <value>"):
//   SETUP          "Session: <session>;timeout=60", "Transport: <client's value>;server_port=P-(P+1)",
//                  "filesize: N" and "timestamp: T" when configured, "Content-Length" and the
//                  stream header as the body. P is a UDP socket (RTP/AVP/UDP) or a listening TCP
//                  socket (RTP/AVP/TCP) on 127.0.0.1 made for this SETUP.
//                  With "Download:1" it is a download: "filesize" is always sent (see Config).
//   PLAY           "Session", "Range: <client's value>", "Scale: <client's value>" when asked;
//                  starts (or resumes) media when Config::mediaOnPlay.
//   PAUSE          "Session"; pauses media.     TEARDOWN  "Session"; stops media, closes it.
//   ANNOUNCE       "Session" (the heartbeat).   RECORD, DESCRIBE: plain 200.
//   OPTIONS        with a "command" header: PTZ, plain 200. With "bri": sets the video
//                  parameters. With the URI "*": "Public: ..." list. Otherwise (get video
//                  parameters): "bri: B", "con: C", "sat: S", "hue: H" headers.
//   SET_PARAMETER  the body of Config::paramReply, or the request's own body when that is empty.
//   anything else  501 Not Implemented. A malformed request gets 400 and the connection closes.
//
// Media: after PLAY, Config::packetCount packets (0: until paused, torn down or
// stopped), one every Config::packetIntervalMs. Each is a valid RTP packet:
// version 2, payload type 96, sequence numbers increasing by one from 0 per
// stream, timestamp += 3600 per packet, SSRC 0x5354524D. Over UDP each packet is
// one datagram from 127.0.0.1:P to 127.0.0.1:<client_port>; over TCP the
// packets are written back to back with no framing.
// Download (a SETUP with "Download:1"): once the client has connected to P, the
// recording's bytes are written to it at once (Config::downloadAtOnce), then the
// connection stays open until TEARDOWN. No PLAY is needed.
// SentMedia() holds the bytes of all streams in the order they were written.
//
// Threads: all public members are thread-safe. Stop() (and the destructor)
// joins every thread the server started and closes every socket it opened.
// A connection the client closed ends at once (its sockets closed, its thread
// done); its thread is joined at the next accept or at Stop().
#ifndef TESTSRV_RTSP_TEST_SERVER_H
#define TESTSRV_RTSP_TEST_SERVER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsrv {

// How the server answers one request. The default is the normal answer.
struct Reply {
    bool silent = false;             // never answer (the request is still recorded)
    int status = 200;                // status code; 200 gives the normal answer, any other
                                     // code an answer with only "CSeq" (plus extraHeaders) and
                                     // no state change (a SETUP makes no stream)
    std::string reason;              // reason phrase; empty: a standard one ("Unknown" if none)
    std::string extraHeaders;        // header lines, each ending "\r\n": a line named like a
                                     // usual header replaces it, the others are added after them
    std::vector<std::string> dropHeaders;  // usual headers left out (e.g. "Transport", "CSeq")
    std::size_t padTo = 0;           // grow the answer with a filler header to at least this
                                     // many bytes (e.g. 2000 for an answer beyond 1024 bytes)
    long closeAfter = -1;            // close the control connection after this many bytes of
                                     // the answer (0: close without a byte); -1: don't
    bool reset = false;              // with closeAfter: abort the connection (RST) instead
    std::vector<std::size_t> splitAt;  // send the answer in segments cut at these offsets,
    bool trickle = false;            // or one byte per segment,
    int gapMs = 100;                 // with this pause between segments (offsets count from the
                                     // first byte sent, the prefix included)
    int delayMs = 0;                 // wait this long before the first byte
    std::optional<std::string> raw;  // send exactly these bytes instead of the answer
                                     // (e.g. a request of the server's own); no state change
    std::string prefix;              // bytes sent just before the answer, as part of it (e.g. a
                                     // request of the server's own, then the real answer)

    static Reply Silent() { Reply r; r.silent = true; return r; }
    static Reply Status(int code, std::string reason = {}) { Reply r; r.status = code; r.reason = std::move(reason); return r; }
    static Reply CloseAfter(long bytes) { Reply r; r.closeAfter = bytes; return r; }
    static Reply ResetAfter(long bytes) { Reply r; r.closeAfter = bytes; r.reset = true; return r; }
    static Reply Split(std::vector<std::size_t> at, int gapMs = 100) { Reply r; r.splitAt = std::move(at); r.gapMs = gapMs; return r; }
    static Reply Trickle(int gapMs = 1) { Reply r; r.trickle = true; r.gapMs = gapMs; return r; }
    static Reply Oversize(std::size_t bytes = 2000) { Reply r; r.padTo = bytes; return r; }
    static Reply Raw(std::string bytes) { Reply r; r.raw = std::move(bytes); return r; }
    static Reply Prefix(std::string bytes) { Reply r; r.prefix = std::move(bytes); return r; }
};

// A scripted reply. The first rule (in the order added) that matches a request
// decides its reply; requests no rule matches get the normal answer.
struct Rule {
    std::string method;  // matches this method only ("" = every method)
    int request = 0;     // matches only the request with this 1-based number among all
                         // requests the server received (0 = any)
    int from = 1;        // matches from the from-th request of `method` on (1-based, counted
                         // over the server's life; with method "" over all requests)
    int count = -1;      // applies to this many requests, then retires (-1 = for ever)
    Reply reply;
};

// One received request, exactly as it came off the wire.
struct Request {
    int connection = 0;  // 1-based number of the control connection it arrived on
    std::string method;  // e.g. "SETUP"
    std::string uri;     // e.g. "rtsp://127.0.0.1:5540/av_stream" or "*"
    std::string text;    // the exact bytes: request line, headers, empty line, body

    // Value of the first header `name` (case-insensitive), leading blanks and the
    // line end removed; nullopt when absent.
    std::optional<std::string> Header(const std::string& name) const;
    // The body (the bytes after the empty line).
    std::string Body() const;
};

struct Config {
    unsigned short port = 0;                  // control port; 0: the system picks one
    std::string session = "20251212";         // answered as "Session: <session>;timeout=60"
    std::string header = DefaultHeader();     // SETUP answer body (the stream header)
    std::optional<std::uint32_t> fileSize;    // play SETUP: "filesize" when set. Download SETUP:
                                              // this value when set, else header + recording size
    bool downloadFileSize = true;             // false: no "filesize" in a download SETUP answer
    std::optional<int> timestamp;             // "timestamp" in a play SETUP answer when set
    int bri = 50, con = 60, sat = 70, hue = 80;  // video parameters (OPTIONS with "bri" sets them)
    std::string paramReply;                   // SET_PARAMETER answer body ("" = echo the request's)

    // Media sent after PLAY.
    bool mediaOnPlay = true;                  // false: only StartMedia() starts it
    std::size_t packetSize = 1000;            // payload bytes per synthetic packet (plus 12 header)
    int packetCount = 50;                     // packets per stream; 0: no limit
    int packetIntervalMs = 2;                 // pause between packets (0: none)
    std::string mediaFile;                    // when set, send this file's packets instead (once,
                                              // packetCount ignored): a series of records, a 2-byte
                                              // big-endian length and that many bytes, each sent
                                              // as it is
    // Download.
    std::string downloadFile;                 // the recording's bytes; empty: generated bytes
    std::size_t downloadSize = 1 << 20;       // size of the generated recording
    std::size_t downloadChunk = 4096;         // bytes per send (0: everything in one send)
    bool downloadAtOnce = true;               // false: hold the bytes until StartMedia() (or a PLAY)
    int downloadIntervalMs = 0;               // pause between two sends of a download (0: none)

    std::size_t keepMedia = 64u << 20;        // keep at most this many sent media bytes for SentMedia()

    // A folder of recordings: when set, a SETUP whose path's last segment does
    // not begin with "av_stream" serves the file of that name in the folder
    // (404 when there is none): its bytes for a download, its bytes cut into
    // RTP packets of packetSize for playback. Empty: every path gets the
    // recording above and the live media.
    std::string recordingsDir;

    static std::string DefaultHeader();       // 40 fixed bytes
};

class RtspTestServer {
public:
    RtspTestServer();
    explicit RtspTestServer(Config config);
    ~RtspTestServer();  // Stop()
    RtspTestServer(const RtspTestServer&) = delete;
    RtspTestServer& operator=(const RtspTestServer&) = delete;

    // Binds 127.0.0.1:config.port and starts accepting. false when it cannot bind,
    // a configured file cannot be read, or Start was called before (a server runs
    // once). Rules may be added before Start or while it runs.
    bool Start();
    // Closes every connection and socket and joins every thread. Idempotent.
    // The records (requests, media, counters) stay readable afterwards.
    void Stop();
    unsigned short Port() const;  // the control port, valid after Start

    void AddRule(Rule rule);
    void ClearRules();

    // Records.
    std::vector<Request> Requests() const;  // every request so far, in arrival order
    // Waits until n requests have arrived; the n-th one (1-based), or nullopt on time-out.
    std::optional<Request> WaitForRequest(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits for the nth (1-based) request of `method`; nullopt on time-out.
    std::optional<Request> WaitForMethod(const std::string& method, int nth = 1,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    int CountMethod(const std::string& method) const;
    // The received bytes of every request refused as malformed (answered 400).
    std::vector<std::string> Malformed() const;

    std::uint64_t MediaPackets() const;  // RTP packets (or download sends) written so far
    std::uint64_t MediaBytes() const;    // media bytes written so far (all streams)
    std::string SentMedia() const;       // those bytes in order (up to Config::keepMedia)
    // Waits until at least `bytes` media bytes have been written.
    bool WaitForMediaBytes(std::uint64_t bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    std::vector<unsigned short> ClientPorts() const;  // first client_port of every SETUP
    int OpenConnections() const;         // control connections currently open
    int MediaConnections() const;        // TCP media connections accepted so far

    // Media control for the most recent stream (the last successful SETUP).
    void StartMedia();  // as a PLAY does; also releases a held download
    void StopMedia();   // as a PAUSE does

    // Sends bytes of the server's own on the most recent control connection
    // (e.g. an unsolicited request between two exchanges). false if none is open.
    bool SendToClient(const std::string& bytes);
    // Closes every control and media connection (the server keeps listening).
    void DropConnections();

    // The recording a download sends for a config (generated bytes or the file's).
    static std::string Recording(const Config& config);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace testsrv

#endif
