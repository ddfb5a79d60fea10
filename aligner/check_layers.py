#!/usr/bin/python3
"""Include-direction check of the aligner's folder layers.

usage: check_layers.py <aligner folder>

Every C/C++ file under the aligner folder belongs to the top-level folder
that holds it (its tests/, bench/ and tools/ too), and every line of
layers.txt names one top-level folder. A quoted include "<folder>/...h" names
a header of that top-level folder. A file may include headers of its own
layer and of the layers listed before it; an include of a later layer is
reported. A source file in a folder that layers.txt does not list is
reported too, and so is a line of layers.txt that names a sub-folder. Exit
status 1 when anything was reported.
"""
import os
import re
import sys

SOURCE_SUFFIXES = ('.h', '.hpp', '.c', '.cc', '.cpp', '.inc')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_layers(top):
    layers = []
    with open(os.path.join(top, 'layers.txt')) as f:
        for line in f:
            if line.strip() and not line.startswith('#'):
                layers.append(line.split()[0].strip('/'))
    return layers


def layer_of(path, layers):
    """Index of the top-level folder of path (relative, '/'-separated) in layers, or -1."""
    top = path.split('/', 1)[0]
    return layers.index(top) if top in layers else -1


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    top = os.path.abspath(sys.argv[1])
    layers = read_layers(top)
    problems = ['layers.txt: %s is not a top-level folder' % folder for folder in layers if '/' in folder]
    for root, dirs, files in os.walk(top):
        dirs[:] = sorted(d for d in dirs if not d.startswith('.') and d != 'data')
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, top).replace(os.sep, '/')
            if '/' not in rel:
                continue
            own = layer_of(os.path.dirname(rel), layers)
            if own < 0:
                problems.append('%s: folder not listed in layers.txt' % rel)
                continue
            with open(full, encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or '/' not in m.group(1):
                        continue
                    target = layer_of(os.path.dirname(m.group(1)), layers)
                    if target > own:
                        problems.append('%s:%d: includes "%s" of %s, which lies above %s' %
                                        (rel, number, m.group(1), layers[target], layers[own]))
    for p in problems:
        print(p)
    if problems:
        print('%d upward include(s) or unlisted folder(s); the order is in layers.txt' % len(problems))
        return 1
    print('include direction: %d layers, no upward include' % len(layers))
    return 0


if __name__ == '__main__':
    sys.exit(main())
