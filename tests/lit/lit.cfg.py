# lit configuration of the behaviour tests.
import os
import lit.formats

config.name = "kolma-vexdrv"
config.test_format = lit.formats.ShTest(execute_external=True)
config.suffixes = [".test"]
config.test_source_root = os.path.dirname(__file__)
config.excludes = ["Inputs"]

config.environment["PATH"] = os.pathsep.join(
    [config.llvm_tools_dir, config.tools_bin, config.environment.get("PATH", os.environ["PATH"])])
# Tests must not depend on the caller's environment.
for name in ["QHOME", "QHOME460", "VEXDRV", "TMP", "SOURCE_DATE_EPOCH"]:
    config.environment.pop(name, None)
config.environment["LC_ALL"] = "C"
# scripts/update-list-goldens.sh sets it to rewrite the golden list files.
if os.environ.get("KOLMA_UPDATE_GOLDENS"):
    config.environment["KOLMA_UPDATE_GOLDENS"] = os.environ["KOLMA_UPDATE_GOLDENS"]
# The sanitizers reserve terabytes of address space: tests that bound the
# memory with ulimit -v cannot run under them ("UNSUPPORTED: sanitizer").
if getattr(config, "sanitized", False):
    config.available_features.add("sanitizer")
config.environment["TZ"] = "UTC"
# "%sarifschema LOG...": check_sarif.py with the SARIF 2.1.0 JSON schema, for
# the tests that REQUIRE jsonschema (the Python package that validates it).
import importlib.util
import sys
if importlib.util.find_spec("jsonschema") is not None:
    config.available_features.add("jsonschema")
config.substitutions.append(
    ("%sarifschema", " ".join([sys.executable,
                               os.path.join(config.test_source_root, "Inputs", "check_sarif.py"),
                               "--schema",
                               os.path.join(config.test_source_root, "Inputs",
                                            "sarif-schema-2.1.0.json")])))
# The differential tests compare kolma with the C preprocessor.
import shutil
if shutil.which("cpp"):
    config.available_features.add("cpp")

# A memory file system under /dev/, where outputs are ordinary files.
if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK | os.X_OK):
    config.available_features.add("dev-shm")

config.substitutions.append(("%kolma", config.kolma))
config.substitutions.append(("%vexdrv", config.vexdrv))
config.substitutions.append(("%tools", config.tools_bin))
config.substitutions.append(("%srcroot", config.source_root))
# "%golden EXPECTED ACTUAL": compares a list file with its golden copy (see
# Inputs/golden.py).
config.substitutions.append(
    ("%golden", "python3 " + os.path.join(config.test_source_root, "Inputs", "golden.py")))
config.substitutions.append(("%buildroot", config.build_root))
# "%cases PROGRAM FILE": one run of PROGRAM per line of FILE, each printed
# above its output and exit status (see Inputs/cases.sh).
config.substitutions.append(
    ("%cases", "sh " + os.path.join(config.test_source_root, "Inputs", "cases.sh")))
# "%newer FILE OTHER...": touches FILE until it is newer than every OTHER (see
# Inputs/newer.sh); a plain touch right after a build can give FILE the
# outputs' own time.
config.substitutions.append(
    ("%newer", "sh " + os.path.join(config.test_source_root, "Inputs", "newer.sh")))
