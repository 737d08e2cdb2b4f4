#!/usr/bin/env python3
"""Writes resources/ACKNOWLEDGEMENTS.txt, the open-source notices the board shows, from the
Debian packages installed on this machine: each component's /usr/share/doc/<package>/copyright
file, the common licence texts it refers to and, for the VST3 SDK, the SDK's own licence file.

The components and their order come from QUORVANE_NOTICE_COMPONENTS in cmake/QuorvanePlugin.cmake;
every name there needs a row in COMPONENTS below. The output depends only on the installed
packages, so running it again on the same machine gives the same bytes. The text is committed;
the build embeds it and never runs this script.

usage: tools/make-acknowledgements.py [OUTPUT]   (default: resources/ACKNOWLEDGEMENTS.txt)
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
RULE = "=" * 78
OPENING = ("Tovrel's Quorvane pedalboard and its Galdris amp-capture pedal use the open-source "
           "software listed below.")
JUCE_MODULES = "/usr/share/juce/modules"
VST3_LICENCE = JUCE_MODULES + "/juce_audio_processors/format_types/VST3_SDK/LICENSE.txt"
VST3_TYPES = JUCE_MODULES + "/juce_audio_processors/format_types/VST3_SDK/pluginterfaces/vst/vsttypes.h"
IJG_NOTICE = "This software is based in part on the work of the Independent JPEG Group."

# name -> (packages whose copyright files hold the notices, upstream when the file names none)
COMPONENTS = {
    "JUCE": (["juce-modules-source"], None),
    "VST3 SDK (in JUCE's modules)": (["juce-modules-source"], "https://github.com/steinbergmedia/vst3sdk"),
    "Eigen": (["libeigen3-dev"], None),
    "nlohmann/json": (["nlohmann-json3-dev"], None),
    "FFTW (single precision)": (["libfftw3-single3"], None),
    "libcurl": (["libcurl3-gnutls"], None),
    "libpng": (["libpng16-16"], None),
    "libjpeg-turbo": (["libjpeg62-turbo"], None),
    "zlib": (["zlib1g"], None),
    "FreeType": (["libfreetype6"], None),
    "Fontconfig": (["libfontconfig1"], "https://www.freedesktop.org/wiki/Software/fontconfig/"),
    "ALSA library": (["libasound2"], None),
    "X11 client libraries": (["libx11-6", "libxext6", "libxinerama1", "libxrandr2", "libxcursor1"],
                             "https://www.x.org/releases/individual/lib/"),
}


def cmake_components():
    text = read(os.path.join(ROOT, "cmake", "QuorvanePlugin.cmake"))
    match = re.search(r"set\(QUORVANE_NOTICE_COMPONENTS\s+(.*?)\)\n", text, re.S)
    if not match:
        sys.exit("QUORVANE_NOTICE_COMPONENTS not found in cmake/QuorvanePlugin.cmake")
    return re.findall(r'"([^"]+)"', match.group(1))


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("latin-1")
    return "\n".join(line.rstrip() for line in text.replace("\r\n", "\n").replace("\r", "\n").split("\n")).strip("\n")


def version(package):
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True)
    if out.returncode != 0 or not out.stdout:
        sys.exit(f"package {package} is not installed")
    return out.stdout.strip()


def copyright_file(package):
    return read(f"/usr/share/doc/{package}/copyright")


def header_field(text, field):
    for line in text.split("\n"):
        if line == "":
            break
        if line.startswith(field + ":"):
            return line[len(field) + 1:].strip()
    return None


def copyright_lines(text, only_files=None):
    """The Copyright fields of a machine-readable file (optionally of the stanzas whose Files
    match), else every line that states a copyright."""
    lines = []
    if text.startswith("Format:"):
        for stanza in re.split(r"\n\s*\n", text):
            files = re.search(r"^Files:(.*(?:\n[ \t].*)*)", stanza, re.M)
            if only_files and (not files or only_files not in files.group(1)):
                continue
            field = re.search(r"^Copyright:(.*(?:\n[ \t].*)*)", stanza, re.M)
            if not field:
                continue
            for value in field.group(1).split("\n"):
                value = value.strip()
                if value and value.lower() not in (".", "n/a", "none"):
                    lines.append(value)
    else:
        for line in text.split("\n"):
            if re.search(r"copyright\s*(\(c\)|©|\d)", line, re.I):
                lines.append(line.strip())
    out = []
    for line in lines:
        if not re.match(r"(copyright|\(c\)|©)", line, re.I):
            line = "Copyright " + line
        if line not in out:
            out.append(line)
    return out


def referenced_licences(text):
    names = sorted(set(n.rstrip(".") for n in re.findall(r"/usr/share/common-licenses/([A-Za-z0-9.+-]+)", text)))
    return [n for n in names if os.path.isfile("/usr/share/common-licenses/" + n)]


def section(name, packages, upstream):
    texts = [copyright_file(p) for p in packages]
    versions = [version(p) for p in packages]
    source = upstream or header_field(texts[0], "Source") or ""
    lines = [RULE, name]
    pkg_list = ", ".join(packages)
    lines.append(f"Source: {source} (Debian package{'s' if len(packages) > 1 else ''} {pkg_list})")

    if name.startswith("VST3 SDK"):
        licence = read(VST3_LICENCE)
        lines += copyright_lines(texts[0], only_files="VST3_SDK")
        sdk = re.search(r'kVstVersionString\s+"([^"]+)"', read(VST3_TYPES))
        lines.append(f"Version: {sdk.group(1) if sdk else 'VST 3'}, in juce-modules-source {versions[0]}")
        lines += ["", "Licence (" + VST3_LICENCE + "):", "", licence]
        return lines

    for text in texts:
        lines += [l for l in copyright_lines(text) if l not in lines]
    if len(packages) == 1:
        lines.append(f"Version: {versions[0]}")
    else:
        lines.append("Version: " + ", ".join(f"{p} {v}" for p, v in zip(packages, versions)))
    if name == "libjpeg-turbo":
        lines.append(IJG_NOTICE)
    for package, text in zip(packages, texts):
        lines += ["", f"Licence (/usr/share/doc/{package}/copyright):", "", text]
    common = []
    for text in texts:
        common += [n for n in referenced_licences(text) if n not in common]
    for licence in common:
        lines += ["", f"Licence text (/usr/share/common-licenses/{licence}):", "", read("/usr/share/common-licenses/" + licence)]
    return lines


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "resources", "ACKNOWLEDGEMENTS.txt")
    names = cmake_components()
    missing = [n for n in names if n not in COMPONENTS]
    if missing:
        sys.exit("no packages listed for: " + ", ".join(missing))
    lines = [OPENING, ""]
    for name in names:
        packages, upstream = COMPONENTS[name]
        body = section(name, packages, upstream)
        # A rule inside a licence text would read as the start of another section.
        body = [body[0]] + [(" " + l if l == RULE else l) for l in body[1:]]
        lines += body + [""]
    lines.append(RULE)
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
