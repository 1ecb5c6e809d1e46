#!/usr/bin/env bash
# Runs a program cut off from the network, in network and mount namespaces of its own where
# the one web it reaches is the site folder's: its host names answer with a public-looking
# address (203.0.113.10, a documentation range that no real host uses) in an /etc/hosts of
# the namespace's own, and the only certificate authority libcurl trusts there is the site's.
# The program itself carries no test switch: it resolves and verifies as it does anywhere.
#
#   in-site.sh SITE PIDFILE PROGRAM [ARGS...]
# SITE holds hosts, ca.pem, server.pem, server.key and web/HOST/PATH (see site-server.py).
# The program's process id goes to PIDFILE; the script ends with the program's exit status,
# and passes TERM and INT on to it. The program runs as the caller's own user (not as the
# namespace's root) so that the session bus and the compositor accept it as that user.
set -euo pipefail
site=$1 pidfile=$2
shift 2
readonly address=203.0.113.10
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${IN_SITE_CALLER:-}" ]; then
  IN_SITE_CALLER="$(id -u):$(id -g)" exec unshare --user --map-root-user --net --mount bash "$0" "$site" "$pidfile" "$@"
fi

ip link set lo up
ip address add "$address/32" dev lo
mount --bind "$site/hosts" /etc/hosts
mount --bind "$site/ca.pem" /etc/ssl/certs/ca-certificates.crt
ready=$(mktemp -u "$site/ready.XXXXXX")
python3 "$here/site-server.py" "$site/web" "$address" "$site/server.pem" "$site/server.key" "$ready" &
server=$!
until [ -e "$ready" ]; do
  kill -0 "$server" 2>/dev/null || {
    echo "in-site.sh: the site's server ended before it listened" >&2
    exit 1
  }
  sleep 0.05
done
rm -f "$ready"

caller_uid=${IN_SITE_CALLER%:*} caller_gid=${IN_SITE_CALLER#*:}
unset IN_SITE_CALLER
if [ "$caller_uid" -eq 0 ]; then
  "$@" &
else
  unshare --user --map-user="$caller_uid" --map-group="$caller_gid" -- "$@" &
fi
program=$!
echo "$program" >"$pidfile"
trap 'kill -TERM "$program" 2>/dev/null' TERM INT
status=0
while :; do
  wait "$program" && status=0 || status=$?
  # A trapped signal ends the wait early with a status above 128; the program may go on.
  kill -0 "$program" 2>/dev/null || break
done
kill "$server" 2>/dev/null || true
exit "$status"
