#!/usr/bin/env bash
# Runs the recipes of docs/batch.md as they are written there, on a small batch
# made of the sample photos, and checks that every photo is rendered exactly
# once; checks the Kubernetes manifest's structure and the Containerfile's, and
# runs the manifest summary's jq over two runs.
#
# Usage: tests/batch/recipes_test.sh KESTROVA_CLI [WORKERS]
#   WORKERS: GNU parallel sshlogins for the two parallel recipes (default ":",
#   this machine; scripts/batch-over-ssh.sh passes an ssh login).
set -euo pipefail

cli=$(realpath "$1")
workers=${2:-:}
root=$(cd "$(dirname "$0")/../.." && pwd)
doc="$root/docs/batch.md"
python=/usr/bin/python3   # Debian's, with python3-yaml

fail() { echo "recipes_test: $*" >&2; exit 1; }
command -v parallel >/dev/null || fail "GNU parallel is missing (scripts/deps.sh installs it)"
command -v jq >/dev/null || fail "jq is missing (scripts/deps.sh installs it)"
"$python" -c 'import yaml' 2>/dev/null || fail "python3-yaml is missing (scripts/deps.sh installs it)"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/data" XDG_CONFIG_HOME="$tmp/home/config"
mkdir -p "$HOME"
# GNU parallel asks once for a citation notice; a batch job must not stop for it.
mkdir -p "$HOME/.parallel" && touch "$HOME/.parallel/will-cite"

# The block after "<!-- recipe: NAME -->" in docs/batch.md.
recipe() {
  awk -v name="$1" '
    $0 == "<!-- recipe: " name " -->" { want = 1; next }
    want && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$doc"
}
for name in list parallel-shared parallel-transfer slurm report-summary kubernetes; do
  [ -n "$(recipe "$name")" ] || fail "docs/batch.md has no recipe '$name'"
done

# 14 photos, two with spaces in their names, in two folders.
photos="$tmp/data/photos"
mkdir -p "$photos/day one" "$photos/day2"
n=0
for i in 1 2; do
  for f in "$root"/samples/*.png "$root"/samples/*.jpg; do
    base=$(basename "$f"); ext=${base##*.}
    folder="$photos/day one"; [ $((n % 2)) -eq 0 ] && folder="$photos/day2"
    cp "$f" "$folder/shot $n.$ext"
    n=$((n + 1))
  done
done
cp "$root/samples/coffee.png" "$photos/day2/cafe.PNG"
cp "$root/samples/rocket.jpg" "$photos/day2/launch.jpeg"
n=$((n + 2))
expected=$n
# Files the renderer does not read as photos are left out of the list.
echo "not a photo" > "$photos/day2/notes.txt"
cp "$root/samples/coffee.png" "$photos/day2/coffee.png.xmp"
list="$tmp/data/photos.list"
( export PHOTOS="$photos" LIST="$list"; bash -euo pipefail -c "$(recipe list)" )
[ "$(tr -cd '\0' < "$list" | wc -c)" -eq "$expected" ] || fail "the list does not hold the $expected photos"

# Every photo's output exists once in $1, and the JSON lines in $2 name each
# photo as rendered or skipped exactly once, with no failure. With a third
# argument, $2 is a manifest that every process of the run appended to: a
# photo may also be skipped by a second process of its shard (GNU parallel's
# -M runs the first job twice), but is rendered at most once.
check_outputs() {
  local out=$1 results=$2 manifest=${3:-}
  local count
  count=$(find "$out" -maxdepth 1 -name '*-grunge.jpg' | wc -l)
  [ "$count" -eq "$expected" ] || fail "$out holds $count renders, not $expected"
  if find "$out" -maxdepth 1 -name '.*' -type f | grep -q .; then
    fail "temporary files left in $out"
  fi
  "$python" - "$results" "$expected" "$out" "$manifest" <<'PY'
import json, os, sys
path, expected, out, manifest = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
rendered = {}
seen = {}
summaries = 0
for line in open(path, encoding="utf-8"):
    o = json.loads(line)
    if o.get("summary"):
        summaries += 1
        continue
    assert o["status"] in ("rendered", "skipped"), o
    assert os.path.isfile(os.path.join(out, os.path.basename(o["output"]))), o
    seen[o["input"]] = seen.get(o["input"], 0) + 1
    if o["status"] == "rendered":
        rendered[o["input"]] = rendered.get(o["input"], 0) + 1
assert len(seen) == expected, f"{len(seen)} photos in the JSON lines, not {expected}"
if manifest:
    assert len(rendered) == expected, f"{len(rendered)} photos rendered, not {expected}"
dupes = [k for k, v in (rendered if manifest else seen).items() if v != 1]
assert not dupes, f"rendered more than once: {dupes}"
assert summaries >= 1, "no summary line"
PY
}

echo "== parallel-shared (workers: $workers)"
out="$tmp/data/out-shared"
( export KESTROVA_CLI="$cli" LIST="$list" OUT="$out" WORKERS="$workers" PARTS=5
  bash -euo pipefail -c "$(recipe parallel-shared)" )
check_outputs "$out" "$out/results.jsonl"
check_outputs "$out" "$out/manifest.jsonl" manifest
# Run again after removing two results, as after an interruption: only those two render.
rm -f "$out/shot 0-grunge.jpg" "$out/launch-grunge.jpg" "$out/results.jsonl"
( export KESTROVA_CLI="$cli" LIST="$list" OUT="$out" WORKERS="$workers" PARTS=5
  bash -euo pipefail -c "$(recipe parallel-shared)" )
check_outputs "$out" "$out/results.jsonl"
rendered=$(grep -c '"status":"rendered"' "$out/results.jsonl" || true)
[ "$rendered" -eq 2 ] || fail "the re-run rendered $rendered photos, not the 2 removed"

echo "== parallel-transfer (workers: $workers)"
( export KESTROVA_CLI="$cli" BATCH_DIR="$tmp/data" WORKERS="$workers"
  bash -euo pipefail -c "$(recipe parallel-transfer)" )
check_outputs "$tmp/data/out" "$tmp/data/out/results.jsonl"
# The photos themselves are untouched by --cleanup.
[ "$(find "$photos" -type f | wc -l)" -eq $((expected + 2)) ] || fail "photos went missing"

if [ "$workers" != ":" ]; then
  echo "recipes_test: the parallel recipes ran over ssh ($workers)"
  exit 0
fi

echo "== slurm (every array index run here in turn)"
script="$tmp/render.sbatch"
recipe slurm > "$script"
bash -n "$script" || fail "the Slurm script does not parse"
array=$(sed -n 's/^#SBATCH --array=\([0-9]*\)-\([0-9]*\)$/\1 \2/p' "$script")
read -r first last <<< "$array"
parts=$(sed -n 's/^parts=\([0-9]*\).*/\1/p' "$script")
[ "$first" = 0 ] || fail "the Slurm array must start at 0 (the shard index is 0-based)"
[ $((last + 1)) -eq "$parts" ] || fail "--array=0-$last has $((last + 1)) tasks, parts=$parts"
grep -q -- '--shard-from-env SLURM_ARRAY_TASK_ID/"$parts"' "$script" || fail "no --shard-from-env SLURM_ARRAY_TASK_ID"
out="$tmp/data/out-slurm"
for id in $(seq "$first" "$last"); do
  SLURM_ARRAY_TASK_ID=$id KESTROVA_CLI="$cli" LIST="$list" OUT="$out" \
    bash "$script" >> "$tmp/slurm.jsonl" || fail "array task $id failed"
done
check_outputs "$out" "$tmp/slurm.jsonl"
check_outputs "$out" "$out/manifest.jsonl" manifest

echo "== report-summary (the jq over two runs: each input's last outcome)"
# Run 1: one photo is damaged and one will stay so. Run 2: the first was
# mended and renders; the rest are skipped; the other fails again.
mkdir -p "$tmp/jq/photos"
cp "$root/samples/rocket.jpg" "$tmp/jq/photos/good.jpg"
cp "$root/samples/coffee.png" "$tmp/jq/photos/other.png"
printf 'not a photo' > "$tmp/jq/photos/mended.jpg"
printf 'not a photo' > "$tmp/jq/photos/bad.jpg"
for round in 1 2; do
  status=0
  "$cli" render --look grunge --out-dir "$tmp/jq/out" --skip-existing \
    --report "$tmp/jq/manifest.jsonl" "$tmp/jq/photos"/*.jpg "$tmp/jq/photos"/*.png \
    > /dev/null 2>&1 || status=$?
  [ "$status" -eq 1 ] || fail "round $round of the jq batch ended with $status, not 1"
  cp "$root/samples/rocket.jpg" "$tmp/jq/photos/mended.jpg"
done
summary=$(MANIFEST="$tmp/jq/manifest.jsonl" bash -euo pipefail -c "$(recipe report-summary)")
"$python" - "$summary" "$tmp/jq/photos/bad.jpg" <<'PY'
import json, sys
s, bad = json.loads(sys.argv[1]), sys.argv[2]
want = {"photos": 4, "rendered": 1, "skipped": 2, "failed": 1}
got = {k: s[k] for k in want}
assert got == want, f"the summary counts {got}, not {want}"
assert [f["input"] for f in s["failures"]] == [bad], s["failures"]
assert bad in s["failures"][0]["message"], s["failures"]
PY

echo "== kubernetes (structure, then every completion index run here in turn)"
recipe kubernetes > "$tmp/job.yaml"
"$python" - "$tmp/job.yaml" "$root/Containerfile" > "$tmp/pod-args" <<'PY'
import re, sys, yaml
job = yaml.safe_load(open(sys.argv[1]))
def need(cond, what):
    if not cond:
        sys.exit(f"render-job.yaml: {what}")
need(job.get("apiVersion") == "batch/v1" and job.get("kind") == "Job", "not a batch/v1 Job")
body = job["spec"]
need(body.get("completionMode") == "Indexed", "completionMode is not Indexed")
completions = body.get("completions")
need(isinstance(completions, int) and completions > 0, "completions is not a count")
need(0 < body.get("parallelism", completions) <= completions, "parallelism exceeds completions")
pod = body["template"]["spec"]
# A pod restarted in place would hide its exit code from the failure policy.
need(pod.get("restartPolicy") == "Never", "restartPolicy is not Never")
(container,) = pod["containers"]
need(container.get("image"), "no image")
need(container.get("imagePullPolicy") == "IfNotPresent", "a local image needs imagePullPolicy: IfNotPresent")
need(isinstance(body.get("backoffLimitPerIndex"), int), "no backoffLimitPerIndex")
# What the failure policy does with each exit code of the renderer: 1 and 2
# fail their index at once, 75 is retried within the index's limit.
def action(code):
    for rule in body.get("podFailurePolicy", {}).get("rules", []):
        on = rule.get("onExitCodes")
        if not on or on.get("containerName", container["name"]) != container["name"]:
            continue
        hit = code in on["values"]
        if hit == (on["operator"] == "In"):
            return rule["action"]
    return "Count"
for code, want in ((1, "FailIndex"), (2, "FailIndex"), (75, "Count")):
    need(action(code) == want, f"exit {code} makes the Job {action(code)}, not {want}")
args = container["args"]
need(all(isinstance(a, str) for a in args), "args must be strings")
need(args[0] == "render", "the entry point is kestrova-cli: args start with the command")
i = args.index("--shard-from-env")
var, n = args[i + 1].split("/")
need(var == "JOB_COMPLETION_INDEX", "the shard index comes from JOB_COMPLETION_INDEX")
need(int(n) == completions, f"--shard-from-env .../{n} but completions: {completions}")
volumes = {v["name"]: v for v in pod["volumes"]}
mounts = container["volumeMounts"]
for m in mounts:
    need(m["name"] in volumes, f"volumeMount {m['name']} names no volume")
for flag in ("--inputs-from", "--out-dir", "--report"):
    path = args[args.index(flag) + 1]
    need(any(path.startswith(m["mountPath"] + "/") for m in mounts), f"{flag} {path} is on no volume")
sc = pod.get("securityContext", {})
need(sc.get("runAsNonRoot") is True, "runAsNonRoot is not set")
user = re.search(r"^USER\s+(\d+)", open(sys.argv[2]).read(), re.M)
need(user and int(user.group(1)) == sc.get("runAsUser"), "runAsUser is not the image's USER")
# The pods' command line, with the volume's mount path for the test's data folder.
print(completions)
print("\0".join(args))
print(mounts[0]["mountPath"])
PY
completions=$(sed -n 1p "$tmp/pod-args")
mount=$(sed -n 3p "$tmp/pod-args")
mapfile -d '' -t args < <(sed -n 2p "$tmp/pod-args" | tr -d '\n')
# The volume is a folder of the test's; its list names the same photos.
volume="$tmp/volume"
args=("${args[@]//$mount\//$volume/}")
mkdir -p "$volume"
cp "$list" "$volume/photos.list"
for index in $(seq 0 $((completions - 1))); do
  JOB_COMPLETION_INDEX=$index "$cli" "${args[@]}" >> "$tmp/k8s.jsonl" ||
    fail "completion index $index failed"
done
check_outputs "$volume/out" "$tmp/k8s.jsonl"
check_outputs "$volume/out" "$volume/out/manifest.jsonl" manifest

echo "== Containerfile (structure; no image can be pulled here)"
"$python" - "$root/Containerfile" <<'PY'
import json, re, shlex, subprocess, sys
text = open(sys.argv[1]).read()
# Instructions, with continued lines joined and comments dropped.
lines, current = [], ""
for raw in text.splitlines():
    if not current and (not raw.strip() or raw.lstrip().startswith("#")):
        continue
    current += raw.rstrip("\\") + " " if raw.endswith("\\") else raw
    if not raw.endswith("\\"):
        lines.append(current.strip())
        current = ""
known = {"FROM", "RUN", "COPY", "ADD", "ARG", "ENV", "WORKDIR", "USER", "ENTRYPOINT", "CMD",
         "LABEL", "EXPOSE", "VOLUME", "SHELL", "STOPSIGNAL", "HEALTHCHECK", "ONBUILD"}
def need(cond, what):
    if not cond:
        sys.exit(f"Containerfile: {what}")
words = [l.split(None, 1) for l in lines]
for w in words:
    need(w[0].upper() in known and w[0] == w[0].upper(), f"unknown instruction {w[0]}")
    need(len(w) == 2, f"{w[0]} without arguments")
need(words[0][0] in ("FROM", "ARG"), "the first instruction is not FROM")
stages = [i for i, w in enumerate(words) if w[0] == "FROM"]
need(all(re.match(r"debian:(12|bookworm)", w[1]) for w in words if w[0] == "FROM"), "not Debian 12")
final = words[stages[-1]:]
users = [w[1] for w in final if w[0] == "USER"]
need(users and users[-1].split(":")[0] not in ("root", "0"), "the final stage runs as root")
entry = [w[1] for w in final if w[0] == "ENTRYPOINT"]
need(entry, "no ENTRYPOINT")
need(json.loads(entry[-1])[0].endswith("kestrova-cli"), "the entry point is not kestrova-cli")
names = {w[1].split()[-1] for w in words if w[0] == "FROM" and " AS " in w[1].upper()}
for w in final:
    m = re.match(r"--from=(\S+)", w[1]) if w[0] == "COPY" else None
    if m:
        need(m.group(1) in names, f"COPY --from={m.group(1)} names no stage")
for w in words:
    if w[0] == "RUN" and not w[1].startswith("["):
        r = subprocess.run(["bash", "-n", "-c", w[1]], capture_output=True, text=True)
        need(r.returncode == 0, f"RUN does not parse: {r.stderr.strip()}")
PY
echo "recipes_test: all recipes ran and the manifests are well-formed"
