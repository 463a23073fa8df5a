# Sourced by the example checks: a work folder and streamclient-server on
# free ports of 127.0.0.1, both gone when the script exits.
#   start_server <streamclient-server>   sets rtsp_port and mf_port
work=$(mktemp -d)
server=
cleanup() {
    [ -n "$server" ] && kill -INT "$server" 2>/dev/null && wait "$server" || true
    rm -rf "$work"
}
trap cleanup EXIT

start_server() {
    "$1" --rtsp-port 0 --mf-port 0 >"$work/server.log" 2>&1 &
    server=$!
    i=0
    until grep -q 'Ctrl-C stops' "$work/server.log"; do
        i=$((i + 1))
        [ $i -lt 200 ] || { echo "server did not start"; cat "$work/server.log"; exit 1; }
        sleep 0.05
    done
    rtsp_port=$(sed -n 's/.*RTSP on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$work/server.log")
    mf_port=$(sed -n 's/.*management on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.log")
}
