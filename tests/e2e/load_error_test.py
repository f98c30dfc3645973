"""Copies of Tryout.exe whose stored form (the TFORM1 resource) has a
same-length byte edit: a renamed class and a renamed component. Each copy
tells the user in an error message box instead of showing Form1 and, once
the message is dismissed with Return, ends with the program's documented
exit code for a form that could not be created: never a crash, never the
runtime's abnormal-termination path."""

import harness

# TApplication::kExitFormNotCreated, documented in README.md.
EXIT_FORM_NOT_CREATED = 2

# Names in the stream are stored with a one-byte length before them.
EDITS = [
    ("a renamed class (TButton -> TBxtton)", b"\x07TButton", b"\x07TBxtton"),
    ("a renamed component (ComboBox1 -> ComboBoxX)", b"\x09ComboBox1", b"\x09ComboBoxX"),
]


def edited_copy(run, s, index, old, new):
    data = run.exe("program").read_bytes()
    run.expect_eq(data.count(old), 1, f"occurrences of {old!r} in the executable")
    folder = s.out_dir / f"edited-{index}"
    folder.mkdir(parents=True, exist_ok=True)
    target = folder / "Tryout.exe"
    target.write_bytes(data.replace(old, new))
    return target


def main(run, s):
    for index, (what, old, new) in enumerate(EDITS):
        with run.case(f"{what}: error message, then exit code {EXIT_FORM_NOT_CREATED}"):
            app = s.launch(edited_copy(run, s, index, old, new))
            box = s.find_window("Error", app=app)
            shot = box.screenshot()
            shot.save_png(s.out_dir / f"edited-{index}-message.png")
            run.check(shot.width > 100 and shot.height > 50, f"the message box has a size: {shot.width} x {shot.height}")
            run.check(app.running(), "the program waits while its message is shown")
            box.key("Return")
            code = app.wait(timeout=30)
            run.expect_eq(code, EXIT_FORM_NOT_CREATED, "exit code")
            output = app.output()
            run.check("terminate" not in output.lower(), f"no terminate handler ran: {output!r}")


if __name__ == "__main__":
    harness.run_tests(main, __doc__, exes=["program"])
