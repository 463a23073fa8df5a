/*
 * Wraps a GStreamer RTSP server that serves two mount points built from the options held in
 * m_options. Start sets the address and port, mounts the H.264 and MJPEG factories, installs
 * authentication, and hooks each new session to set its timeout. It then attaches the server to
 * the default main context and adds a one-second cleanup timer. Run blocks in m_loop until SIGINT
 * or SIGTERM. The destructor removes both sources before releasing the server the cleanup timer
 * points to.
 */
#include "StdRtspServer.h"

#include <glib-unix.h>
#include <signal.h>

namespace {

// This role name ties the auth token to the factory permissions granted in Mount.
const char* const kRole = "user";

}  // namespace

CStdRtspServer::CStdRtspServer(const std_server_options& options) : m_options(options)
{
    m_loop = g_main_loop_new(nullptr, FALSE);
    m_server = gst_rtsp_server_new();
}

CStdRtspServer::~CStdRtspServer()
{
    if (m_cleanupId != 0)
        g_source_remove(m_cleanupId);
    if (m_sourceId != 0)
        g_source_remove(m_sourceId);
    g_object_unref(m_server);
    g_main_loop_unref(m_loop);
}

std::string CStdRtspServer::VideoLaunch(bool h264) const
{
    const std::string fps = std::to_string(m_options.fps);
    // With the defaults this starts with "videotestsrc is-live=true pattern=ball !
    // video/x-raw,width=320,height=240,framerate=25/1", converted to I420 before either encoder.
    std::string launch = "videotestsrc is-live=true pattern=" + m_options.pattern +
                         " ! video/x-raw,width=" + std::to_string(m_options.width) + ",height=" +
                         std::to_string(m_options.height) + ",framerate=" + fps + "/1 ! videoconvert ! video/x-raw,format=I420 ! ";
    // key-int-max equals fps, so there is one keyframe per second (for example, 25 frames at 25
    // fps). config-interval=1 repeats SPS/PPS each second so that a client joining mid-stream can
    // start decoding. The pay0 and pay1 names are how the RTSP server finds each payloader to make
    // a stream from it.
    if (h264)
        return launch + "x264enc tune=zerolatency speed-preset=ultrafast bitrate=" + std::to_string(m_options.bitrate) +
               " key-int-max=" + fps + " ! video/x-h264,profile=baseline ! rtph264pay name=pay0 pt=96 config-interval=1";
    return launch + "jpegenc quality=" + std::to_string(m_options.quality) + " ! rtpjpegpay name=pay0 pt=26";
}

std::string CStdRtspServer::AudioLaunch() const
{
    // The leading space separates this branch from the video payloader when the two strings are
    // joined.
    return " audiotestsrc is-live=true wave=sine ! audio/x-raw,rate=8000,channels=1 ! mulawenc ! rtppcmupay name=pay1 pt=0";
}

void CStdRtspServer::Mount(GstRTSPMountPoints* mounts, const char* path, bool h264)
{
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    // The launch text is wrapped in parentheses, the bin form that the media factory expects.
    const std::string launch = "( " + VideoLaunch(h264) + (m_options.audio ? AudioLaunch() : std::string()) + " )";
    gst_rtsp_media_factory_set_launch(factory, launch.c_str());
    gst_rtsp_media_factory_set_shared(factory, m_options.shared ? TRUE : FALSE);
    // Bit mask of the allowed lower transports; the option parser keeps at least one of UDP and
    // TCP set.
    int protocols = 0;
    if (m_options.udp)
        protocols |= GST_RTSP_LOWER_TRANS_UDP;
    if (m_options.tcp)
        protocols |= GST_RTSP_LOWER_TRANS_TCP;
    gst_rtsp_media_factory_set_protocols(factory, static_cast<GstRTSPLowerTrans>(protocols));
    // Grants the role access to this factory and lets it build media; without the grant an
    // authenticated client would still be refused.
    if (m_options.auth != "none")
        gst_rtsp_media_factory_add_role(factory, kRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                        GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
    gst_rtsp_mount_points_add_factory(mounts, path, factory);  // takes the factory
}

void CStdRtspServer::SetAuth()
{
    if (m_options.auth == "none")
        return;
    GstRTSPAuth* auth = gst_rtsp_auth_new();
    // The token carries the role that Mount granted, so any user authenticated by this auth object
    // gets the factories.
    GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, kRole, nullptr);
    if (m_options.auth == "basic") {
        // Basic credentials are registered by the encoded user:password string that
        // gst_rtsp_auth_make_basic returns.
        gchar* basic = gst_rtsp_auth_make_basic(m_options.user.c_str(), m_options.password.c_str());
        gst_rtsp_auth_add_basic(auth, basic, token);
        g_free(basic);
        gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_BASIC);
    } else {
        gst_rtsp_auth_add_digest(auth, m_options.user.c_str(), m_options.password.c_str(), token);
        gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_DIGEST);
    }
    // Drops this method's own references once the token and the auth object have been handed over.
    gst_rtsp_token_unref(token);
    gst_rtsp_server_set_auth(m_server, auth);
    g_object_unref(auth);
}

void CStdRtspServer::OnNewSession(GstRTSPClient* /*client*/, GstRTSPSession* session, gpointer self)
{
    // Applies the timeout option in seconds to each session as it is created.
    gst_rtsp_session_set_timeout(session, static_cast<guint>(static_cast<CStdRtspServer*>(self)->m_options.timeout));
}

void CStdRtspServer::OnClientConnected(GstRTSPServer* /*server*/, GstRTSPClient* client, gpointer self)
{
    // Registered per client because new-session is a signal on the client, not on the server.
    g_signal_connect(client, "new-session", G_CALLBACK(OnNewSession), self);
}

bool CStdRtspServer::Start()
{
    gst_rtsp_server_set_address(m_server, "127.0.0.1");
    // Port "0" lets the system choose; Port reads the chosen one back after attach.
    gst_rtsp_server_set_service(m_server, std::to_string(m_options.port).c_str());
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(m_server);
    Mount(mounts, "/h264", true);
    Mount(mounts, "/mjpeg", false);
    g_object_unref(mounts);
    SetAuth();
    g_signal_connect(m_server, "client-connected", G_CALLBACK(OnClientConnected), this);
    // attach creates the listening socket; a result of 0 means it could not be bound, which Start
    // reports as false.
    m_sourceId = gst_rtsp_server_attach(m_server, nullptr);
    // Passes the raw server pointer, which stays valid because the destructor removes this source
    // before unreferencing m_server.
    m_cleanupId = g_timeout_add_seconds(1, OnCleanup, m_server);
    return m_sourceId != 0;
}

int CStdRtspServer::Port() const
{
    return gst_rtsp_server_get_bound_port(m_server);
}

// The session pool ends the sessions whose timeout has passed only when asked.
gboolean CStdRtspServer::OnCleanup(gpointer server)
{
    GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(static_cast<GstRTSPServer*>(server));
    gst_rtsp_session_pool_cleanup(pool);
    g_object_unref(pool);
    return G_SOURCE_CONTINUE;
}

gboolean CStdRtspServer::OnStopSignal(gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_CONTINUE;  // removed by Run
}

void CStdRtspServer::Run()
{
    // g_unix_signal_add delivers the signals inside the main loop, so quitting runs as an ordinary
    // callback. The two sources exist only while Run is running.
    const guint term = g_unix_signal_add(SIGTERM, OnStopSignal, m_loop);
    const guint intr = g_unix_signal_add(SIGINT, OnStopSignal, m_loop);
    g_main_loop_run(m_loop);
    g_source_remove(term);
    g_source_remove(intr);
}
