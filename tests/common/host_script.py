"""What the scripts that drive exporthost or vim32's programs share: their
command line (the program, the report files, and the emulator that runs a
Windows build) and the path by which a program of that build names a file."""
import argparse


def arguments(program="--host", report=True):
    """The script's arguments: `program` names the program to run, --report the
    folder of report files (where the script sends some), --emulator the command
    that runs a Windows program (Wine), absent for a native build."""
    parser = argparse.ArgumentParser()
    parser.add_argument(program, required=True)
    if report:
        parser.add_argument("--report", required=True)
    parser.add_argument("--emulator")
    return parser.parse_args()


def path_for(windows):
    """A function that gives a file's path as the program sees it: under Wine
    the Unix path on drive Z:, natively the path as it is."""
    if windows:
        return lambda p: "Z:" + p.replace("/", "\\")
    return lambda p: p
