#!/usr/bin/env python3
"""The manual pages and the bash, zsh and fish completions of kestrova-cli and
kestrova agree with what the programs' --help says, and the completions offer
what the programs take: commands, options, looks, formats, photo files by
extension, and preset names read from the store when completing.

Usage: documents_test.py KESTROVA_CLI KESTROVA BUILD_DIR
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

cli, gui, build = (os.path.realpath(a) for a in sys.argv[1:4])
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


tmp = tempfile.mkdtemp(prefix="kestrova-documents-")
home = os.path.join(tmp, "home")
env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
           XDG_CONFIG_HOME=os.path.join(home, "config"), LC_ALL="C")
env.pop("MANWIDTH", None)
os.makedirs(home)


def run(args, cwd=None):
    r = subprocess.run(args, capture_output=True, text=True, env=env, cwd=cwd, timeout=120)
    return r


def collapse(text):
    return " ".join(text.split())


# --- --help as printed ---------------------------------------------------------

def help_options(text):
    """{spelling: (argument, help)} of the Options: section of Qt-style help."""
    entries, current = [], None
    inside = False
    for line in text.splitlines():
        if line == "Options:":
            inside = True
            continue
        if not inside:
            continue
        if not line.strip():
            break
        m = re.match(r"^  (-\S.*?)(?:  +(\S.*))?$", line)
        if m and line.startswith("  -"):
            current = [m.group(1), m.group(2) or ""]
            entries.append(current)
        elif current:
            current[1] += " " + line.strip()
    options = {}
    for head, text in entries:
        arg = ""
        m = re.match(r"^(.*?) <([^>]+)>$", head)
        if m:
            head, arg = m.group(1), m.group(2)
        options[head] = (arg, collapse(text))
    return options


def rendered_manual(path_or_text):
    """The page as man shows it, in plain ASCII, and groff's warnings."""
    r = subprocess.run(["groff", "-man", "-Tascii", "-ww", "-P-c", "-P-b", "-P-u"],
                       input=path_or_text, capture_output=True, text=True, env=env, timeout=60)
    return r.stdout, r.stderr


# --- manual pages ---------------------------------------------------------------

commands = run([cli, "looks", "--names"])  # the looks, as the program lists them
looks = commands.stdout.split()
check(len(looks) >= 3, f"looks --names listed {looks}")
overview = run([cli, "--help"]).stdout
cli_commands = re.findall(r"^  (\w+) +\S", overview.split("Commands:")[-1], re.M)
check(set(cli_commands) >= {"convert", "render", "presets", "looks"},
      f"the overview lists the commands {cli_commands}")

programs = [
    (cli, "kestrova-cli", [[]] + [[c] for c in cli_commands]),
    (gui, "kestrova", [[]]),
]
for program, name, lines in programs:
    page = run([program, "--man"])
    check(page.returncode == 0, f"{name} --man failed: {page.stderr}")
    built = os.path.join(build, "man", name + ".1")
    with open(built) as f:
        check(f.read() == page.stdout, f"{built} is not what {name} --man writes now")
    with gzip.open(built + ".gz", "rt") as f:
        check(f.read() == page.stdout, f"{built}.gz is not {built} compressed")
    text, warnings = rendered_manual(page.stdout)
    check(warnings == "", f"groff warns about {name}(1): {warnings}")
    manual = collapse(text)
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT",
                    "FILES", "EXAMPLES"):
        check(re.search(rf"^{section}$", text, re.M), f"{name}(1) has no {section} section")
    if name == "kestrova-cli":
        # The exit statuses job engines act on, alike in the page and in
        # render --help: 1 is not worth a retry, 75 may be.
        render_help = collapse(run([program, "render", "--help"]).stdout)
        for code, words in (("0", "Every input was rendered"),
                            ("1", "The run finished, and some inputs could not be read"),
                            ("75", "The run stopped on a fault of its surroundings"),
                            ("2", "The command line was wrong")):
            for where, shown in ((f"{name}(1)", manual), ("render --help", render_help)):
                check(re.search(rf"(^|\s){code} {words}", shown),
                      f"{where} does not give exit status {code} as '{words}'")
        check("Running it again cannot help" in render_help and "Running it again may help" in
              render_help, "render --help does not say which exit status is worth a retry")
    # Every option of every --help is in the page, with its argument and its words.
    spelled = set()
    for words in lines:
        printed = run([program] + words + ["--help"])
        check(printed.returncode == 0, f"{name} {' '.join(words)} --help failed")
        options = help_options(printed.stdout)
        check(len(options) >= 1, f"no options parsed from {name} {' '.join(words)} --help")
        for spelling, (arg, words_) in options.items():
            spelled.update(spelling.split(", "))
            entry = spelling + (" " + arg if arg else "")
            check(entry + " " + words_ in manual,
                  f"{name}(1) lacks '{entry}' with its help '{words_}'")
        if words:
            check(f"{name} {words[0]}" in manual, f"{name}(1) has no section for {words[0]}")
    # ... and the page spells no option that no --help shows.
    in_page = set(re.findall(r"\\fB(\\-\\-?[0-9A-Za-z][\w\\-]*)\\fR", page.stdout))
    in_page = {s.replace("\\-", "-") for s in in_page}
    check(in_page <= spelled, f"{name}(1) names options no --help has: {in_page - spelled}")

# --- completions -----------------------------------------------------------------

# A folder of files to complete, and a user preset only Grunge has.
work = os.path.join(tmp, "work")
os.makedirs(os.path.join(work, "sub folder"))
for f in ("photo.JPG", "shot.heic", "layers.psd", "notes.txt", "with space.png"):
    open(os.path.join(work, f), "w").close()
store = os.path.join(home, "data", "Kestrova", "EffectPresets")
factory = os.path.join(build, "share", "kestrova", "EffectPresets", "Grunge")
first = sorted(p for p in os.listdir(factory) if p.endswith(".pre"))[0]
os.makedirs(os.path.join(store, "Grunge"), exist_ok=True)
shutil.copy(os.path.join(factory, first), os.path.join(store, "Grunge", "Zz Test Preset.pre"))
check("Zz Test Preset" in run([cli, "presets", "--names-only", "--look", "grunge"]).stdout,
      "the test's user preset is not in the store")

PROGRAMS = {"cli": cli, "gui": gui}
# (program, words before the cursor, the word being typed, offered, not offered)
CASES = [
    ("cli", [], "", set(cli_commands), {"--look"}),
    ("cli", [], "--", {"--help", "--version"}, {"--man", "--completion"}),
    ("cli", ["render"], "--sk", {"--skip-existing"}, {"--look"}),
    ("cli", ["render"], "--look", {"--look"}, set()),
    ("cli", ["render", "--look"], "", set(looks), {"photo.JPG"}),
    ("cli", ["render", "--format"], "", {"jpg", "tif", "png"}, {"psd", "heic"}),
    ("cli", ["render"], "", {"photo.JPG", "shot.heic", "layers.psd", "with space.png",
                             "sub folder"}, {"notes.txt"}),
    ("cli", ["render", "-o"], "", {"photo.JPG", "with space.png"}, {"layers.psd", "notes.txt"}),
    ("cli", ["render", "--out-dir"], "", {"sub folder"}, {"photo.JPG"}),
    ("cli", ["render", "--look", "grunge", "--preset"], "Zz", {"Zz Test Preset"}, set()),
    ("cli", ["render", "--look", "bleach", "--preset"], "Zz", set(), {"Zz Test Preset"}),
    ("cli", ["convert"], "--", {"--help", "--version"}, {"--look"}),
    ("cli", ["presets", "--look"], "g", {"grunge"}, {"bleach"}),
    ("gui", [], "", {"photo.JPG", "shot.heic", "with space.png"}, {"notes.txt"}),
    ("gui", [], "--", {"--help", "--version"}, {"--screenshots", "--man"}),
]

completions = os.path.join(build, "completions")


def bash_complete(program, words, typed):
    script = os.path.join(completions, "bash", os.path.basename(program))
    function = re.search(r"^complete -F (\S+) ", open(script).read(), re.M).group(1)
    r = run(["bash", "--norc", "--noprofile", "-c",
             'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); ' + function +
             ' 2>/dev/null; printf "%s\\n" "${COMPREPLY[@]}"',
             "bash", script, program] + words + [typed], cwd=work)
    # bash quotes a preset name with spaces for the line; read it back.
    return {re.sub(r"\\(.)", r"\1", w).rstrip("/") for w in r.stdout.splitlines() if w}


def fish_quote(word):
    return "'" + word.replace("\\", "\\\\").replace("'", "\\'") + "'" if word else ""


def fish_complete(program, words, typed):
    script = os.path.join(completions, "fish", os.path.basename(program) + ".fish")
    line = " ".join([program] + [fish_quote(w) for w in words] + [typed])
    r = run(["fish", "--no-config", "-c",
             f"source {fish_quote(script)}; complete -C {fish_quote(line)}"], cwd=work)
    check(r.stderr == "", f"fish: {line}: {r.stderr}")
    return {w.split("\t")[0].rstrip("/") for w in r.stdout.splitlines() if w}


for shell, complete in (("bash", bash_complete), ("fish", fish_complete)):
    for who, words, typed, offered, not_offered in CASES:
        got = complete(PROGRAMS[who], words, typed)
        line = " ".join([who] + words + [typed + "<TAB>"])
        check(offered <= got, f"{shell}: {line} offers {sorted(got)}, lacking {sorted(offered - got)}")
        check(not (not_offered & got), f"{shell}: {line} offers {sorted(not_offered & got)}")

# zsh: every script parses, and completes for real: an interactive zsh on a
# pseudo-terminal (zpty) with compinit, its compadd wrapped to print what it
# is handed, types the line and a Tab.
for program in (cli, gui):
    script = os.path.join(completions, "zsh", "_" + os.path.basename(program))
    r = run(["zsh", "-n", script])
    check(r.returncode == 0, f"zsh -n {script}: {r.stderr}")
ZSH_DRIVER = r"""
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "PROMPT=''; RPROMPT=''; fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z 'compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a hits; local h; builtin compadd -A hits "$@"
  for h in $hits; do print -rn -- $'"'"'\1'"'"'"$h"$'"'"'\2'"'"'; done
  builtin compadd "$@"; }'
zpty -w z 'zstyle ":completion:*" menu no'
zpty -w z 'finish() { print -rn -- $'"'"'\3'"'"'; exit }; zle -N finish; bindkey "^X" finish'
zpty -w -n z "$2"$'\t\C-X'
out=""
while zpty -r z line; do
  out+=$line
  [[ $line == *$'\3'* ]] && break
done
parts=("${(@ps:\1:)out}")
shift parts
for p in $parts; do print -r -- "${p%%$'\2'*}"; done
zpty -d z
"""
driver = os.path.join(tmp, "zsh-complete.zsh")
with open(driver, "w") as f:
    f.write(ZSH_DRIVER)


def zsh_complete(program, words, typed):
    line = " ".join([program] + [w.replace(" ", "\\ ") for w in words] + [typed])
    try:
        r = run(["zsh", "-f", driver, os.path.join(completions, "zsh"), line], cwd=work)
    except subprocess.TimeoutExpired:
        check(False, f"zsh: completing '{line}' did not finish within 120 s")
        return set()
    return {re.sub(r"\\(.)", r"\1", w).rstrip("/") for w in r.stdout.splitlines() if w}


for who, words, typed, offered, not_offered in CASES:
    got = zsh_complete(PROGRAMS[who], words, typed)
    line = " ".join([who] + words + [typed + "<TAB>"])
    check(offered <= got, f"zsh: {line} offers {sorted(got)}, lacking {sorted(offered - got)}")
    check(not (not_offered & got), f"zsh: {line} offers {sorted(not_offered & got)}")

shutil.rmtree(tmp)
for f in failures:
    print("documents_test:", f, file=sys.stderr)
if failures:
    sys.exit(1)
print("documents_test: manual pages and completions agree with --help")
