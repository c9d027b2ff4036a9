#!/usr/bin/python3
"""What every Windows module of a build must be, read from the files built.

    module_checks.py runtime BIN_DIR
        no module imports a mingw runtime DLL (libgcc, libstdc++, winpthread,
        libssp): they are linked statically, as nothing ships beside the product.
    module_checks.py hardening BIN_DIR COMPILE_COMMANDS
        every module is position-independent with high-entropy ASLR and DEP;
        every module with code of ours has stack canaries: each compile command
        has -fstack-protector-strong, -D_FORTIFY_SOURCE=2 and optimisation
        (without which mingw's headers leave fortification off), and the module
        links the canary check. A module whose debug information was split off
        has its symbols in the .debug file beside it. Resource modules (qolra*)
        hold no code and are checked for ASLR and DEP only.

Prints each fault and exits 1 when there is one.
"""
import glob
import json
import os
import re
import subprocess
import sys

OBJDUMP = "x86_64-w64-mingw32-objdump"
NM = "x86_64-w64-mingw32-nm"
RUNTIME_DLL = re.compile(r"DLL Name: (libgcc|libstdc|libwinpthread|libssp)", re.IGNORECASE)


def modules(bin_dir):
    found = sorted(glob.glob(os.path.join(bin_dir, "*.dll")) + glob.glob(os.path.join(bin_dir, "*.exe")))
    if not found:
        sys.exit(f"no modules in {bin_dir}")
    return found


def headers(module):
    return subprocess.run([OBJDUMP, "-p", module], check=True, capture_output=True, text=True).stdout


def runtime_faults(bin_dir):
    for module in modules(bin_dir):
        for name in RUNTIME_DLL.findall(headers(module)):
            yield f"{module} imports a mingw runtime DLL ({name})"


def compile_faults(compile_commands):
    with open(compile_commands) as f:
        entries = json.load(f)
    for entry in entries:
        if not re.search(r"\.(c|cpp)$", entry["file"]):
            continue  # resource scripts
        words = entry.get("command", "").split()
        missing = [flag for flag in ("-fstack-protector-strong", "-D_FORTIFY_SOURCE=2") if flag not in words]
        if not any(re.fullmatch(r"-O[1-3s]", word) for word in words):
            missing.append("-O2")
        if missing:
            yield f"{entry['file']} is compiled without {' '.join(missing)}"


def module_faults(bin_dir):
    for module in modules(bin_dir):
        text = headers(module)
        traits = text[text.find("DllCharacteristics"):text.find("SizeOfStackReserve")]
        for trait in ("HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT"):
            if trait not in traits:
                yield f"{module} lacks {trait}"
        if os.path.basename(module).lower().startswith("qolra"):
            continue
        symbols = module + ".debug" if os.path.exists(module + ".debug") else module
        listing = subprocess.run([NM, symbols], capture_output=True, text=True).stdout
        if not re.search(r" __stack_chk_fail$", listing, re.MULTILINE):
            yield f"{module} has no stack protector"


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "runtime":
        faults = list(runtime_faults(sys.argv[2]))
    elif len(sys.argv) == 4 and sys.argv[1] == "hardening":
        faults = list(compile_faults(sys.argv[3])) + list(module_faults(sys.argv[2]))
    else:
        sys.exit(__doc__)
    for fault in faults:
        print(fault)
    if not faults:
        print(f"every module of {sys.argv[2]} passes")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
