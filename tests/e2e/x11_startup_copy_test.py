"""The start-up copy of the native program: `tryout` started with a folder
"StartUp" beside it copies its files into $XDG_DATA_HOME (or ~/.local/share
when XDG_DATA_HOME is not an absolute path) byte for byte, never replaces a
file already there, leaves no temporary behind, and the window opens and
closes with exit code 0 in every case.

    x11_startup_copy_test.py --work-dir DIR --program build/host/app/tryout
"""

from __future__ import annotations

import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402
from x11_session import NativeSession, run_native  # noqa: E402

FILES = {
    "readme.txt": b"first level\n",
    "settings/colours.ini": b"[colours]\nback=F0F0F0\n",
    "settings/deep/er/still/data.bin": bytes(range(256)) * 40,
    "large.bin": bytes((i * 7919) % 251 for i in range(3 * 1024 * 1024 + 17)),
    "kept.txt": b"the copy beside the program\n",
}
USERS_OWN = b"the user's own version\n"


def tree(folder: Path) -> dict[str, bytes]:
    return {str(p.relative_to(folder)): p.read_bytes() for p in sorted(folder.rglob("*")) if p.is_file()}


def main(run: harness.TestRun, s: NativeSession, args) -> None:
    program = Path(args.program).resolve()
    base = run.out_dir / "copy"
    shutil.rmtree(base, ignore_errors=True)
    # The program in a folder of its own, the StartUp folder beside it.
    install = base / "install"
    install.mkdir(parents=True)
    shutil.copy2(program, install / program.name)
    for name, content in FILES.items():
        (install / "StartUp" / name).parent.mkdir(parents=True, exist_ok=True)
        (install / "StartUp" / name).write_bytes(content)

    def start_and_close(env: dict[str, str]) -> None:
        app = s.launch_native(install / program.name, env_extra=env)
        w = app.window("Form1")
        w.wait_pixel(2, 2, (0xF0, 0xF0, 0xF0))
        w.close()
        run.expect_eq(app.wait(timeout=30), 0, "exit code")

    cases = [
        ("XDG_DATA_HOME set to a temporary folder", lambda d: {"XDG_DATA_HOME": str(d), "HOME": str(base / "home-unused")}, lambda d: d),
        ("XDG_DATA_HOME relative: ~/.local/share", lambda d: {"XDG_DATA_HOME": "relative/data", "HOME": str(d)},
         lambda d: d / ".local" / "share"),
    ]
    for what, env_of, destination_of in cases:
        with run.case(f"{what}: StartUp copied byte for byte, an existing file kept, no temporary left"):
            data = base / what.split(":")[0].replace(" ", "-")
            destination = destination_of(data)
            destination.mkdir(parents=True)
            (destination / "kept.txt").write_bytes(USERS_OWN)
            start_and_close(env_of(data))
            got = tree(destination)
            want = {name: (USERS_OWN if name == "kept.txt" else content) for name, content in FILES.items()}
            run.expect_eq(sorted(got), sorted(want), "the files in the destination")
            for name, content in want.items():
                run.check(got[name] == content, f"{name}: {len(got[name])} bytes, expected {len(content)} as in StartUp")
            run.check(not (base / "home-unused" / ".local" / "share").exists(),
                      "nothing copied under HOME when XDG_DATA_HOME is set")
            run.expect_eq([p.name for p in data.rglob("~startup-copy-*")], [], "temporaries left behind")

            # A second start changes nothing.
            before = {p: p.stat().st_mtime_ns for p in destination.rglob("*")}
            start_and_close(env_of(data))
            run.expect_eq({p: p.stat().st_mtime_ns for p in destination.rglob("*")}, before, "the destination after a second start")

    with run.case("without a StartUp folder nothing is created"):
        shutil.rmtree(install / "StartUp")
        data = base / "no-startup"
        start_and_close({"XDG_DATA_HOME": str(data)})
        run.check(not data.exists(), f"{data} was not created")


if __name__ == "__main__":
    run_native(__doc__, [(main, {})])
