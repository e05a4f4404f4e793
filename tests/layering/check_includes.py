#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

Each folder belongs to one layer; the table below says which project folders its files may include
(quoted includes, named from the repository root) and which system headers it must not include
(angle includes). The most specific folder wins. Usage: check_includes.py REPO_ROOT
"""

import pathlib
import re
import sys

BASE = ["base/"]
GLIB = ["base/glib/", "base/scoped_fd.h"]
FRAMEWORK_CORE = ["framework/acl/", "framework/assets/", "framework/context/", "framework/ipc/",
                  "framework/pattern/", "framework/runtime/", "framework/url/", "framework/window/"]
SETTINGS = ["orvel/settings.h"]  # the generated build settings
SIGNIN = ["shared-signin/src/"]
CONFIG = ["config/"]
SHELL_CORE = ["src/main/core/", "src/signin/core/"]
# Headers of the GUI, the web engine, the credential store and the HTTP client, and GLib itself.
GUI_AND_SERVICES = ["gtk/", "gdk/", "gdk-pixbuf/", "webkit2/", "webkit/", "jsc/", "libsoup/",
                    "libsecret/", "curl/", "X11/", "cairo", "pango/"]
GLIB_HEADERS = ["glib.h", "glib/", "glib-object.h", "gobject/", "gio/", "glib-unix.h"]

# folder: (project folders it may include, system headers it must not include)
LAYERS = {
    "base/": (BASE, GUI_AND_SERVICES + GLIB_HEADERS),
    "base/glib/": (BASE, GUI_AND_SERVICES),
    "framework/": (BASE + FRAMEWORK_CORE, GUI_AND_SERVICES + GLIB_HEADERS),
    "framework/gtk/": (BASE + GLIB + FRAMEWORK_CORE + ["framework/gtk/"], []),
    "shared-signin/src/": (BASE + GLIB + SIGNIN + SETTINGS,
                           ["gtk/", "gdk/", "webkit2/", "webkit/", "jsc/", "X11/"]),
    "config/": (BASE + FRAMEWORK_CORE + CONFIG + SETTINGS, GUI_AND_SERVICES + GLIB_HEADERS),
    # Programs run at build time to make config's generated sources; not part of any library.
    "config/tools/": (BASE + CONFIG, []),
    "src/main/core/": (BASE + FRAMEWORK_CORE + SIGNIN + CONFIG + SETTINGS + SHELL_CORE,
                       GUI_AND_SERVICES + GLIB_HEADERS),
    "src/signin/core/": (BASE + FRAMEWORK_CORE + SIGNIN + CONFIG + SETTINGS + SHELL_CORE,
                         GUI_AND_SERVICES + GLIB_HEADERS),
    "src/main/": (BASE + GLIB + FRAMEWORK_CORE + ["framework/gtk/"] + SIGNIN + CONFIG + SETTINGS
                  + ["src/"], []),
    "src/signin/": (BASE + GLIB + FRAMEWORK_CORE + ["framework/gtk/"] + SIGNIN + CONFIG + SETTINGS
                    + ["src/"], []),
}
SOURCE_SUFFIXES = {".h", ".cc", ".cpp", ".hpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(relative):
    matches = [folder for folder in LAYERS if relative.startswith(folder)]
    return max(matches, key=len) if matches else None


def violations(root):
    found = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        relative = path.relative_to(root).as_posix()
        if relative.startswith("build"):
            continue  # build trees inside the checkout
        folder = layer_of(relative)
        if folder is None:
            continue  # tests, bench, tools: everything is theirs to use
        allowed, forbidden = LAYERS[folder]
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, header = match.groups()
            if kind == '"':
                bad = not any(header == p or (p.endswith("/") and header.startswith(p))
                              for p in allowed)
            else:
                bad = any(header == p or header.startswith(p) for p in forbidden)
            if bad:
                closing = '"' if kind == '"' else ">"
                found.append(f"{relative}:{number}: {folder} may not include {kind}{header}{closing}")
    return found


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 64
    found = violations(pathlib.Path(argv[1]).resolve())
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) reach a layer above their own", file=sys.stderr)
        return 1
    print("every include stays within its layer or below")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
