#!/usr/bin/env bash
# Runs the GNU parallel recipes of docs/batch.md over ssh to this machine: an
# sshd of its own on 127.0.0.1:2222 (host key, client key and configuration in
# a temporary folder, stopped at the end), then tests/batch/recipes_test.sh
# with that login as the worker.
#
# Usage: scripts/batch-over-ssh.sh [--setup] [KESTROVA_CLI]
#   --setup  installs openssh-server, rsync and GNU parallel first (scripts/deps.sh ssh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = "--setup" ]; then
  "$root/scripts/deps.sh" ssh
  shift
fi
cli=$(realpath "${1:-$root/build/Cli/kestrova-cli}")
[ -x "$cli" ] || { echo "batch-over-ssh: $cli is not built" >&2; exit 1; }
[ -x /usr/sbin/sshd ] || { echo "batch-over-ssh: no sshd; run with --setup" >&2; exit 1; }

tmp=$(mktemp -d)
cleanup() {
  if [ -f "$tmp/sshd.pid" ]; then kill "$(cat "$tmp/sshd.pid")" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

ssh-keygen -q -t ed25519 -N '' -f "$tmp/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$tmp/client_key"
cp "$tmp/client_key.pub" "$tmp/authorized_keys"
chmod 600 "$tmp/authorized_keys"
cat > "$tmp/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port 2222
HostKey $tmp/host_key
AuthorizedKeysFile $tmp/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
PidFile $tmp/sshd.pid
CONF
cat > "$tmp/ssh_config" <<CONF
Host kestrova-worker
  HostName 127.0.0.1
  Port 2222
  IdentityFile $tmp/client_key
  IdentitiesOnly yes
  StrictHostKeyChecking no
  UserKnownHostsFile /dev/null
  LogLevel ERROR
  BatchMode yes
CONF
mkdir -p /run/sshd
/usr/sbin/sshd -f "$tmp/sshd_config"
# Wait for the server to answer (at most 10 s).
for _ in $(seq 1 100); do
  if ssh -F "$tmp/ssh_config" kestrova-worker true 2>/dev/null; then ready=1; break; fi
  sleep 0.1
done
[ "${ready:-0}" = 1 ] || { echo "batch-over-ssh: sshd on 127.0.0.1:2222 did not answer within 10 s" >&2; exit 1; }

# GNU parallel's own ssh command and the environment the workers need (the
# test's home folder, so that nothing lands in the real one).
export PARALLEL_SSH="ssh -F $tmp/ssh_config"
export PARALLEL="--env HOME --env XDG_DATA_HOME --env XDG_CONFIG_HOME --env KESTROVA_RESOURCES"
"$root/tests/batch/recipes_test.sh" "$cli" kestrova-worker
