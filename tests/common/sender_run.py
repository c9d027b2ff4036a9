"""What the Python tests of vim32 share: running vim32_sender (natively, or
under Wine through the emulator) on a configuration and a job, paths as the
sender sees them, and failures collected case by case.

A job is a list of tuples of texts, one line of the sender's job file each:
("subject", "Hello"), ("to", "VIM_PUBLIC", "Mary Ann Smith"), ..."""
import json
import os
import shutil
import subprocess
import tempfile
import traceback

import host_script


class SenderRun:
    def __init__(self, args, prefix):
        self.sender = args.sender
        self.emulator = args.emulator
        self.windows = bool(args.emulator)
        self._path = host_script.path_for(self.windows)
        self.root = tempfile.mkdtemp(prefix=prefix)
        self.failures = []

    def path(self, p):
        """A path as the sender (and vim32) sees it."""
        return self._path(p)

    def run_sender(self, folder, config, job, env=None, timeout=300):
        """Writes the configuration (vim32.json) and the job (job.txt) into the
        folder and runs the sender on them, with the variables of `env` added;
        returns the finished process."""
        config_file = os.path.join(folder, "vim32.json")
        with open(config_file, "w", encoding="utf-8") as f:
            json.dump(config, f, ensure_ascii=False)
        job_file = os.path.join(folder, "job.txt")
        with open(job_file, "wb") as f:
            for fields in job:
                escaped = [v.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n").replace("\t", "\\t")
                           for v in fields]
                f.write(("\t".join(escaped) + "\n").encode("utf-8"))
        variables = dict(os.environ, VIM32_CONFIG=self.path(config_file), **(env or {}))
        command = ([self.emulator] if self.emulator else []) + [self.sender, self.path(job_file)]
        return subprocess.run(command, env=variables, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout)

    def check(self, case, condition, what):
        if not condition:
            self.failures.append(f"{case}: {what}")
        return condition


def run_cases(run, cases):
    """Runs each (name, function) of `cases` on the run, a case that raises
    counted as failed, then removes the run's folder and prints the failures;
    returns the exit code."""
    try:
        for name, case in cases:
            try:
                case(run)
            except Exception:
                run.failures.append(f"{name}: {traceback.format_exc()}")
    finally:
        shutil.rmtree(run.root, ignore_errors=True)
    for f in run.failures:
        print("FAIL", f)
    if run.failures:
        return 1
    print("all cases passed")
    return 0
