# Sourced by the fixtures that need a D-Bus session bus of their own.
#
# start_session_bus <dir>: starts a session bus listening only on <dir>/bus, its id in <dir>/dbus.pid
# and its output in <dir>/log/dbus.out, and points DBUS_SESSION_BUS_ADDRESS at it. It has no service
# folders, so nothing is started on demand with this bus's environment. The caller waits for it.
start_session_bus() {
    cat >"$1/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$1/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-daemon --nofork --config-file="$1/bus.conf" >"$1/log/dbus.out" 2>&1 &
    echo $! >"$1/dbus.pid"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$1/bus"
}
