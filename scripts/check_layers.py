#!/usr/bin/env python3
"""Checks the folder rules of the source tree.

Every code folder (a folder holding .h or .cpp files, outside tests/) has a README.md with a
paragraph starting "May use:" that names the folders its code may include, written with a trailing
slash ("engine/", "platform/", "content/", "engine/ui/"), up to its first full stop. Seen from outside the engine, "engine/"
means every engine folder; inside the engine it means the engine's core (the files directly in
engine/). The check fails when
  - a file includes a header of a folder that its folder's "May use:" line does not name,
  - the "May use:" lines form a circle,
  - a file of the folder is not named in its README, or the README names a file that is not there.
Prints one line per fault and exits 1 if there is any.

  check_layers.py [ROOT]                the check
  check_layers.py --deps ROOT FOLDER    the folders FOLDER may use, one a line (for the build)
"""
import re
import sys
from pathlib import Path

SKIP = {"tests", "build", "build-sanitize", "demo", ".git", "node_modules"}
SOURCE_SUFFIXES = {".h", ".cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
FOLDER_TOKEN = re.compile(r"(?<![\w/.])([a-z][a-z0-9_]*(?:/[a-z][a-z0-9_]*)*)/(?![\w])")
FILE_MENTION = re.compile(r"(?<![\w/.])([A-Za-z_][A-Za-z0-9_]*)\.(h|cpp)((?:/\.(?:h|cpp))*)\b")


def code_folders(root):
    folders = {}
    for path in sorted(root.rglob("*")):
        if not path.is_file() or path.suffix not in SOURCE_SUFFIXES:
            continue
        rel = path.relative_to(root)
        if rel.parts[0] in SKIP or rel.parts[0].startswith("build"):
            continue
        folders.setdefault(rel.parent.as_posix(), []).append(path)
    return folders


def is_engine(folder):
    return folder == "engine" or folder.startswith("engine/")


def may_use_sentence(readme_text):
    """The "May use:" paragraph up to its first full stop; what follows is prose ("Used by ...")."""
    lines = readme_text.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("May use:"):
            paragraph = [line[len("May use:"):]]
            for more in lines[i + 1:]:
                if not more.strip():
                    break
                paragraph.append(more)
            return re.split(r"\.(?:\s|$)", " ".join(paragraph), maxsplit=1)[0]
    return None


def allowed_folders(folder, readme_text, all_folders, faults):
    listed = may_use_sentence(readme_text)
    if listed is None:
        faults.append(f"{folder}/README.md: no 'May use:' line")
        return set()
    allowed = set()
    for token in FOLDER_TOKEN.findall(listed):
        if token == "engine" and not is_engine(folder):
            allowed |= {f for f in all_folders if is_engine(f)}
        elif token in all_folders:
            allowed.add(token)
    return allowed


def find_circle(graph):
    state = {}

    def visit(node, trail):
        state[node] = "open"
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                return trail[trail.index(nxt):] + [nxt] if nxt in trail else [node, nxt]
            if nxt not in state:
                found = visit(nxt, trail + [nxt])
                if found:
                    return found
        state[node] = "done"
        return None

    for start in sorted(graph):
        if start not in state:
            found = visit(start, [start])
            if found:
                return found
    return None


def check(root):
    faults = []
    folders = code_folders(root)
    graph = {}
    for folder, files in folders.items():
        readme = root / folder / "README.md"
        if not readme.exists():
            faults.append(f"{folder}/: no README.md")
            continue
        text = readme.read_text(encoding="utf-8")
        allowed = allowed_folders(folder, text, folders, faults)
        graph[folder] = allowed - {folder}
        for path in files:
            for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
                target_folder = Path(target).parent.as_posix()
                if target_folder in (".", folder) or target_folder not in folders:
                    continue
                if target_folder not in allowed:
                    faults.append(f"{path.relative_to(root)}: includes {target}, but {folder}/README.md "
                                  f"does not allow {target_folder}/")
        named = set()
        for stem, ext, more in FILE_MENTION.findall(text):
            named.add(f"{stem}.{ext}")
            for extra in re.findall(r"\.(h|cpp)", more):
                named.add(f"{stem}.{extra}")
        present = {p.name for p in files}
        for name in sorted(present - named):
            faults.append(f"{folder}/{name}: not named in {folder}/README.md")
        for name in sorted(named - present):
            faults.append(f"{folder}/README.md: names {name}, which is not in {folder}/")
    circle = find_circle(graph)
    if circle:
        faults.append("folders allow each other in a circle: " + " -> ".join(circle))
    return faults


def main():
    args = sys.argv[1:]
    if len(args) == 3 and args[0] == "--deps":
        # For the build: the folders that FOLDER may use, one a line.
        root, folder = Path(args[1]), args[2]
        folders = code_folders(root)
        text = (root / folder / "README.md").read_text(encoding="utf-8")
        for used in sorted(allowed_folders(folder, text, folders, []) - {folder}):
            print(used)
        return 0
    root = Path(args[0] if args else Path(__file__).resolve().parent.parent)
    faults = check(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
