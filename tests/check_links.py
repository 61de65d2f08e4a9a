#!/usr/bin/env python3
"""A library's PUBLIC links are what its headers include, and no more.

check_links.py SOURCE_DIR LINK_MAP fails (exit 1) when one of the program's
libraries (LINK_MAP: omp_links.txt, written by cmake/LinkMap.cmake at
configure time)
- links a library or Qt module PUBLIC that none of its headers includes;
- has a header that includes one of another library, or a Qt module, that
  its PUBLIC links (with theirs) do not bring;
- shares a header with another library.
Includes are read without comments; the C++ library's headers and those
of other libraries (libmpv, TagLib...) are not looked at.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_layers import strip_comments  # noqa: E402

QUOTED = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)
ANGLED = re.compile(r'^[ \t]*#[ \t]*include[ \t]+<([^>]+)>', re.M)
# The interface target that gives the source root as an include path:
# every library's headers name each other from there.
SOURCE_ROOT = "omp_source_root"


def read_map(path):
    qt, targets, current = None, {}, None
    with open(path) as f:
        for line in f:
            key, _, rest = line.rstrip("\n").partition(" ")
            if key == "qt":
                qt = rest
            elif key == "target":
                name, _, folder = rest.partition(" ")
                current = targets[name] = {"folder": folder}
            else:
                current[key] = [item for item in rest.split(";") if item]
    return qt, targets


def real_name(name):
    return "omp_" + name[len("omp::"):] if name.startswith("omp::") else name


def qt_module(header, qt):
    first = header.split("/")[0]
    if first.startswith("Qt") and os.path.isdir(os.path.join(qt, first)):
        return "Qt6::" + first[2:]
    for module in sorted(os.listdir(qt)):
        if os.path.isfile(os.path.join(qt, module, header)):
            return "Qt6::" + module[2:]
    return None


def main():
    root, link_map = sys.argv[1], sys.argv[2]
    qt, targets = read_map(link_map)
    faults = []
    owner = {}  # header: its library
    library_of = {}  # any source: its library
    headers = {}
    for name, target in sorted(targets.items()):
        headers[name] = []
        for source in target.get("sources", []):
            full = source if os.path.isabs(source) else os.path.join(root, target["folder"],
                                                                    source)
            rel = os.path.relpath(full, root)
            library_of.setdefault(rel, name)
            if not rel.endswith(".h") or rel.startswith(".."):
                continue
            if rel in owner:
                faults.append(f"{rel}: a header of both {owner[rel]} and {name}")
            owner[rel] = name
            headers[name].append(rel)

    # Generated code (Qt's resources) names its links by generator expressions.
    public = {name: {real_name(link) for link in target.get("public", []) if "$<" not in link}
              for name, target in targets.items()}

    def brought(name, seen=None):
        seen = set() if seen is None else seen
        for link in public.get(name, ()):
            if link not in seen:
                seen.add(link)
                brought(link, seen)
        return seen

    # A library's public headers are those that code outside it includes:
    # another library, a test, a benchmark.
    included_from_outside = {}
    for folder, _, names in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        if rel_folder.split(os.sep)[0].startswith((".", "build")):
            continue
        for file_name in names:
            if not file_name.endswith((".h", ".cpp", ".c")):
                continue
            path = os.path.normpath(os.path.join(rel_folder, file_name))
            with open(os.path.join(root, path), errors="replace") as f:
                code = strip_comments(f.read())
            for included in QUOTED.findall(code):
                for candidate in (os.path.normpath(os.path.join(rel_folder, included)),
                                  os.path.normpath(included)):
                    if candidate in owner:
                        if library_of.get(path) != owner[candidate]:
                            included_from_outside.setdefault(candidate, path)
                        break

    for name in sorted(targets):
        # Libraries without headers (Qt's compiled resources) are left out.
        if not name.startswith("omp_") or not headers.get(name):
            continue
        needed = {}
        for header in headers[name]:
            if header not in included_from_outside:
                continue
            with open(os.path.join(root, header), errors="replace") as f:
                code = strip_comments(f.read())
            for included in QUOTED.findall(code):
                for candidate in (os.path.normpath(os.path.join(os.path.dirname(header), included)),
                                  os.path.normpath(included)):
                    if candidate in owner:
                        if owner[candidate] != name:
                            needed.setdefault(owner[candidate], (header, candidate))
                        break
            for included in ANGLED.findall(code):
                module = qt_module(included, qt)
                if module:
                    needed.setdefault(module, (header, included))
        reach = brought(name)
        for link in sorted(public[name] - set(needed) - {SOURCE_ROOT}):
            faults.append(f"{name} links {link} PUBLIC, but none of its headers includes it")
        for link, (header, included) in sorted(needed.items()):
            if link not in reach:
                faults.append(f"{header} includes {included}, but {name} does not link {link} "
                              f"PUBLIC (for {included_from_outside[header]})")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
