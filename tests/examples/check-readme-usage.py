#!/usr/bin/env python3
# Runs the README's "Use the library" section (up to its first sub-heading) as a reader would:
# its shell blocks as they stand (the install prefix, /opt/filterhost, becomes a scratch folder,
# and `wine` the Wine in use), its CMake block as the application's CMakeLists.txt and its C block
# as main.c, built both through CMake and through pkg-config, and its C++ block compiled with
# pkg-config's flags and a caller.
# The examples scan "C:\Filters"; here they scan the sample filters and must invert a picture.
# Usage: check-readme-usage.py README SOURCE_DIR BUILD_DIR WINE64 WORK_DIR PLUGIN_DIR
import os
import pathlib
import re
import shutil
import subprocess
import sys

readme, source, build, wine, work, plugins = sys.argv[1:7]
text = pathlib.Path(readme).read_text()
section = re.search(r"^## Use the library\n(.*?)(?=^##+ )", text, re.S | re.M)
if not section:
    sys.exit("README has no '## Use the library' section")
blocks = re.findall(r"^```(\w*)\n(.*?)^```", section.group(1), re.S | re.M)
kinds = [kind for kind, _ in blocks]
expected = ["sh", "cmake", "sh", "sh", "c", "cpp"]
if kinds != expected:
    sys.exit(f"the section's code blocks are {kinds}, this check runs {expected}: update it")
install, cmakelists, build_app, pkg_config, c_example, cpp_example = (body for _, body in blocks)

work_dir = pathlib.Path(work)
shutil.rmtree(work_dir, ignore_errors=True)
work_dir.mkdir(parents=True)
prefix = str(work_dir / "prefix")


def substitute_prefix(block):
    if "/opt/filterhost" not in block:
        sys.exit(f"a shell block no longer names /opt/filterhost; update this check:\n{block}")
    return block.replace("/opt/filterhost", prefix)


folder_literal = '"C:\\\\Filters"'
plugin_folder = "Z:" + os.path.abspath(plugins).replace("/", "\\")


def substitute_folder(example):
    if folder_literal not in example:
        sys.exit(f"an example no longer loads {folder_literal}; update this check")
    return example.replace(folder_literal, '"' + plugin_folder.replace("\\", "\\\\") + '"')


def run_shell(block, cwd, what):
    # `wine` is the Wine the tests use; everything else is the block as it stands.
    script = f'wine() {{ "{wine}" "$@"; }}\nset -e\n{block}'
    result = subprocess.run(["bash", "-c", script], cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                            text=True)
    output = result.stdout.replace("\r", "") + result.stderr.replace("\r", "")
    if result.returncode != 0:
        sys.exit(f"{what} failed ({result.returncode}):\n{block}\n{output}")
    return output


def expect_inverted(output, what):
    if "applied: 1, first pixel: 255 191 127" not in output:
        sys.exit(f"{what} did not invert the picture:\n{output}")
    print(f"{what}: {output.strip().splitlines()[-1]}")


# The install block, in the checkout (its build folder is build/win there).
install_block = substitute_prefix(install)
relative_build = os.path.relpath(build, source)
if relative_build != "build/win":
    install_block = install_block.replace("build/win", relative_build)
run_shell(install_block, source, "the install block")

# The application, built with CMake by the build block, which also runs it.
app = work_dir / "app"
app.mkdir()
(app / "CMakeLists.txt").write_text(cmakelists)
main_c = substitute_folder(c_example)
(app / "main.c").write_text(main_c)
expect_inverted(run_shell(substitute_prefix(build_app), app, "the build block"), "CMake build")
for runtime in ["filterhost.dll", "filterhost-worker.exe"]:
    if not (app / "build" / runtime).is_file():
        sys.exit(f"{runtime} is not beside build/app.exe")

# The same main.c built by the pkg-config block; the example then runs there.
by_pkg_config = work_dir / "pkg-config"
by_pkg_config.mkdir()
(by_pkg_config / "main.c").write_text(main_c)
run_shell(substitute_prefix(pkg_config), by_pkg_config, "the pkg-config block")
expect_inverted(run_shell("wine ./app.exe", by_pkg_config, "app.exe built with pkg-config"), "pkg-config build")

# The C example also compiles as strict C99, as C callers of other compilers write.
subprocess.run(["x86_64-w64-mingw32-gcc-posix", "-std=c99", "-Wall", "-Wextra", "-Werror", "-pedantic",
                "-fsyntax-only", "-I", os.path.join(prefix, "include"), str(by_pkg_config / "main.c")], check=True)

# The C++ example with a caller that checks every byte.
cpp = work_dir / "cpp"
cpp.mkdir()
(cpp / "example.cpp").write_text(substitute_folder(cpp_example) + r"""
#include <cstdio>
int main() {
  unsigned char pixels[2 * 3 * 3];
  for (int i = 0; i < 18; ++i) pixels[i] = static_cast<unsigned char>(i * 37 + 11);
  if (!applyInvert(pixels, 2, 3)) { std::printf("applyInvert gave no run\n"); return 1; }
  for (int i = 0; i < 18; ++i)
    if (pixels[i] != static_cast<unsigned char>(255 - static_cast<unsigned char>(i * 37 + 11))) {
      std::printf("byte %d not inverted\n", i);
      return 1;
    }
  std::printf("C++ example: inverted\n");
  return 0;
}
""")
shutil.copy(by_pkg_config / "filterhost.dll", cpp)
output = run_shell(f'export PKG_CONFIG_PATH={prefix}/lib/pkgconfig\n'
                   'x86_64-w64-mingw32-g++-posix -std=c++11 -Wall -Wextra -Werror -pedantic example.cpp '
                   '$(pkg-config --cflags --libs filterhost) -o example.exe\nwine ./example.exe', cpp,
                   "the C++ example")
if "C++ example: inverted" not in output:
    sys.exit(f"the C++ example did not invert the picture:\n{output}")
print("C++ example: inverted")
print("README usage checks passed")
