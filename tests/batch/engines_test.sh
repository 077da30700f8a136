#!/usr/bin/env bash
# Runs the batch recipes of docs/batch.md, as written there, on running
# engines: a private single-node Slurm (munge, slurmctld and slurmd on the
# loopback, no accounting, its configuration and state in a temporary folder)
# and GNU parallel over ssh to an sshd of its own on a loopback port. Bad photos
# and two photos of the same name are mixed in. Checks that every photo is
# rendered once and byte-identical to a direct render, that failures are named,
# that a Slurm array cancelled half-way and submitted again finishes the rest,
# that a task stopped by a full disk requeues itself and then finishes, that
# the ssh recipes refuse outputs of the same name and resume by output after
# photos were added. Everything it starts is stopped at the end, also on a
# failure; every wait has a deadline and says what it waited for.
#
# Usage: tests/batch/engines_test.sh KESTROVA_CLI   (as root: the daemons run
# as root, and the full disk is a small tmpfs mounted here)
set -euo pipefail

cli=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
doc="$root/docs/batch.md"
python=/usr/bin/python3
started=$(date +%s)

fail() {
  echo "engines_test: FAILED: $*" >&2
  exit 1
}
note() { echo "engines_test: $* ($(($(date +%s) - started)) s)"; }

[ "$(id -u)" -eq 0 ] || fail "run as root (the Slurm daemons and the tmpfs need it)"
for tool in munged slurmctld slurmd sbatch squeue scontrol scancel sshd ssh parallel rsync jq perl; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh engines installs it)"
done
[ -x "$cli" ] || fail "$cli is not built"

tmp=$(mktemp -d /tmp/kestrova-engines.XXXXXX)
daemons=() # pid files of what this test started, stopped in reverse order
mounted=()
cleanup() {
  local status=$?
  set +e
  if [ -n "${SLURM_CONF:-}" ] && [ -f "$tmp/slurm/slurmctld.pid" ]; then
    scancel --quiet --user=root 2>/dev/null
  fi
  local i pidfile pid
  for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
    pidfile=${daemons[i]}
    [ -f "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && { echo "engines_test: $pidfile ($pid) did not stop on TERM; killed" >&2; kill -9 "$pid"; }
  done
  for m in "${mounted[@]}"; do umount "$m" 2>/dev/null; done
  if [ $status -ne 0 ] && [ -d "$tmp/slurm/log" ]; then
    echo "engines_test: the last lines of the Slurm logs:" >&2
    tail -n 20 "$tmp/slurm/log/"*.log >&2
    if compgen -G "$tmp/submit/*.err" > /dev/null; then
      echo "engines_test: the tasks' standard error:" >&2
      tail -n 3 "$tmp/submit/"*.err >&2
    fi
  fi
  rm -rf "$tmp"
  exit $status
}
trap cleanup EXIT

# wait_for SECONDS WHAT COMMAND...: runs COMMAND every 0.2 s until it succeeds;
# fails naming WHAT when SECONDS have passed first.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local until=$(($(date +%s) + seconds))
  until "$@"; do
    [ "$(date +%s)" -lt "$until" ] || fail "waited ${seconds} s for $what"
    sleep 0.2
  done
}

# The block after "<!-- recipe: NAME -->" in docs/batch.md.
recipe() {
  awk -v name="$1" '
    $0 == "<!-- recipe: " name " -->" { want = 1; next }
    want && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$doc"
}

free_ports() {
  "$python" - "$1" <<'PY'
import socket, sys
socks = []
for _ in range(int(sys.argv[1])):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    socks.append(s)
print(" ".join(str(s.getsockname()[1]) for s in socks))
PY
}

export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/data" XDG_CONFIG_HOME="$tmp/home/config"
mkdir -p "$HOME/.parallel" && touch "$HOME/.parallel/will-cite"

# --- The photos ----------------------------------------------------------------
# 22 good photos in two folders (names with spaces), two more of the same name
# in both folders (the later in path order is refused), three bad ones, and
# files that are not photos (left out of the list).
photos="$tmp/data/photos"
mkdir -p "$photos/day 1" "$photos/day2"
n=0
for round in 1 2 3 4 5 6; do
  for f in "$root"/samples/*.png "$root"/samples/*.jpg; do
    ext=${f##*.}
    folder="$photos/day 1"
    [ $((n % 2)) -eq 0 ] && folder="$photos/day2"
    [ $n -lt 22 ] && cp "$f" "$folder/shot $n.$ext"
    n=$((n + 1))
  done
done
cp "$root/samples/coffee.png" "$photos/day 1/same.png"
cp "$root/samples/rocket.jpg" "$photos/day2/same.jpg"
head -c 3000 "$root/samples/rocket.jpg" > "$photos/day2/cut short.jpg"
: > "$photos/day 1/empty.png"
echo "not a picture" > "$photos/day2/text.tif"
echo "notes" > "$photos/day2/notes.txt"
unreadable=("$photos/day2/cut short.jpg" "$photos/day 1/empty.png" "$photos/day2/text.tif")
bad=("${unreadable[@]}" "$photos/day2/same.jpg")
good_count=23 # 22 shots and "day 1/same.png"

list="$tmp/data/photos.list"
(export PHOTOS="$photos" LIST="$list"; bash -euo pipefail -c "$(recipe list)")
[ "$(tr -cd '\0' < "$list" | wc -c)" -eq 27 ] || fail "the list recipe did not list the 27 photo files"

# The renders every recipe must give, made directly.
reference="$tmp/reference"
"$cli" render --look grunge --inputs-from "$list" -0 --out-dir "$reference" > /dev/null 2>&1 || true
[ "$(find "$reference" -name '*-grunge.jpg' | wc -l)" -eq $good_count ] || fail "the reference renders are not $good_count"

# same_as_reference OUT [EXTRA...]: OUT holds exactly the reference renders
# (byte for byte), plus the names given, and no temporary file.
same_as_reference() {
  local out=$1
  shift
  local name
  while IFS= read -r -d '' name; do
    cmp -s "$reference/$name" "$out/$name" || fail "$out/$name is missing or differs from the direct render"
  done < <(cd "$reference" && find . -maxdepth 1 -type f -printf '%P\0')
  local want=$(( $(ls "$reference" | wc -l) + $# ))
  local have
  have=$(find "$out" -maxdepth 1 -name '*-grunge.jpg' | wc -l)
  [ "$have" -eq "$want" ] || fail "$out holds $have renders, not $want"
  if find "$out" -maxdepth 1 -name '.*' | grep -q .; then fail "temporary files left in $out"; fi
}

# check_manifest FILE: no good photo rendered twice over all the file's lines,
# each rendered once or (killed between its rename and its line) skipped as
# done later; every bad one failed with its name in the message, never rendered.
check_manifest() {
  "$python" - "$1" "$list" "${bad[@]}" <<'PY'
import json, sys
path, listed, bad = sys.argv[1], sys.argv[2], set(sys.argv[3:])
photos = [p.decode() for p in open(listed, "rb").read().split(b"\0") if p]
rendered, failed, skipped = {}, {}, set()
for number, line in enumerate(open(path, encoding="utf-8"), 1):
    o = json.loads(line)  # every line whole
    if o.get("summary"):
        continue
    if o["status"] == "rendered":
        rendered[o["input"]] = rendered.get(o["input"], 0) + 1
    elif o["status"] == "skipped":
        skipped.add(o["input"])
    elif o["status"] == "failed":
        assert o["input"] in o["message"] or "earlier input" in o["message"], o
        failed[o["input"]] = o["message"]
for p in photos:
    if p in bad:
        assert p in failed and p not in rendered, f"{p}: not named as failed"
    else:
        times = rendered.get(p, 0)
        assert times == 1 or (times == 0 and p in skipped), f"{p}: rendered {times} times"
PY
}

# --- Slurm -------------------------------------------------------------------------
note "starting munge, slurmctld and slurmd on the loopback"
slurm="$tmp/slurm"
mkdir -p "$slurm/munge" "$slurm/spool" "$slurm/state" "$slurm/log"
chmod 700 "$slurm/munge"
head -c 1024 /dev/urandom > "$slurm/munge/munge.key"
chmod 400 "$slurm/munge/munge.key"
daemons+=("$slurm/munge/munged.pid")
munged --force --socket="$slurm/munge/socket" --key-file="$slurm/munge/munge.key" \
  --pid-file="$slurm/munge/munged.pid" --log-file="$slurm/log/munged.log" \
  --seed-file="$slurm/munge/seed"
read -r ctld_port slurmd_port < <(free_ports 2)
node=$(hostname -s)
# A node of 16 CPUs whatever this machine has (slurmd takes the configured
# size), so that the array script's 8 CPUs a task run two tasks at once.
# Memory is not a consumable here: the script's --mem only has to fit.
cat > "$slurm/slurm.conf" <<CONF
ClusterName=kestrova-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$slurm/munge/socket
StateSaveLocation=$slurm/state
SlurmdSpoolDir=$slurm/spool
SlurmctldPidFile=$slurm/slurmctld.pid
SlurmdPidFile=$slurm/slurmd.pid
SlurmctldLogFile=$slurm/log/slurmctld.log
SlurmdLogFile=$slurm/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/backfill
SchedulerParameters=sched_interval=1
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
SlurmdParameters=config_overrides
MinJobAge=600
NodeName=$node NodeAddr=127.0.0.1 CPUs=16 RealMemory=32768 State=UNKNOWN
PartitionName=batch Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$slurm/slurm.conf"
daemons+=("$slurm/slurmctld.pid" "$slurm/slurmd.pid")
slurmctld -f "$SLURM_CONF"
slurmd -f "$SLURM_CONF"
node_idle() { [ "$(sinfo -h -n "$node" -o %T 2>/dev/null)" = idle ]; }
wait_for 60 "the Slurm node to be idle" node_idle
note "Slurm is up"

submit="$tmp/submit"
mkdir -p "$submit"
recipe slurm > "$submit/render.sbatch"
job_done() { [ -z "$(squeue -h -j "$1" -o %i 2>/dev/null)" ]; }
summaries() {
  local c
  c=$(grep -c '"summary":true' "$1" 2>/dev/null) || true
  echo "${c:-0}"
}
at_least_summaries() { [ "$(summaries "$1")" -ge "$2" ]; }

out="$tmp/data/out-slurm"
export KESTROVA_CLI="$cli" LIST="$list" OUT="$out"
cd "$submit"
first=$(sbatch --parsable render.sbatch)
note "array job $first submitted; cancelling it once four tasks have ended"
wait_for 180 "four tasks of job $first to report their summary" at_least_summaries "$out/manifest.jsonl" 4
job_done "$first" && fail "job $first ended before it could be cancelled half-way"
scancel "$first"
wait_for 60 "job $first to leave the queue after scancel" job_done "$first"
ended=$(summaries "$out/manifest.jsonl")
[ "$ended" -lt 16 ] || fail "every task had ended before the cancel"
note "cancelled after $ended of 16 tasks; submitting again"
second=$(sbatch --parsable render.sbatch)
wait_for 240 "job $second to finish" job_done "$second"
note "job $second finished"
same_as_reference "$out"
check_manifest "$out/manifest.jsonl"
# Standard output holds JSON lines only, so jq reads every task's file; the
# failures are named in the files of --error.
for f in "$submit"/kestrova-"$second"_*.jsonl; do
  jq -e -c . "$f" > /dev/null || fail "$f is not JSON lines only"
done
[ "$(ls "$submit"/kestrova-"$second"_*.jsonl | wc -l)" -eq 16 ] || fail "job $second did not write 16 JSON files"
for b in "${unreadable[@]}"; do
  grep -qF "$b" "$submit"/kestrova-"$second"_*.err || fail "no error file of job $second names $b"
done
grep -q "same-grunge.jpg: the output of an earlier input has that name" "$submit"/kestrova-"$second"_*.err ||
  fail "no error file of job $second says that day2/same.jpg was refused"
# A task that failed photos ended with 1 and was not requeued.
scontrol -o show job "$second" > "$tmp/second.jobs"
grep -q 'Restarts=[1-9]' "$tmp/second.jobs" && fail "a task of job $second was requeued"
[ "$(grep -c 'ExitCode=1:0' "$tmp/second.jobs")" -ge 1 ] || fail "no task of job $second ended with 1"
# The manifest's jq over both submissions: each photo's last outcome.
summary=$(MANIFEST="$out/manifest.jsonl" bash -euo pipefail -c "$(recipe report-summary)")
jq -e --argjson good $good_count --argjson bad ${#bad[@]} \
  '.photos == $good + $bad and .rendered + .skipped == $good and .failed == $bad' \
  <<< "$summary" > /dev/null || fail "the manifest's summary over both submissions is $summary"
note "the cancelled and resubmitted array rendered every photo once, byte-identical"

# A full disk: the tasks stop with 75, requeue themselves, and finish once
# there is room.
full="$tmp/full"
mkdir -p "$full"
mount -t tmpfs -o size=64k tmpfs "$full" || fail "cannot mount a small tmpfs on $full"
mounted+=("$full")
small_list="$tmp/data/small.list"
tr '\0' '\n' < "$list" | grep -F "/day2/shot" | head -n 4 | tr '\n' '\0' > "$small_list"
third=$(LIST="$small_list" OUT="$full/out" sbatch --parsable render.sbatch)
requeued() {
  scontrol -o show job "$third" > "$tmp/third.jobs" 2>/dev/null || return 1
  [ "$(grep -c 'Restarts=1' "$tmp/third.jobs")" -ge 1 ] &&
    ! grep -q 'JobState=RUNNING\|JobState=CONFIGURING\|JobState=COMPLETING' "$tmp/third.jobs"
}
wait_for 120 "a task of job $third to stop on the full disk and requeue itself" requeued
grep -q "exit 75" "$submit"/kestrova-"$third"_*.err || fail "no task of job $third said it stopped with 75"
mount -o remount,size=64m "$full"
# Requeued tasks wait a while before they may start again; here they may start now.
scontrol update JobId="$third" StartTime=now > /dev/null 2>&1 || true
wait_for 200 "job $third to finish after the disk was given room" job_done "$third"
while IFS= read -r -d '' photo; do
  f=$(basename "${photo%.*}")-grunge.jpg
  cmp -s "$reference/$f" "$full/out/$f" || fail "$full/out/$f differs from the direct render after the requeue"
done < "$small_list"
note "a full disk stopped the tasks with 75; requeued, they finished"

# --- GNU parallel over ssh -------------------------------------------------------
note "starting an sshd of its own on the loopback"
ssh_dir="$tmp/ssh"
mkdir -p "$ssh_dir"
read -r ssh_port < <(free_ports 1)
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/client_key"
cp "$ssh_dir/client_key.pub" "$ssh_dir/authorized_keys"
chmod 600 "$ssh_dir/authorized_keys"
cat > "$ssh_dir/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $ssh_port
HostKey $ssh_dir/host_key
AuthorizedKeysFile $ssh_dir/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
PidFile $ssh_dir/sshd.pid
# GNU parallel opens a session per job at once (as many as the worker has
# cores), past sshd's default limits of 10; docs/batch.md says so.
MaxStartups 200
MaxSessions 200
CONF
cat > "$ssh_dir/ssh_config" <<CONF
Host kestrova-worker
  HostName 127.0.0.1
  Port $ssh_port
  IdentityFile $ssh_dir/client_key
  IdentitiesOnly yes
  StrictHostKeyChecking no
  UserKnownHostsFile /dev/null
  LogLevel ERROR
  BatchMode yes
CONF
mkdir -p /run/sshd
daemons+=("$ssh_dir/sshd.pid")
/usr/sbin/sshd -f "$ssh_dir/sshd_config"
ssh_answers() { ssh -F "$ssh_dir/ssh_config" kestrova-worker true 2>/dev/null; }
wait_for 20 "the sshd on 127.0.0.1:$ssh_port to answer" ssh_answers
export PARALLEL_SSH="ssh -F $ssh_dir/ssh_config"
# The workers' environment, and their working folder (where --transferfile
# puts the photos) in this test's folder rather than the login's home.
mkdir -p "$tmp/worker"
export PARALLEL="--env HOME --env XDG_DATA_HOME --env XDG_CONFIG_HOME --env KESTROVA_RESOURCES --wd $tmp/worker"
workers=kestrova-worker

note "parallel-shared over ssh"
out="$tmp/data/out-shared"
status=0
(export KESTROVA_CLI="$cli" LIST="$list" OUT="$out" WORKERS="$workers" PARTS=4
  bash -euo pipefail -c "$(recipe parallel-shared)") 2> "$tmp/shared.err" || status=$?
[ "$status" -ne 0 ] || fail "parallel-shared ended with 0 although photos failed"
same_as_reference "$out"
check_manifest "$out/manifest.jsonl"
jq -e -c . "$out/results.jsonl" > /dev/null || fail "results.jsonl is not JSON lines"
grep -q "the output of an earlier input has that name" "$tmp/shared.err" ||
  fail "the second photo named same was not refused"

note "parallel-transfer over ssh"
batch="$tmp/transfer"
mkdir -p "$batch"
cp -a "$photos" "$batch/photos"
run_transfer() {
  local status=0
  (export KESTROVA_CLI="$cli" BATCH_DIR="$batch" WORKERS="$workers"
    bash -euo pipefail -c "$(recipe parallel-transfer)") 2> "$tmp/transfer.err" || status=$?
  [ "$status" -ne 0 ] || fail "parallel-transfer ended with 0 although photos failed"
}
run_transfer
# The renders come back flattened into out/: the same as the direct ones.
same_as_reference "$batch/out"
grep -qx "photos/day2/same.jpg" "$batch/out/refused.txt" || fail "photos/day2/same.jpg was not refused"
grep -q "refused: photos/day2/same.jpg" "$tmp/transfer.err" || fail "the refusal was not told on stderr"
jq -e -c . "$batch/out/results.jsonl" > /dev/null || fail "the transfer's results.jsonl is not JSON lines"
before=$(cd "$batch/out" && sha256sum -- *-grunge.jpg)

# Photos added later, one sorting before all others (so every job number
# moves) and one more of the name "same", which stays refused: the output of
# "same" belongs to the photo that made it first.
mkdir -p "$batch/photos/a new day"
cp "$root/samples/chelsea.png" "$batch/photos/a new day/added 1.png"
cp "$root/samples/rocket.jpg" "$batch/photos/day2/zz added 2.jpg"
cp "$root/samples/astronaut.png" "$batch/photos/a new day/same.png"
: > "$batch/out/results.jsonl"
run_transfer
rendered=$(jq -r 'select(.status == "rendered") | .input' "$batch/out/results.jsonl" | sort | tr '\n' '|')
[ "$rendered" = "photos/a new day/added 1.png|photos/day2/zz added 2.jpg|" ] ||
  fail "the resume rendered '$rendered', not only the two photos added"
after=$(cd "$batch/out" && sha256sum -- *-grunge.jpg | grep -v 'added [12]-grunge.jpg')
[ "$before" = "$after" ] || fail "the resume changed renders made before"
grep -qx "photos/a new day/same.png" "$batch/out/refused.txt" || fail "the added photo named same was not refused"
"$cli" render --look grunge -o "$tmp/added-1.jpg" "$batch/photos/a new day/added 1.png" > /dev/null
cmp -s "$tmp/added-1.jpg" "$batch/out/added 1-grunge.jpg" || fail "the added photo's render differs from a direct one"

note "all engine runs passed: Slurm array (cancel and resubmit, a full disk and requeue), GNU parallel over ssh with -M (shared, transferred, resumed)"
