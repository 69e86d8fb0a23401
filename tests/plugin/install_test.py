#!/usr/bin/env python3
"""The install rules, run as the README writes it: `cmake --install build --prefix ~/.local` with HOME
in a temporary folder, against a fake vapoursynth.pc found through PKG_CONFIG_PATH, one that names a
folder that does not exist, none at all, and a fresh build tree configured with the
FIELDLOOM_VS_PLUGIN_DIR cache variable. The first install also puts the desktop's files under the
prefix: the menu entry (checked with desktop-file-validate), the icons and the MIME type of a
project file, which the install registers in the prefix's MIME database."""
import argparse
import configparser
import os
import re
import shlex
import subprocess
import sys
import tempfile

PLUGIN = "libfieldloom_ivtc.so"
failures = []
passes = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    (passes if condition else failures).append(what)


def readme_install_command(source):
    """The `cmake --install` step of the README's "Install on your VapourSynth" command line."""
    with open(os.path.join(source, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    section = text.split("## Install on your VapourSynth", 1)[1]
    line = next(l for l in section.splitlines() if l.startswith("cmake -S . -B build"))
    return next(step.strip() for step in line.split("&&") if step.strip().startswith("cmake --install"))


def fake_pc(folder, libdir):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "vapoursynth.pc"), "w", encoding="utf-8") as pc:
        pc.write(f"prefix={os.path.dirname(libdir)}\nlibdir={libdir}\nincludedir=${{prefix}}/include\n\n"
                 "Name: vapoursynth\nDescription: A frameserver for the 21st century\nVersion: 65\n"
                 "Libs: -L${libdir} -lvapoursynth\nCflags: -I${includedir}/vapoursynth\n")


ICON_SIZES = [16, 32, 48, 64, 128, 256]


def png_size(path):
    """Width and height from a PNG's header chunk (big-endian, bytes 16 to 23), or None."""
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as image:
        header = image.read(24)
    if header[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


def check_desktop_files(prefix):
    """The menu entry, the icon and the project's MIME type as the install leaves them under prefix."""
    share = os.path.join(prefix, "share")
    entry_path = os.path.join(share, "applications", "fieldloom.desktop")
    check(os.path.isfile(entry_path), "the menu entry is installed")
    if not os.path.isfile(entry_path):
        return
    done = subprocess.run(["desktop-file-validate", entry_path], capture_output=True, text=True)
    check(done.returncode == 0 and not done.stdout.strip(),
          "desktop-file-validate accepts the entry: " + done.stdout + done.stderr)
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(entry_path, encoding="utf-8")
    entry = parser["Desktop Entry"]
    binary = os.path.join(prefix, "bin", "fieldloom")
    check(entry.get("Exec") == binary + " %f", "the entry starts the installed program with the file: " +
          entry.get("Exec", ""))
    check(os.access(binary, os.X_OK), "the program the entry starts is installed")
    check("application/x-fieldloom-project" in entry.get("MimeType", "").split(";"),
          "the entry opens project files")
    check({"AudioVideo", "Video"} <= set(entry.get("Categories", "").split(";")), "the entry is in the video menu")
    icons = os.path.join(share, "icons", "hicolor")
    check(entry.get("Icon") == "fieldloom" and os.path.isfile(os.path.join(icons, "scalable", "apps", "fieldloom.svg")),
          "the entry's icon is installed as a scalable icon")
    for size in ICON_SIZES:
        size_seen = png_size(os.path.join(icons, f"{size}x{size}", "apps", "fieldloom.png"))
        check(size_seen == (size, size), f"the {size} x {size} icon is a PNG of that size: {size_seen}")
    check(os.path.isfile(os.path.join(share, "mime", "packages", "fieldloom.xml")), "the MIME package is installed")
    globs = os.path.join(share, "mime", "globs2")
    text = open(globs, encoding="utf-8").read() if os.path.isfile(globs) else ""
    check(re.search(r"^\d+:application/x-fieldloom-project:\*\.ivtc$", text, re.M) is not None,
          "the prefix's MIME database knows *.ivtc as a project file")


def run(command, env, cwd):
    done = subprocess.run(command, shell=True, env=env, cwd=cwd, capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def environment(home, **changes):
    env = {k: v for k, v in os.environ.items() if not k.startswith("PKG_CONFIG")}
    env["HOME"] = home
    env.update(changes)
    return env


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--generator", required=True)
    args = parser.parse_args()

    install = readme_install_command(args.source)
    check(install == "cmake --install build --prefix ~/.local", "the README installs with: " + install)
    # The README's step, on this build tree: `build` is the tree the README's line configures.
    install = install.replace(" build ", " " + shlex.quote(os.path.abspath(args.build)) + " ")

    with tempfile.TemporaryDirectory(prefix="fieldloom-install-") as scratch:
        home = os.path.join(scratch, "home")
        own_folder = os.path.join(home, ".local", "lib", "vapoursynth")
        os.makedirs(home)

        # VapourSynth under a prefix of its own, found by pkg-config: its plugin folder.
        vs_libdir = os.path.join(scratch, "vs", "lib")
        os.makedirs(vs_libdir)
        fake_pc(os.path.join(scratch, "pc"), vs_libdir)
        code, printed = run(install, environment(home, PKG_CONFIG_PATH=os.path.join(scratch, "pc")), scratch)
        check(code == 0, "install with vapoursynth.pc succeeds: " + printed)
        check(os.path.isfile(os.path.join(vs_libdir, "vapoursynth", PLUGIN)), "the plugin is in <libdir>/vapoursynth")
        check(not os.path.exists(os.path.join(own_folder, PLUGIN)), "and not under the prefix")
        check("UserPluginDir" not in printed, "no vapoursynth.conf line is needed")
        check_desktop_files(os.path.join(home, ".local"))

        # No VapourSynth for pkg-config: under the prefix, with the line for vapoursynth.conf.
        empty = os.path.join(scratch, "no-pc")
        os.makedirs(empty)
        for what, env in [("without vapoursynth.pc", environment(home, PKG_CONFIG_LIBDIR=empty)),
                          ("with a vapoursynth.pc that points nowhere",
                           environment(home, PKG_CONFIG_PATH=os.path.join(scratch, "pc-nowhere")))]:
            if os.path.exists(os.path.join(own_folder, PLUGIN)):
                os.remove(os.path.join(own_folder, PLUGIN))
            if "nowhere" in what:
                fake_pc(os.path.join(scratch, "pc-nowhere"), os.path.join(scratch, "gone", "lib"))
            code, printed = run(install, env, scratch)
            check(code == 0, f"install {what} succeeds: {printed}")
            check(os.path.isfile(os.path.join(own_folder, PLUGIN)), f"{what}: the plugin is in <prefix>/lib/vapoursynth")
            check(re.search(r"^UserPluginDir=" + re.escape(own_folder) + "$", printed, re.M) is not None,
                  f"{what}: the install prints the vapoursynth.conf line: {printed}")
            if "nowhere" in what:
                check(os.path.join(scratch, "gone", "lib") + ", which does not exist" in printed,
                      "the folder that does not exist is named")

        # The cache variable wins over pkg-config, in a tree configured with it.
        tree = os.path.join(scratch, "tree")
        chosen = os.path.join(scratch, "chosen plugins")
        configure = ["cmake", "-S", args.source, "-B", tree, "-G", args.generator, "-DFIELDLOOM_BUILD_TESTS=OFF",
                     "-DFIELDLOOM_BUILD_BENCHMARKS=OFF", "-DFIELDLOOM_VS_PLUGIN_DIR=" + chosen]
        env = environment(home, PKG_CONFIG_PATH=os.path.join(scratch, "pc"))
        for step in [configure, ["cmake", "--build", tree, "--target", "fieldloom_ivtc"],
                     ["cmake", "--install", tree, "--component", "vapoursynth_plugin", "--prefix", home + "/.local"]]:
            done = subprocess.run(step, env=env, capture_output=True, text=True)
            check(done.returncode == 0, " ".join(step[:3]) + " ... succeeds" +
                  ("" if done.returncode == 0 else ": " + done.stdout + done.stderr))
        check(os.path.isfile(os.path.join(chosen, PLUGIN)), "FIELDLOOM_VS_PLUGIN_DIR: the plugin is in the chosen folder")

    print(f"{len(passes)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
