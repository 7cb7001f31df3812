# Sourced by the scripts that run pixveil-batch over ssh on this one machine: an sshd of their
# own on 127.0.0.1 (a free port, throwaway keys, everything in the caller's folder), and an
# ssh configuration that names login entries for it, each standing for a machine.
#
#   loopback_sshd_start FOLDER NAME[=CORES]...
#       starts sshd and writes FOLDER/ssh_config with a Host entry per NAME; a login NAME=CORES
#       gets PIXVEIL_CORES=CORES in its environment (for taskset). Sets LOOPBACK_SSH (the ssh
#       command to give parallel's --ssh) and LOOPBACK_SSHD_PID; returns 1, with the reason on
#       the error stream, when sshd cannot start or no login works.
#   loopback_sshd_stop
#       ends that sshd (the caller's EXIT trap calls it).

LOOPBACK_SSH=""
LOOPBACK_SSHD_PID=""

loopback_sshd_start() {
  local folder=$1
  shift
  ssh-keygen -q -t ed25519 -N '' -f "$folder/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$folder/client_key"
  cp "$folder/client_key.pub" "$folder/authorized_keys"
  chmod 700 "$folder"
  # sshd insists on its privilege separation folder, which Debian's service would make.
  mkdir -p /run/sshd

  local port="" attempt candidate step
  for attempt in 1 2 3 4 5 6 7 8; do
    candidate=$((20000 + (RANDOM * 7 + attempt * 131) % 40000))
    cat >"$folder/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $candidate
HostKey $folder/host_key
AuthorizedKeysFile $folder/authorized_keys
PidFile none
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
AcceptEnv PIXVEIL_CORES
# parallel opens a connection per chunk and a few of its own
MaxStartups 64
MaxSessions 64
CONFIG
    /usr/sbin/sshd -D -e -f "$folder/sshd_config" 2>"$folder/sshd.log" &
    LOOPBACK_SSHD_PID=$!
    for step in $(seq 1 50); do
      if grep -q "Server listening" "$folder/sshd.log" 2>/dev/null; then
        port=$candidate
        break
      fi
      kill -0 "$LOOPBACK_SSHD_PID" 2>/dev/null || break
      sleep 0.1
    done
    [ -n "$port" ] && break
    loopback_sshd_stop
  done
  if [ -z "$port" ]; then
    echo "sshd did not start: $(tail -3 "$folder/sshd.log")" >&2
    return 1
  fi

  : >"$folder/ssh_config"
  local login name cores
  for login in "$@"; do
    name=${login%%=*}
    cores=""
    [ "$login" != "$name" ] && cores=${login#*=}
    cat >>"$folder/ssh_config" <<CONFIG
Host $name
  HostName 127.0.0.1
  Port $port
  User root
  IdentityFile $folder/client_key
  IdentitiesOnly yes
  UserKnownHostsFile $folder/known_hosts
  StrictHostKeyChecking accept-new
  BatchMode yes
  ConnectTimeout 10
  LogLevel ERROR
CONFIG
    [ -n "$cores" ] && echo "  SetEnv PIXVEIL_CORES=$cores" >>"$folder/ssh_config"
  done
  LOOPBACK_SSH="ssh -F $folder/ssh_config"
  for login in "$@"; do
    if ! $LOOPBACK_SSH "${login%%=*}" true; then
      echo "cannot log in over ssh: $(tail -3 "$folder/sshd.log")" >&2
      return 1
    fi
  done
}

loopback_sshd_stop() {
  if [ -n "$LOOPBACK_SSHD_PID" ]; then
    kill "$LOOPBACK_SSHD_PID" 2>/dev/null || true
    wait "$LOOPBACK_SSHD_PID" 2>/dev/null || true
    LOOPBACK_SSHD_PID=""
  fi
}
