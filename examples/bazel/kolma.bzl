"""kolma_asm: one kolma run as a hermetic Bazel action.

The action reads only its declared inputs (the kolma program, the source, the
headers and option files) and names them by paths relative to the execution
root, so its key is the same in every checkout and a shared cache
(--disk_cache, --remote_cache) serves every checkout. Paths written into the
outputs go through --file-prefix-map and the list file's date is fixed, so
the outputs are byte-identical wherever they are built.
"""

def _kolma_asm_impl(ctx):
    src = ctx.file.src
    out = ctx.actions.declare_file(ctx.label.name + ".asm")
    outputs = [out]
    args = ctx.actions.args()
    args.add("-$")
    args.add("-T", ctx.attr.cpu)
    for folder in ctx.attr.includes:
        args.add("-I", (ctx.label.package + "/" + folder) if ctx.label.package else folder)
    for option_file in ctx.files.option_files:
        args.add("-f", option_file.path)
    args.add_all(ctx.attr.options)
    args.add("-o", out.path)
    if ctx.attr.list:
        listing = ctx.actions.declare_file(ctx.label.name + ".med")
        outputs.append(listing)
        args.add("-l")
        args.add("-mf", listing.path)
    args.add(src.path)
    ctx.actions.run_shell(
        # The working folder is different for every checkout and sandbox:
        # it is mapped away from every path kolma writes.
        command = 'kolma="$1"; shift; exec "$kolma" --file-prefix-map="$(pwd -P)/=" "$@"',
        arguments = [ctx.executable._kolma.path, args],
        inputs = [src] + ctx.files.hdrs + ctx.files.option_files,
        tools = [ctx.executable._kolma],
        outputs = outputs,
        env = {"SOURCE_DATE_EPOCH": "0"},
        mnemonic = "Kolma",
        progress_message = "kolma %s" % src.short_path,
    )
    return [DefaultInfo(files = depset(outputs))]

kolma_asm = rule(
    implementation = _kolma_asm_impl,
    doc = "The processed source of one assembly file (and its list file with list = True).",
    attrs = {
        "src": attr.label(allow_single_file = [".mac", ".asm"], mandatory = True),
        "hdrs": attr.label_list(allow_files = True, doc = "Files the source may include."),
        "includes": attr.string_list(doc = "-I folders, relative to the package."),
        "cpu": attr.string(default = "16A", doc = "The target CPU (-T)."),
        "options": attr.string_list(doc = "More kolma options (-D, -g, ...)."),
        "option_files": attr.label_list(allow_files = True, doc = "Option files (-f)."),
        "list": attr.bool(default = False, doc = "Also write the list file (-l)."),
        "_kolma": attr.label(
            default = "//tools:kolma",
            executable = True,
            allow_single_file = True,
            cfg = "exec",
        ),
    },
)
