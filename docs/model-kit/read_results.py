#!/usr/bin/python3
"""Prints the node temperatures of a results file (.TMD) against time.

Usage: read_results.py FILE.TMD [--kelvin] [--plot FILE.png]

One line with "time [s]" and the node labels, then one line per output time:
the time and each node's temperature (degC as the model stores them, or K
with --kelvin). With --plot the temperatures are also drawn into a PNG file
(needs matplotlib).
"""
import sys

import h5py


def text(value):
    return value.decode("ascii").rstrip() if isinstance(value, bytes) else str(value).rstrip()


def main(argv):
    args = argv[1:]
    kelvin = "--kelvin" in args
    plot = None
    if "--plot" in args:
        plot = args[args.index("--plot") + 1]
        del args[args.index("--plot"):args.index("--plot") + 2]
    files = [a for a in args if not a.startswith("--")]
    if len(files) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with h5py.File(files[0], "r") as f:
        run = f["AnalysisSet1"]
        data = run["DataGroup1"]
        times = data["times"][()]
        attributes = [text(a) for a in run["thermalNodesRealAttributes"][()]]
        column = attributes.index("Temperature")
        temperatures = data["thermalNodesRealData"][()][:, :, column]  # [time][node]
        numbers = run["thermalNodes"][()][:, 0]
        strings = [text(a) for a in run["thermalNodesStringAttributes"][()]]
        labels = [text(v) for v in data["thermalNodesStringData"][0, :, strings.index("Label")]]
        offset = float(run.attrs["TAbs"]) if kelvin else 0.0

    names = [label or str(number) for number, label in zip(numbers, labels)]
    unit = "K" if kelvin else "degC"
    print("time [s]".rjust(10) + "".join(name.rjust(18) for name in names) + f"   [{unit}]")
    for t, row in zip(times, temperatures):
        print(f"{t:10.1f}" + "".join(f"{value + offset:18.4f}" for value in row))

    if plot:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        for k, name in enumerate(names):
            plt.plot(times, temperatures[:, k] + offset, marker="o", label=name)
        plt.xlabel("time [s]")
        plt.ylabel(f"temperature [{unit}]")
        plt.legend()
        plt.grid(True)
        plt.savefig(plot, dpi=100)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
