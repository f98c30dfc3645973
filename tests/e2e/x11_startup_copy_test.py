"""The start-up copy of the native program: `tryout` started with a folder
"StartUp" beside it copies its files into $XDG_DATA_HOME (or ~/.local/share
when XDG_DATA_HOME is not an absolute path) byte for byte, never replaces a
file already there, leaves no temporary behind, and the window opens and
closes with exit code 0 in every case. Whatever it skips, and a start without
any usable font, leaves one line on standard error that says why.

    x11_startup_copy_test.py --work-dir DIR --program build/host/app/tryout
"""

from __future__ import annotations

import os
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

    def start_and_close(env: dict[str, str]) -> list[str]:
        """Starts and closes the program; its lines that begin "Tryout:"."""
        app = s.launch_native(install / program.name, env_extra=env)
        w = app.window("Form1")
        w.wait_pixel(2, 2, (0xF0, 0xF0, 0xF0))
        w.close()
        run.expect_eq(app.wait(timeout=30), 0, "exit code")
        return [line for line in app.output().splitlines() if line.startswith("Tryout:")]

    cases = [
        ("XDG_DATA_HOME set to a temporary folder", lambda d: {"XDG_DATA_HOME": str(d), "HOME": str(base / "home-unused")}, lambda d: d,
         lambda d: []),
        ("XDG_DATA_HOME relative: ~/.local/share", lambda d: {"XDG_DATA_HOME": "relative/data", "HOME": str(d)},
         lambda d: d / ".local" / "share",
         lambda d: [f'Tryout: XDG_DATA_HOME "relative/data" is not an absolute path and is ignored; the StartUp folder '
                    f'goes to "{d}/.local/share"']),
    ]
    for what, env_of, destination_of, said_of in cases:
        with run.case(f"{what}: StartUp copied byte for byte, an existing file kept, no temporary left"):
            data = base / what.split(":")[0].replace(" ", "-")
            destination = destination_of(data)
            destination.mkdir(parents=True)
            (destination / "kept.txt").write_bytes(USERS_OWN)
            run.expect_eq(start_and_close(env_of(data)), said_of(data), "what the program said")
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

    with run.case("no data folder at all: nothing copied, one line says why"):
        said = start_and_close({"XDG_DATA_HOME": "", "HOME": ""})
        run.expect_eq(said, ["Tryout: nothing was copied from the StartUp folder: there is no data folder "
                             "(XDG_DATA_HOME is not set to an absolute path and HOME is not set)"], "what the program said")

    with run.case("a data folder that cannot be made: nothing copied, one line names it and the system's reason"):
        blocker = base / "a-file"
        blocker.write_bytes(b"not a folder")
        said = start_and_close({"XDG_DATA_HOME": str(blocker / "data")})
        run.expect_eq(said, [f'Tryout: nothing was copied from the StartUp folder "{install}/StartUp": '
                             f'"{blocker}/data" could not be created (Not a directory)'], "what the program said")

    with run.case("a StartUp entry in the way of a folder: the rest is copied, one line names the first skip"):
        data = base / "in-the-way"
        (data / "settings").mkdir(parents=True)
        (data / "settings" / "deep").write_bytes(b"a file where StartUp has a folder")
        said = start_and_close({"XDG_DATA_HOME": str(data)})
        run.expect_eq(said, ['Tryout: the StartUp folder was copied in part: 1 folder skipped; the first: '
                             f'"{data}/settings/deep" could not be created (File exists)'], "what the program said")
        run.check((data / "large.bin").read_bytes() == FILES["large.bin"], "large.bin copied all the same")

    if os.geteuid() != 0:
        with run.case("an unreadable StartUp file: the rest is copied, one line names it"):
            data = base / "unreadable"
            locked = install / "StartUp" / "readme.txt"
            locked.chmod(0)
            try:
                said = start_and_close({"XDG_DATA_HOME": str(data)})
            finally:
                locked.chmod(0o644)
            run.expect_eq(said, ['Tryout: the StartUp folder was copied in part: 1 file skipped; the first: '
                                 f'"{locked}" could not be read (Permission denied)'], "what the program said")
    else:
        print("(an unreadable StartUp file is not tried: the test runs as root, which reads every file)")

    with run.case("without any usable font the window shows without text and one line says why"):
        conf = base / "no-fonts.conf"
        conf.write_text('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                        f"<fontconfig><cachedir>{base / 'no-fonts-cache'}</cachedir></fontconfig>\n")
        said = start_and_close({"XDG_DATA_HOME": str(base / "no-fonts-data"), "FONTCONFIG_FILE": str(conf)})
        run.expect_eq(said, ["Tryout: no usable font: the font configuration offers no font file that opens; "
                             "text is not shown"], "what the program said")

    with run.case("without a StartUp folder nothing is created and nothing is said"):
        shutil.rmtree(install / "StartUp")
        data = base / "no-startup"
        run.expect_eq(start_and_close({"XDG_DATA_HOME": str(data)}), [], "what the program said")
        run.check(not data.exists(), f"{data} was not created")


if __name__ == "__main__":
    run_native(__doc__, [(main, {})])
