#!/usr/bin/python3
"""Prints the temperatures (and link flows) of a results file (.TMD) against time.

Usage: read_results.py FILE.TMD [--nodes LIST] [--kelvin] [--plot FILE.png] [--boundary]

One line with "time [s]" and the node labels, then one line per output time:
the time and each node's temperature (degC as the model stores them, or K
with --kelvin), thermal nodes first, then fluid nodes. When the file holds
mass-flow links (a model with a fluid loop, written with "CONDUCTORS"), a
second table follows: one column per link, "M(first,second)" with the user
numbers of its two fluid nodes, its flow rate [kg/s] positive from the first
node to the second.

--nodes LIST   only these nodes: numbers and ranges, "1,2,101-108"
--plot FILE    also draws the temperatures (and the flows, in a second panel)
               into a PNG file (needs matplotlib); boundary nodes (status "B",
               such as deep space) are left out of the plot unless --boundary
               is given or --nodes names them

It needs h5py (and for --plot matplotlib): Debian's python3-h5py and
python3-matplotlib, which scripts/setup.sh installs for /usr/bin/python3, the
interpreter the first line names. Run it as ./read_results.py or with
/usr/bin/python3: a python3 found first on the PATH (a virtual environment,
conda) may have neither.
"""
import sys


def need(module, package):
    """Imports a module the script needs, or ends saying how to get it."""
    try:
        return __import__(module)
    except ImportError as error:
        sys.exit(f"read_results.py: {sys.executable} cannot import {module} ({error}); install Debian's {package} "
                 f"(scripts/setup.sh does) and run the script with /usr/bin/python3, or install {module} for "
                 f"this interpreter ({sys.executable} -m pip install {module})")


h5py = need("h5py", "python3-h5py")


def text(value):
    return value.decode("ascii").rstrip() if isinstance(value, bytes) else str(value).rstrip()


def node_set(spec):
    """The node numbers of "1,2,101-108"."""
    numbers = set()
    for part in spec.split(","):
        part = part.strip()
        if not part:
            continue
        if "-" in part:
            first, last = part.split("-", 1)
            numbers.update(range(int(first), int(last) + 1))
        else:
            numbers.add(int(part))
    return numbers


def nodes_of(run, data, kind):
    """(numbers, labels, statuses, temperatures[time][node]) of "thermal" or "fluid" nodes."""
    prefix = kind + "Nodes"
    if prefix not in run or prefix + "RealData" not in data:
        return [], [], [], None
    attributes = [text(a) for a in run[prefix + "RealAttributes"][()]]
    temperatures = data[prefix + "RealData"][()][:, :, attributes.index("Temperature")]
    numbers = [int(n) for n in run[prefix][()][:, 0]]
    strings = [text(a) for a in run[prefix + "StringAttributes"][()]]
    first = data[prefix + "StringData"][0]
    labels = [text(v) for v in first[:, strings.index("Label")]] if "Label" in strings else [""] * len(numbers)
    statuses = [text(v) for v in first[:, strings.index("Type")]]
    return numbers, labels, statuses, temperatures


def links_of(run, data, fluid_numbers):
    """(names, flows[time][link]) of the mass-flow links, or ([], None)."""
    if "conductorsM_GP" not in run or "conductorDataM" not in data:
        return [], None
    rows = run["conductorsM_GP"][()]
    names = []
    for first, second, parallel, _ in rows:
        # Fluid nodes are referred to by their row in fluidNodes, negated.
        a, b = fluid_numbers[-int(first) - 1], fluid_numbers[-int(second) - 1]
        names.append(f"M({a},{b})" if parallel <= 1 else f"M({a},{b},{parallel})")
    return names, data["conductorDataM"][()][:, :, 0]


def main(argv):
    args = argv[1:]
    options = {}
    for name in ("--plot", "--nodes"):
        if name in args:
            at = args.index(name)
            if at + 1 >= len(args):
                print(__doc__.strip(), file=sys.stderr)
                return 2
            options[name] = args[at + 1]
            del args[at:at + 2]
    kelvin = "--kelvin" in args
    boundary = "--boundary" in args
    files = [a for a in args if not a.startswith("--")]
    unknown = [a for a in args if a.startswith("--") and a not in ("--kelvin", "--boundary")]
    if len(files) != 1 or unknown:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    chosen = node_set(options["--nodes"]) if "--nodes" in options else None

    with h5py.File(files[0], "r") as f:
        run = f["AnalysisSet1"]
        data = run["DataGroup1"]
        times = data["times"][()]
        offset = float(run.attrs["TAbs"]) if kelvin else 0.0
        columns = []  # (number, name, status, values against time)
        fluid_numbers = []
        for kind in ("thermal", "fluid"):
            numbers, labels, statuses, temperatures = nodes_of(run, data, kind)
            if kind == "fluid":
                fluid_numbers = numbers
            for k, (number, label, status) in enumerate(zip(numbers, labels, statuses)):
                if chosen is None or number in chosen:
                    columns.append((number, label or str(number), status, temperatures[:, k] + offset))
        link_names, flows = links_of(run, data, fluid_numbers)

    unit = "K" if kelvin else "degC"
    print("time [s]".rjust(10) + "".join(name.rjust(18) for _, name, _, _ in columns) + f"   [{unit}]")
    for t, row in enumerate(times):
        print(f"{row:10.1f}" + "".join(f"{values[t]:18.4f}" for _, _, _, values in columns))
    if link_names:
        print()
        print("time [s]".rjust(10) + "".join(name.rjust(14) for name in link_names) + "   [kg/s]")
        for t, row in enumerate(times):
            print(f"{row:10.1f}" + "".join(f"{value:14.6e}" for value in flows[t]))

    if "--plot" in options:
        matplotlib = need("matplotlib", "python3-matplotlib")
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        drawn = [c for c in columns if c[2] != "B" or boundary or chosen is not None]
        panels = 2 if link_names else 1
        figure, axes = plt.subplots(panels, 1, figsize=(10, 4.5 * panels), squeeze=False)
        marker = "o" if len(times) <= 30 else None
        # Ten colours, then the next line style: every curve stays its own.
        styles = ["-", "--", ":", "-."]
        for k, (_, name, _, values) in enumerate(drawn):
            axes[0][0].plot(times, values, marker=marker, markersize=3, label=name, linestyle=styles[k // 10 % 4])
        axes[0][0].set_ylabel(f"temperature [{unit}]")
        if link_names:
            for k, name in enumerate(link_names):
                axes[1][0].plot(times, flows[:, k], marker=marker, markersize=3, label=name,
                                linestyle=styles[k // 10 % 4])
            axes[1][0].set_ylabel("flow rate [kg/s]")
        for (axis,) in axes:
            axis.set_xlabel("time [s]")
            axis.grid(True)
            # Beside the plot, in as many columns as it takes to stay readable.
            entries = len(axis.get_lines())
            axis.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize="small",
                        ncol=max(1, (entries + 19) // 20))
        figure.tight_layout()
        figure.savefig(options["--plot"], dpi=100)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
