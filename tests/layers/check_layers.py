#!/usr/bin/env python3
"""The library's include graph: folders import downward only, and no two
units (a header with its source) include each other, directly or around a
circle. Prints the folder graph; exits 1 on an edge up or a circle."""
import collections
import os
import re
import sys

# Each folder and the folders it may include ("" is the shared units at the
# top of src/client: logging, locks, host calls, stream ends).
ALLOWED = {
    "player": {"rtsp", "render", "rtspmsg", ""},
    "rtsp": {"render", "transport", "rtspmsg", "net", ""},
    "render": {"transport", ""},
    "transport": {"net", ""},
    "mgmt": {"xml", "net", ""},
    "rtspmsg": {""},
    "xml": {""},
    "net": {""},
    "": set(),
}


def read_graph(root):
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            if name.endswith((".h", ".cpp")):
                path = os.path.join(folder, name)
                files[os.path.relpath(path, root)] = path
    includes = collections.defaultdict(set)
    for rel, path in files.items():
        with open(path, encoding="utf-8") as f:
            for target in re.findall(r'^#include "([^"]+)"', f.read(), re.M):
                local = os.path.join(os.path.dirname(rel), target)
                if target in files:
                    includes[rel].add(target)
                elif local in files:
                    includes[rel].add(local)
    return includes


def folder(rel):
    return rel.split("/")[0] if "/" in rel else ""


def circles(includes):
    unit = lambda f: os.path.splitext(f)[0]
    graph = collections.defaultdict(set)
    for a, targets in includes.items():
        for b in targets:
            if unit(a) != unit(b):
                graph[unit(a)].add(unit(b))
    index, low, stack, on, found, counter = {}, {}, [], set(), [], [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in graph[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    for v in list(graph):
        if v not in index:
            visit(v)
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "src/client"
    includes = read_graph(root)
    edges = collections.defaultdict(set)
    bad = []
    for a, targets in sorted(includes.items()):
        for b in sorted(targets):
            fa, fb = folder(a), folder(b)
            if fa == fb:
                continue
            edges[fa].add(fb)
            if fb not in ALLOWED.get(fa, set()):
                bad.append("%s includes %s" % (a, b))
    for f in sorted(edges):
        print("%-10s -> %s" % (f or "(shared)", ", ".join(sorted(t or "(shared)" for t in edges[f]))))
    loops = circles(includes)
    for line in bad:
        print("edge against the layers: " + line)
    for group in loops:
        print("circle of units: " + " -> ".join(group))
    return 1 if bad or loops else 0


if __name__ == "__main__":
    sys.exit(main())
