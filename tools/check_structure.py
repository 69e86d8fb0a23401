#!/usr/bin/env python3
"""Checks the rules of ARCHITECTURE.md over the source tree, so that they stay true as code lands:

1. Layers: a folder includes only its own headers and those of the folders its row allows, and a CMake
   target links only targets of its own folder and of those folders (the targets of a row are those
   its folder's CMake files make, and those the table names in it).
2. Vocabulary: the document's keys, the plugin's names and the frame properties are spelled as
   string literals only in project/Schema.h (and held to their spelling in tests/project/SchemaTest.cpp).
3. Tests mirror the sources: every folder of tests/ is named after a source folder (besides the shared
   fixtures of tests/rig and the real-window workflow of tests/e2e), every CMake file opens with a
   comment that says what it is for, and so does every C and C++ source file.

Usage: check_structure.py [SOURCE_DIR]. Prints each violation with the file and line and exits 1 when
there is any.
"""
import pathlib
import re
import subprocess
import sys

# What each folder may include besides itself; keep in step with the table of ARCHITECTURE.md.
BELOW_WORKSPACE = {"diagnostics", "vsabi", "project", "navigation", "video", "analysis", "shell", "resources",
                   "filedialog"}
ALLOWED = {
    "diagnostics": set(),
    "vsabi": set(),
    "resources": set(),
    "project": {"diagnostics"},
    "navigation": {"project"},
    "video": {"diagnostics", "vsabi", "project"},
    "analysis": {"diagnostics", "vsabi", "project"},
    "shell": {"diagnostics", "resources"},
    "filedialog": set(),
    "workspace": BELOW_WORKSPACE,
    "video/pipeline": BELOW_WORKSPACE | {"workspace"},
    "project/commands": BELOW_WORKSPACE | {"workspace"},
    "app": BELOW_WORKSPACE | {"workspace", "video/pipeline", "project/commands"},
    "plugin": {"vsabi", "project"},
    "minicore": {"vsabi"},
}
# Tests and benchmarks sit above everything.
UNCHECKED = {"tests", "bench"}

# The Schema constants whose spelling other programs read and which no other source may spell. Names
# that start with "_" are VapourSynth's own frame properties, which the core spells as well.
VOCABULARY = re.compile(r'constexpr const char\* (k\w+(?:Key|Identifier|Property|Argument)) = "([^_"][^"]*)";')
VOCABULARY_HOMES = {"project/Schema.h", "tests/project/SchemaTest.cpp"}

SOURCE_SUFFIXES = {".c", ".cpp", ".h"}
TEST_FOLDERS_OF_NO_SOURCE = {"rig", "e2e"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(relative, folders):
    """The longest known folder that holds the file, or None."""
    parts = relative.parts
    for depth in range(len(parts) - 1, 0, -1):
        candidate = "/".join(parts[:depth])
        if candidate in folders:
            return candidate
    return None


def tree_files(root):
    """The files git tracks or would track (build folders are ignored), else every file below root."""
    try:
        listed = subprocess.run(["git", "-C", str(root), "ls-files", "--cached", "--others", "--exclude-standard"],
                                check=True, capture_output=True, text=True).stdout.splitlines()
        paths = [root / name for name in listed]
    except (OSError, subprocess.CalledProcessError):
        paths = [path for path in root.rglob("*") if not path.relative_to(root).parts[0].startswith(("build", "."))]
    return sorted(path for path in paths if path.is_file())


def layout_problems(root, files):
    problems = []
    for path in files:
        relative = path.relative_to(root)
        if path.name != "CMakeLists.txt" and path.suffix != ".cmake":
            continue
        with path.open(encoding="utf-8", errors="replace") as cmake:
            if not cmake.readline().startswith("#"):
                problems.append(f"{relative}:1: a CMake file opens with a comment that says what it is for")
        if relative.parts[0] == "tests" and len(relative.parts) > 2:
            subject = pathlib.PurePosixPath(*relative.parts[1:-1])
            if relative.parts[1] not in TEST_FOLDERS_OF_NO_SOURCE and not (root / subject).is_dir():
                problems.append(f"{relative}:1: tests/{subject} has no source folder {subject}/ to mirror")
    return problems


CMAKE_COMMENT = re.compile(r"#[^\n]*")
CMAKE_TARGET = re.compile(r"\badd_(?:library|executable)\s*\(\s*([\w-]+)[\s)]")
CMAKE_LINKS = re.compile(r"\btarget_link_libraries\s*\(([^)]*)\)")
CMAKE_LINK_SCOPES = {"PUBLIC", "PRIVATE", "INTERFACE"}
# The table's rows name their targets as "`folder/` (`target`, `target`, ...)".
TABLE_ROW = re.compile(r"`([\w/]+)/` \(([^)]*)\)")
TABLE_TARGET = re.compile(r"`([\w-]+)`")
# Targets of the top folder that the table does not place carry build settings (warnings) only;
# every target may link them.
TOP_FOLDER = "."


def cmake_files(root, files):
    for path in files:
        if path.name == "CMakeLists.txt" or path.suffix == ".cmake":
            text = CMAKE_COMMENT.sub("", path.read_text(encoding="utf-8", errors="replace"))
            yield path.relative_to(root), text


def target_folders(root, files, folders):
    """Each of our CMake targets with the folder whose row it belongs to."""
    placed = {}
    architecture = root / "ARCHITECTURE.md"
    if architecture.is_file():
        for line in architecture.read_text(encoding="utf-8").splitlines():
            if line.startswith("|"):
                for folder, targets in TABLE_ROW.findall(line):
                    for target in TABLE_TARGET.findall(targets):
                        placed[target] = folder
    owners = {}
    for relative, text in cmake_files(root, files):
        folder = folder_of(relative, folders) or (TOP_FOLDER if len(relative.parts) == 1 else None)
        for target in CMAKE_TARGET.findall(text):
            owners[target] = placed.get(target, folder)
    return owners


def link_problems(root, files, folders):
    """Links that run up the table: a target of a folder links a target of a folder its row does not list."""
    owners = target_folders(root, files, folders)
    problems = []
    for relative, text in cmake_files(root, files):
        for match in CMAKE_LINKS.finditer(text):
            words = match.group(1).split()
            if not words or words[0] not in owners:
                continue
            source = owners[words[0]]
            if source not in ALLOWED or relative.parts[0] in UNCHECKED:
                continue
            number = text.count("\n", 0, match.start()) + 1
            for word in words[1:]:
                if word in CMAKE_LINK_SCOPES:
                    continue
                # A generator expression such as $<LINK_GROUP:RESCAN,a,b> names targets inside it.
                for name in re.findall(r"[\w-]+", word) if word.startswith(("$<", '"$<')) else [word.strip('"')]:
                    target = owners.get(name)
                    if target and target not in (source, TOP_FOLDER) and target not in ALLOWED[source]:
                        problems.append(f"{relative}:{number}: {words[0]} ({source}/) may not link {name} "
                                        f"({target}/ is not below it; see ARCHITECTURE.md)")
    return problems


def without_comments(line):
    return line.split("//", 1)[0]


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    folders = set(ALLOWED)
    schema = (root / "project" / "Schema.h").read_text(encoding="utf-8")
    spellings = {value: name for name, value in VOCABULARY.findall(schema)}
    literal = re.compile("|".join(re.escape(f'"{value}"') for value in spellings))

    files = tree_files(root)
    problems = layout_problems(root, files) + link_problems(root, files, folders)
    for path in (path for path in files if path.suffix in SOURCE_SUFFIXES):
        relative = path.relative_to(root)
        text = path.read_text(encoding="utf-8", errors="replace").splitlines()
        if not text or not text[0].lstrip().startswith(("//", "/*")):
            problems.append(f"{relative}:1: a source file opens with a comment that names its one job")
        folder = folder_of(relative, folders)
        for number, line in enumerate(text, start=1):
            included = INCLUDE.match(line)
            if included and folder and relative.parts[0] not in UNCHECKED:
                target = folder_of(pathlib.PurePosixPath(included.group(1)), folders)
                if target and target != folder and target not in ALLOWED[folder]:
                    problems.append(f"{relative}:{number}: {folder}/ may not include {included.group(1)} "
                                    f"({target}/ is not below it; see ARCHITECTURE.md)")
            if str(relative) not in VOCABULARY_HOMES:
                found = literal.search(without_comments(line))
                if found:
                    problems.append(f"{relative}:{number}: {found.group(0)} is spelled out; use "
                                    f"Schema::{spellings[found.group(0)[1:-1]]}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
