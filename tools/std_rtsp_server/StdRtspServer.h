// A standard RTSP server for the tests, on GStreamer's RTSP server: H.264
// and MJPEG test streams on 127.0.0.1, with an optional audio track, a
// settable session timeout (sessions not kept alive end about a second after
// it) and optional Basic or Digest authentication.
#ifndef SC_TOOLS_STDRTSPSERVER_H
#define SC_TOOLS_STDRTSPSERVER_H

#include <gst/rtsp-server/rtsp-server.h>

#include <string>

#include "StdServerOptions.h"

class CStdRtspServer {
public:
    explicit CStdRtspServer(const std_server_options& options);
    ~CStdRtspServer();
    CStdRtspServer(const CStdRtspServer&) = delete;
    CStdRtspServer& operator=(const CStdRtspServer&) = delete;

    // Listens on 127.0.0.1; false when the port cannot be bound.
    bool Start();
    // The port listened on, after Start.
    int Port() const;
    // Serves until SIGINT or SIGTERM.
    void Run();

private:
    std::string VideoLaunch(bool h264) const;
    std::string AudioLaunch() const;
    void Mount(GstRTSPMountPoints* mounts, const char* path, bool h264);
    void SetAuth();
    static void OnClientConnected(GstRTSPServer* server, GstRTSPClient* client, gpointer self);
    static void OnNewSession(GstRTSPClient* client, GstRTSPSession* session, gpointer self);
    static gboolean OnStopSignal(gpointer loop);
    static gboolean OnCleanup(gpointer server);

    std_server_options m_options;
    GstRTSPServer* m_server = nullptr;
    GMainLoop* m_loop = nullptr;
    guint m_sourceId = 0;
    guint m_cleanupId = 0;
};

#endif
