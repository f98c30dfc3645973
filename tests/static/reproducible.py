"""Builds Tryout.exe once more from scratch, in a build folder of another
name, and checks that it has the same bytes as the build under test: no time
stamp, no folder name, nothing else of the moment goes into the program. The
unstripped copy is compared too."""

import argparse
import os
import shutil
import subprocess
import sys


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cmake", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--toolchain", required=True)
    p.add_argument("--build-type", required=True)
    p.add_argument("--host-tools", required=True)
    p.add_argument("--work", required=True, help="a folder for the second build (emptied first)")
    p.add_argument("--built", required=True, help="the folder with the Tryout.exe under test")
    args = p.parse_args()
    tree = os.path.join(args.work, "second-build-tree")
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(tree)
    subprocess.run([args.cmake, "-S", args.source, "-B", tree, "-G", "Ninja",
                    f"-DCMAKE_TOOLCHAIN_FILE={args.toolchain}", f"-DCMAKE_BUILD_TYPE={args.build_type}",
                    f"-DTRYOUT_HOST_TOOLS_DIR={args.host_tools}", "-DTRYOUT_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run([args.cmake, "--build", tree, "--target", "Tryout"], check=True, stdout=subprocess.DEVNULL)
    failures = 0
    for name in ("Tryout.exe", "Tryout.debug.exe"):
        a = open(os.path.join(args.built, name), "rb").read()
        b = open(os.path.join(tree, "app", name), "rb").read()
        if a == b:
            print(f"ok   {name}: both builds give the same {len(a)} bytes")
        else:
            failures += 1
            print(f"FAIL {name}: {len(a)} and {len(b)} bytes, first difference at offset {first_difference(a, b):#x}")
    if not failures:
        shutil.rmtree(args.work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
