"""The start-up copy of the real Tryout.exe: the folder "StartUp" beside the
program is merged into the roaming application-data folder of the Wine
prefix, never replacing a file, and the window opens in every case. What
it skips it tells in one line of debugger output (Wine's warn+seh channel
shows it)."""

import getpass
import hashlib
import os
import shutil

import harness

BACKGROUND = (0xF0, 0xF0, 0xF0)

FILES = {
    "StartUp/readme.txt": b"first level\r\n",
    "StartUp/settings/colours.ini": b"[colours]\nback=F0F0F0\n",
    "StartUp/settings/deep/er/still/data.bin": bytes(range(256)) * 40,
    "StartUp/kept.txt": b"the copy beside the program\n",
}


def roaming(s):
    return s.prefix / "drive_c" / "users" / getpass.getuser() / "AppData" / "Roaming"


def snapshot(folder):
    """Every file and folder below `folder`: relative path -> (kind, size, mtime, sha256)."""
    result = {}
    for root, dirs, files in os.walk(folder):
        for d in dirs:
            p = os.path.join(root, d)
            result[os.path.relpath(p, folder)] = ("dir", os.stat(p).st_mtime_ns)
        for f in files:
            p = os.path.join(root, f)
            st = os.stat(p)
            with open(p, "rb") as fh:
                digest = hashlib.sha256(fh.read()).hexdigest()
            result[os.path.relpath(p, folder)] = ("file", st.st_size, st.st_mtime_ns, digest)
    return result


def start_and_close(run, s, files):
    """Starts and closes the program; its debugger-output lines that begin "Tryout:"."""
    app = s.launch(run.exe("program"), files=files, env={"WINEDEBUG": "-all,warn+seh"})
    w = app.window("Form1")
    w.wait_pixel(2, 2, BACKGROUND)
    w.close()
    run.expect_eq(app.wait(timeout=30), 0, "exit code")
    # 0024:warn:seh:OutputDebugStringA "Tryout: ...\n". Wine 10 also logs the
    # wide call, 0024:warn:seh:OutputDebugStringW L"Tryout: ...\n", which it
    # passes on to the narrow one: one line said, two logged. The wide lines
    # count where there are any.
    said: dict[str, list[str]] = {"W": [], "A": []}
    for line in app.output().splitlines():
        for kind in ("W", "A"):
            if f":OutputDebugString{kind} " in line and '"Tryout:' in line:
                said[kind].append(line.split('"', 1)[1].rsplit("\\n\"", 1)[0].replace('\\"', '"').replace("\\\\", "\\"))
    return said["W"] or said["A"]


def main(run, s):
    data = roaming(s)
    ours = [data / "readme.txt", data / "settings", data / "kept.txt"]

    def clean():
        for p in ours:
            if p.is_dir():
                shutil.rmtree(p)
            elif p.exists():
                p.unlink()

    with run.case("without a StartUp folder nothing in the roaming folder changes"):
        clean()
        before = snapshot(data)
        run.expect_eq(start_and_close(run, s, files={}), [], "what the program said")
        run.expect_eq(snapshot(data), before, "roaming application data")

    with run.case("a nested StartUp folder is copied byte for byte; a file already there is kept"):
        clean()
        (data / "kept.txt").write_bytes(b"the user's own version\n")
        run.expect_eq(start_and_close(run, s, files=FILES), [], "what the program said")
        for name, content in FILES.items():
            target = data / name[len("StartUp/"):]
            if name.endswith("kept.txt"):
                run.expect_eq(target.read_bytes(), b"the user's own version\n", "an existing file is never replaced")
            else:
                run.check(target.is_file(), f"{target} was copied")
                run.expect_eq(target.read_bytes(), content, f"bytes of {target.name}")
        leftovers = [p for p in data.rglob("~startup-copy-*")]
        run.expect_eq(leftovers, [], "no temporary files left behind")
        clean()

    with run.case("a file where StartUp has a folder: the rest is copied, one line names the first skip"):
        clean()
        (data / "settings").write_bytes(b"a file where StartUp has a folder")
        said = start_and_close(run, s, files=FILES)
        # The system's words in brackets are Wine's text for ERROR_ALREADY_EXISTS.
        expected = ('Tryout: the StartUp folder was copied in part: 1 folder skipped; the first: '
                    r'"C:\users\%s\AppData\Roaming\settings" could not be created (' % getpass.getuser())
        run.check(len(said) == 1 and said[0].startswith(expected) and said[0].endswith(")") and
                  len(said[0]) > len(expected) + 1, f"one line {expected}...), said: {said}")
        run.expect_eq((data / "readme.txt").read_bytes(), FILES["StartUp/readme.txt"], "readme.txt copied all the same")
        (data / "settings").unlink()
        clean()


if __name__ == "__main__":
    harness.run_tests(main, __doc__, exes=["program"])
