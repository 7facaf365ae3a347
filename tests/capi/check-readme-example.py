#!/usr/bin/env python3
# Compiles the C example of the README as C99 against the public headers, links it with the
# import library and runs it under Wine on the sample filters: the example's own main must
# report its picture inverted.
# Usage: check-readme-example.py README C_COMPILER INCLUDE_DIR IMPORT_LIB DLL WINE64 WORK_DIR PLUGIN_DIR
import os
import pathlib
import re
import shutil
import subprocess
import sys

readme, compiler, include_dir, import_lib, dll, wine, work, plugins = sys.argv[1:9]

blocks = re.findall(r"^```c\n(.*?)^```", pathlib.Path(readme).read_text(), re.S | re.M)
if len(blocks) != 1:
    sys.exit(f"expected one C example in {readme}, found {len(blocks)}")
example = blocks[0]

# The example scans a folder of the application's machine; here it scans the sample filters.
folder_literal = '"C:\\\\Filters"'
if folder_literal not in example:
    sys.exit(f"the C example no longer loads {folder_literal}; update this check")
plugin_folder = "Z:" + os.path.abspath(plugins).replace("/", "\\")
example = example.replace(folder_literal, '"' + plugin_folder.replace("\\", "\\\\") + '"')

work_dir = pathlib.Path(work)
shutil.rmtree(work_dir, ignore_errors=True)
work_dir.mkdir(parents=True)
source = work_dir / "readme_example.c"
source.write_text(example)
program = work_dir / "readme_example.exe"
subprocess.run([compiler, "-std=c99", "-Wall", "-Wextra", "-Werror", "-pedantic",
                "-I", include_dir, str(source), import_lib, "-o", str(program)], check=True)
shutil.copy(dll, work_dir)
result = subprocess.run([wine, str(program)], stdin=subprocess.DEVNULL, capture_output=True,
                        text=True)
output = result.stdout.replace("\r", "")
print(output, end="")
# The example's own main inverts a picture whose first pixel is 0 64 128.
if result.returncode != 0 or "applied: 1, first pixel: 255 191 127" not in output:
    sys.exit(f"the example did not invert its picture (exit code {result.returncode})")
print("README example: 0 failed")
