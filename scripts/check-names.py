#!/usr/bin/env python3
"""Checks the naming convention of the README's "Names" section over the C++ sources:
a data member is never written with a trailing underscore (a class's are m_name), and a
method is camelCase unless scripts/names-kept.txt keeps its spelling (the names the
behaviour contract fixes, the test frameworks' hooks, and the few a whole-identifier rename
could not change). Lists every name against the convention with its file and line.
Usage: scripts/check-names.py   (universal-ctags reads the declarations)
"""
import os
import shutil
import subprocess
import sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
os.chdir(root)
if not shutil.which('ctags') or b'Universal Ctags' not in subprocess.run(
        ['ctags', '--version'], capture_output=True).stdout:
    print('check-names.py: universal-ctags is not installed (scripts/deps.sh format)',
          file=sys.stderr)
    sys.exit(2)

kept = set()
with open('scripts/names-kept.txt', encoding='utf-8') as f:
    for line in f:
        line = line.split('#', 1)[0].strip()
        if line:
            kept.add(line.split()[0])

folders = [d for d in ('App', 'Cli', 'Effects', 'Gui', 'Image', 'Platform', 'Resources', 'bench',
                       'fuzz', 'tests') if os.path.isdir(d)]
tags = subprocess.run(['ctags', '--c++-kinds=+pf-l', '--fields=+KZsSn', '-R', '--languages=C++',
                       '-f', '-'] + folders, capture_output=True, text=True, check=True).stdout
faults = set()
for row in tags.splitlines():
    r = row.split('\t')
    name, path, kind = r[0], r[1], r[3]
    fields = dict(f.split(':', 1) for f in r[4:] if ':' in f)
    scope = fields.get('scope', '')
    if scope.split(':')[0] not in ('class', 'struct', 'union'):
        continue
    owner = scope.split(':', 1)[1].split('::')[-1]
    line = fields.get('line', '?')
    if kind == 'member' and name.endswith('_') and name not in kept:
        faults.add(f'{path}:{line}: {name}: a data member is written m_{name[:-1]} (or, in a '
                   'plain struct, without the underscore)')
    elif (kind in ('function', 'prototype') and name[:1].isupper() and name != owner
          and name not in kept):
        faults.add(f'{path}:{line}: {owner}::{name}: a method is camelCase '
                   f'({name[0].lower() + name[1:]}), unless scripts/names-kept.txt keeps it')
for fault in sorted(faults):
    print(fault, file=sys.stderr)
if faults:
    print(f'check-names.py: {len(faults)} names against the README\'s convention', file=sys.stderr)
    sys.exit(1)
print('check-names.py: members and methods follow the README\'s convention')
