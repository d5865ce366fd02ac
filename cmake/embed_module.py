"""Writes a WebAssembly module as one line of the page's script: a constant
holding its bytes in base64, which frame/web/page.js decodes.

usage: embed_module.py MODULE.wasm SCRIPT.js NAME
"""
import base64
import os
import sys


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    module, script, name = sys.argv[1:]
    with open(module, "rb") as f:
        text = base64.b64encode(f.read()).decode("ascii")
    with open(script + ".part", "w") as f:
        f.write("// The page's module for engines without WebAssembly SIMD (cmake/Web.cmake).\n")
        f.write("const %s = '%s';\n" % (name, text))
    os.replace(script + ".part", script)


if __name__ == "__main__":
    main()
